// tvl.exe looking inside the databases of backups of the sample databases, sound and damaged,
// through libmdb-3.dll in its child process: the states and words of the POSIX build, the words
// that a crash gets on Windows, nothing left in the temporary folder whatever its name, and the
// old answer where the DLL is missing. The build puts this program beside tvl.exe and the DLL.
#include "support/DamagedDatabases.h"
#include "support/TestFiles.h"
#include "system/ChildProtocol_win.h"

#include <chrono>
#include <gtest/gtest.h>
#include <regex>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace {

std::string baseName(const std::string& path)
{
    return path.substr(path.find_last_of("/\\") + 1);
}

// jet4-epiinfo-sample.mdb with a table renamed in the catalog, EstriolAndBirthweight to
// EstriolAndBirthwéight, and the row count that its definition (page 376) keeps lowered from 31
// to 30: a stale count, whose note names the table as the library gives it, in UTF-8.
Bytes renamedWithAStaleCount()
{
    Bytes epi = sample("jet4-epiinfo-sample.mdb");
    const std::size_t e = 908869 + 2 * 16; // the name's second "e", in UTF-16
    const std::size_t count = 376 * 4096 + 16;
    if (epi.at(e) != 'e' || epi.at(e + 1) != 0 || epi.at(count) != 31)
        throw std::runtime_error("jet4-epiinfo-sample.mdb is not the expected sample");
    epi[e] = 0xE9;
    epi[count] = 30;
    return epi;
}

// Two pages that start like an unencrypted Jet 4 database: enough to reach the library.
Bytes jet4Like()
{
    Bytes b = databaseLike(8192);
    std::copy_n("Standard Jet DB", 15, b.begin() + 4);
    b[0x14] = 1;
    const unsigned char noKey[] = {0xFB, 0x8A, 0xBC, 0x4E}; // the key's mask over a zero key
    std::copy_n(noKey, 4, b.begin() + 0x3E);
    return b;
}

// jet4Like() that the stand-in library (deep-check/fake) crashes on, or never returns from.
Bytes crashesTheFake()
{
    Bytes b = jet4Like();
    std::copy_n("crash", 5, b.begin() + 4096);
    return b;
}
Bytes spinsTheFake()
{
    Bytes b = jet4Like();
    std::copy_n("spin", 4, b.begin() + 4096);
    return b;
}

// A tvl.exe whose parent is the process parentId (not a helper that the system starts beside a
// console program), once there is one (within a minute), open to wait for and end; null when
// none came.
HANDLE childOf(DWORD parentId)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more;
             more = Process32Next(snapshot, &entry))
            if (entry.th32ParentProcessID == parentId &&
                _stricmp(entry.szExeFile, "tvl.exe") == 0) {
                CloseHandle(snapshot);
                return OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
            }
        CloseHandle(snapshot);
        Sleep(10);
    }
    return nullptr;
}

struct Ran
{
    DWORD status;
    std::string out;
    std::string err;
};

// Text as a program wrote it on Windows, its line breaks as "\n".
std::string lines(std::string text)
{
    return std::regex_replace(text, std::regex("\r\n"), "\n");
}

// %TMP% and %TEMP% of this process, and so of the tvl.exe it starts, pointed at a new folder of
// that name inside dir for as long as this lives.
class TempFolderNamed
{
public:
    TempFolderNamed(const TempDir& dir, const std::wstring& name)
        : m_path(std::wstring(dir.path().begin(), dir.path().end()) + name + L"\\")
    {
        if (!CreateDirectoryW(m_path.c_str(), nullptr))
            throw std::runtime_error("cannot make the temporary folder");
        for (const wchar_t* variable : {L"TMP", L"TEMP"}) {
            wchar_t old[32768];
            const DWORD n = GetEnvironmentVariableW(variable, old, 32768);
            m_saved.emplace_back(variable, n > 0 ? std::wstring(old, n) : std::wstring());
            SetEnvironmentVariableW(variable, m_path.c_str());
        }
    }
    ~TempFolderNamed()
    {
        for (const auto& [variable, value] : m_saved)
            SetEnvironmentVariableW(variable.c_str(), value.empty() ? nullptr : value.c_str());
    }

    // How many entries it holds.
    int entries() const
    {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((m_path + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return -1;
        int n = 0;
        do
            n +=
                std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0;
        while (FindNextFileW(search, &found));
        FindClose(search);
        return n;
    }

private:
    std::wstring m_path;
    std::vector<std::pair<std::wstring, std::wstring>> m_saved;
};

std::string escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([()\\.*?+\[\]])"), "\\$&");
}

class TvlDeepWindows : public ::testing::Test
{
protected:
    // program\tvl.exe run in folder with the arguments, its output and errors caught in files;
    // it must end within two minutes.
    Ran runTvl(const std::string& program, const std::string& folder, const std::string& args)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        auto create = [&](const std::string& path) {
            return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, CREATE_ALWAYS, 0, nullptr);
        };
        const HANDLE out = create(m_io / "out");
        const HANDLE err = create(m_io / "err");
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = out;
        start.hStdError = err;
        PROCESS_INFORMATION process{};
        std::string command = "\"" + program + "tvl.exe\" " + args;
        const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, folder.c_str(), &start, &process);
        CloseHandle(out);
        CloseHandle(err);
        if (!started)
            throw std::runtime_error("cannot start " + command);
        const DWORD waited = WaitForSingleObject(process.hProcess, 120000);
        if (waited != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 99);
        DWORD status = 99;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (waited != WAIT_OBJECT_0)
            throw std::runtime_error(command + " did not end in two minutes");
        return {status, lines(readText(m_io / "out")), lines(readText(m_io / "err"))};
    }

private:
    // Made before any test points %TEMP% elsewhere.
    TempDir m_io;
};

// A copy of tvl.exe in a folder of its own, with dll (a path) beside it as libmdb-3.dll, or none.
class Program
{
public:
    explicit Program(const std::string& dll = {})
    {
        copy(programFolder() + "tvl.exe", m_dir / "tvl.exe");
        if (!dll.empty())
            copy(dll, m_dir / "libmdb-3.dll");
    }
    const std::string& folder() const { return m_dir.path(); }

private:
    static void copy(const std::string& from, const std::string& to)
    {
        if (!CopyFileA(from.c_str(), to.c_str(), TRUE))
            throw std::runtime_error("cannot copy " + from);
    }
    TempDir m_dir;
};

TEST_F(TvlDeepWindows, ListsTheSampleBackupsAsLinuxDoes)
{
    NEEDS_SAMPLES();
    TempDir dir;
    // Polish and Chinese: outside the ANSI code page, which no narrow name can hold.
    const TempFolderNamed temp(dir, L"\u0141\u00f3d\u017a \u6570\u636e");
    const std::string folder = dir / "BKP Tavrel";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::vector<std::string> names;
    int day = 10;
    for (const std::string& path : deepCheckSamples()) {
        const std::string name = "202401" + std::to_string(day++) + " - 120000.Tvl";
        writeFile(folder + "\\" + name, zlibCompress(readFile(path), 9));
        names.push_back(name + " " + baseName(path));
    }
    // TvlDeepTest.cpp's damaged copies, and one whose note names a table in the program's text.
    writeFile(folder + "\\20240201 - 120000.Tvl",
              zlibCompress(makesTheLibraryCrash(sample("jet4-adox-minimal.mdb")), 9));
    writeFile(folder + "\\20240202 - 120000.Tvl",
              zlibCompress(cutTo(sample("jet4-epiinfo-sample.mdb"), 1470464), 9)); // 40%
    writeFile(folder + "\\20240203 - 120000.Tvl", zlibCompress(renamedWithAStaleCount(), 9));

    const Ran r = runTvl(programFolder(), dir.path(), "list --deep");
    EXPECT_EQ(r.status, 0u) << r.err;
    for (const auto& [row, state] : std::vector<std::pair<std::string, std::string>>{
             {"20240203 - 120000.Tvl",
              escaped("OK, Jet 4, 93 tables, 10825 rows, note: table EstriolAndBirthwéight "
                      "counts 30 rows, 31 read")},
             {"20240202 - 120000.Tvl",
              escaped("damaged database (table MSysObjects: its usage map: page 870, past the "
                      "end (359 pages))")},
             // The library reads past its buffer: what it meets there decides how it fails. On
             // Linux it dies of SIGSEGV; under Wine it warns of the map's type.
             {"20240201 - 120000.Tvl", "damaged database \\(.+\\)"},
             {"ace-access2019-extdate", escaped("OK, ACE 17, 1 table, 9 rows")},
             {"ace12-access2007-test", escaped("OK, ACE 12, 4 tables, 2 rows")},
             {"ace14-access2010-test", escaped("OK, ACE 14, 4 tables, 2 rows")},
             {"ace14-encrypted", escaped("backup sound, database not checked inside (encrypted)")},
             {"jet3-access97-indexcodes", escaped("OK, Jet 3, 29 tables, 1536 rows")},
             {"jet3-access97-small", escaped("OK, Jet 3, 4 tables, 2 rows")},
             {"jet4-access2003-repetitive", escaped("OK, Jet 4, 4 tables, 2 rows")},
             {"jet4-adox-minimal", escaped("OK, Jet 4, 0 tables, 0 rows")},
             {"jet4-encrypted-rc4", escaped("OK, Jet 4, 1 table, 2 rows")},
             {"jet4-epiinfo-ecoli", escaped("OK, Jet 4, 26 tables, 1367 rows")},
             {"jet4-epiinfo-h1n1-longform", escaped("OK, Jet 4, 70 tables, 8869 rows")},
             {"jet4-epiinfo-sample", escaped("OK, Jet 4, 93 tables, 10825 rows")},
         }) {
        std::string name = row;
        for (const std::string& n : names)
            if (n.find(row) != std::string::npos)
                name = n.substr(0, n.find(".Tvl") + 4);
        EXPECT_TRUE(
            std::regex_search(r.out, std::regex("\n  " + escaped(name) + " .*  " + state + "\n")))
            << row << ": " << state << "\n"
            << r.out;
    }
    // Every copy went with its last handle, and no name of it reached the library.
    EXPECT_EQ(temp.entries(), 0);
}

TEST_F(TvlDeepWindows, ACrashInTheLibraryIsADamagedDatabaseAndTheProgramGoesOn)
{
    TempDir dir;
    const Program program(programFolder() + "fake\\libmdb-3.dll");
    const TempFolderNamed temp(dir, L"Tempor\u00e1rio");
    writeFile(dir / "20240102 - 080000.Tvl", zlibCompress(crashesTheFake(), 9));
    writeFile(dir / "20240101 - 080000.Tvl", zlibCompress(jet4Like(), 9));

    const Ran r = runTvl(program.folder(), dir.path(), "list --deep");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\n  20240102 - 080000\\.Tvl .*  " +
                          escaped("damaged database (the library crashed reading it: access "
                                  "violation (0xC0000005))") +
                          "\n  20240101 - 080000\\.Tvl .*  " +
                          escaped("damaged database (the library cannot open it)") + "\n")))
        << r.out;
    EXPECT_EQ(temp.entries(), 0);
}

// Waits (a minute at most) until the folder is empty; false if it never is.
bool becomesEmpty(const TempFolderNamed& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (folder.entries() != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Sleep(10);
    }
    return true;
}

// tvl.exe ended from outside (the task manager: none of its handlers runs) while its child
// checks a database, at once or once the child is inside the library: the copy goes with the
// last handle. At once, the child may never have started (the system may leave a child alone
// whose parent ended inside CreateProcess), but it never had the copy.
TEST_F(TvlDeepWindows, EndingTvlMidCheckLeavesNothing)
{
    for (const bool insideTheLibrary : {false, true}) {
        SCOPED_TRACE(insideTheLibrary ? "inside the library" : "at once");
        TempDir dir;
        const Program program(programFolder() + "fake\\libmdb-3.dll");
        const TempFolderNamed temp(dir, L"Tempor\u00e1rio");
        writeFile(dir / "a.Tvl", zlibCompress(spinsTheFake(), 9));
        // Set by the stand-in once it spins.
        const HANDLE spinning = CreateEventA(nullptr, TRUE, FALSE, "tvl-fake-libmdb-spinning");
        ASSERT_NE(spinning, nullptr);
        STARTUPINFOA start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION tvl{};
        std::string command = "\"" + program.folder() + "tvl.exe\" verify --deep --quiet a.Tvl";
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   dir.path().c_str(), &start, &tvl));
        const HANDLE child = childOf(tvl.dwProcessId);
        const bool spun = insideTheLibrary && WaitForSingleObject(spinning, 60000) == WAIT_OBJECT_0;
        TerminateProcess(tvl.hProcess, 1);
        WaitForSingleObject(tvl.hProcess, 30000);
        CloseHandle(tvl.hThread);
        CloseHandle(tvl.hProcess);
        CloseHandle(spinning);
        ASSERT_NE(child, nullptr) << "tvl.exe started no child";
        EXPECT_TRUE(becomesEmpty(temp));
        if (insideTheLibrary) {
            EXPECT_TRUE(spun) << "the child never reached the library";
            // The job ends it with tvl.exe (within the minute waited here, however busy the
            // machine), not its own processor limit.
            EXPECT_EQ(WaitForSingleObject(child, 60000), WAIT_OBJECT_0);
            DWORD code = 0;
            GetExitCodeProcess(child, &code);
            EXPECT_NE(code, kCpuTimeUsedUp) << "the child ran until its own limit";
        }
        // A child that never started still holds the folders as its own: it goes before them.
        TerminateProcess(child, 1);
        WaitForSingleObject(child, 10000);
        CloseHandle(child);
    }
}

TEST_F(TvlDeepWindows, VerifyAndRestoreLatestWithAccentedNames)
{
    NEEDS_SAMPLES();
    TempDir dir;
    const TempFolderNamed temp(dir, L"Tempor\u00e1rio");
    const std::string folder = dir / "Backups da Ação";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const Bytes good = sample("jet3-access97-small.mdb");
    writeFile(folder + "\\20240301 - 080000.Tvl", zlibCompress(good, 9));
    writeFile(folder + "\\20240302 - 080000.Tvl",
              zlibCompress(makesTheLibraryCrash(sample("jet4-adox-minimal.mdb")), 9));
    writeFile(folder + "\\Café.Tvl", zlibCompress(sample("jet4-encrypted-rc4.mdb"), 9));

    Ran r = runTvl(programFolder(), folder, "verify --deep Café.Tvl \"20240302 - 080000.Tvl\"");
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.out,
              "Café.Tvl: OK, database of 116.0 KiB, 118784 bytes (Jet 4, 1 table, 2 rows)\n");
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex("tvl: 20240302 - 080000\\.Tvl: damaged database \\(.+\\)\n")))
        << r.err;

    std::remove((folder + "\\Café.Tvl").c_str());
    r = runTvl(programFolder(), dir.path(), "restore --latest \"Backups da Ação\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex("Passed over 20240302 - 080000\\.Tvl: damaged database \\(.+\\)\n" +
                          escaped("Chose 20240301 - 080000.Tvl, the newest sound backup in "
                                  "Backups da Ação (Jet 3, 4 tables, 2 rows)\n"
                                  "Restored Backups da Ação\\Zorvana 20240301 - 080000.mdb "
                                  "(116.0 KiB, 118784 bytes)\n"))))
        << r.out;
    EXPECT_EQ(readFile(folder + "\\Zorvana 20240301 - 080000.mdb"), good);
    EXPECT_EQ(temp.entries(), 0);
}

TEST_F(TvlDeepWindows, WithoutAUsableDllItCannotLookInsideAndSaysSo)
{
    TempDir dir;
    Program program;
    writeFile(dir / "a.Tvl", zlibCompress(jet4Like(), 9));

    // No DLL: the build as it was without one.
    Ran r = runTvl(program.folder(), dir.path(), "verify --deep a.Tvl");
    EXPECT_EQ(r.status, 2u);
    EXPECT_EQ(r.err, "tvl: --deep: this build cannot look inside a database (it has no libmdb)\n");
    r = runTvl(program.folder(), dir.path(), "restore --latest -o out.mdb");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_NE(r.out.find("This build cannot look inside the databases: the choice rests on the "
                         "backups alone.\n"),
              std::string::npos)
        << r.out;

    // A file of that name that is no DLL: the check cannot be made, which says nothing of the
    // database.
    writeFile(program.folder() + "libmdb-3.dll", Bytes{'M', 'Z', 'n', 'o', 't'});
    r = runTvl(program.folder(), dir.path(), "verify --deep a.Tvl");
    EXPECT_EQ(r.status, 1u);
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex("tvl: a\\.Tvl: backup sound, database not checked inside \\(cannot load "
                          "libmdb-3\\.dll: .+\\)\n")))
        << r.err;
}

} // namespace

// tvl on a Windows console: what the console shows, read back from its screen.
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// A console of this process's own, in another code page than the program's, as on a Brazilian
// Windows (850); the console the process had, if any, comes back at the end.
class OwnConsole
{
public:
    explicit OwnConsole(UINT codePage)
    {
        for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
            m_saved.push_back(GetStdHandle(which));
        FreeConsole();
        if (!AllocConsole())
            throw std::runtime_error("AllocConsole failed");
        SetConsoleOutputCP(codePage);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        m_screen =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherit, OPEN_EXISTING, 0, nullptr);
    }
    ~OwnConsole()
    {
        CloseHandle(m_screen);
        FreeConsole();
        const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (std::size_t i = 0; i < m_saved.size(); ++i)
            SetStdHandle(which[i], m_saved[i]);
    }

    HANDLE Screen() const { return m_screen; }

    // Everything on the screen, row after row.
    std::wstring Text() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info;
        GetConsoleScreenBufferInfo(m_screen, &info);
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        std::wstring text(cells, L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(m_screen, text.data(), cells, COORD{0, 0}, &read);
        text.resize(read);
        return text;
    }

private:
    std::vector<HANDLE> m_saved;
    HANDLE m_screen;
};

// Runs tvl in folder with its output and errors on the console, and waits for it.
DWORD runOnConsole(const OwnConsole& console, const std::string& folder,
                   const std::string& arguments)
{
    std::string command = "\"" + programFolder() + "tvl.exe\" " + arguments;
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = console.Screen();
    start.hStdError = console.Screen();
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                        &start, &process))
        throw std::runtime_error("cannot start tvl.exe");
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

TEST(TvlConsole, ShowsAnAccentedNameAsItIsInAnotherCodePage)
{
    TempDir dir;
    // The program's text is Windows-1252: "é" is the single byte E9, which code page 850
    // would show as "Ú".
    writeFile(dir / "Café.Tvl", zlibCompress(databaseLike(1000), 9));
    writeFile(dir / "Ação.Tvl", databaseLike(100));
    OwnConsole console(850);
    EXPECT_EQ(runOnConsole(console, dir.path(), "verify Café.Tvl Ação.Tvl"), 1u);
    const std::wstring screen = console.Text();
    EXPECT_NE(screen.find(L"Caf\u00e9.Tvl: OK, database of 1000 bytes"), std::wstring::npos)
        << "not on the screen";
    EXPECT_NE(screen.find(L"tvl: A\u00e7\u00e3o.Tvl: not a backup (incorrect header check)"),
              std::wstring::npos)
        << "not on the screen";
}

TEST(TvlConsole, DeepSaysThatThisBuildCannotLookInside)
{
    TempDir dir;
    writeFile(dir / "a.Tvl", zlibCompress(databaseLike(1000), 9));
    OwnConsole console(850);
    EXPECT_EQ(runOnConsole(console, dir.path(), "verify --deep a.Tvl"), 2u);
    EXPECT_NE(console.Text().find(L"tvl: --deep: this build cannot look inside a database (it has "
                                  L"no libmdb)"),
              std::wstring::npos)
        << "not on the screen";
}

} // namespace

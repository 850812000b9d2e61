// tvl.exe ended from outside in the middle of a restore, as Ctrl-C, Ctrl-Break, a closed console
// or the task manager end it: the folder must hold nothing new. The restore reads its backup
// from a pipe that the test fills, so the moment of the end is the test's to choose.
#include "support/TestFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace {

// tvl.exe restore - -o out.mdb in folder, its standard input a pipe that this end writes to.
class RestoreFromPipe
{
public:
    explicit RestoreFromPipe(const std::string& folder)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr;
        if (!CreatePipe(&childIn, &m_input, &inherit, 0))
            throw std::runtime_error("CreatePipe failed");
        SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string command = "\"" + programFolder() + "tvl.exe\" restore - -o out.mdb --quiet";
        const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, folder.c_str(), &startup, &m_info);
        CloseHandle(childIn);
        if (!started)
            throw std::runtime_error("cannot start " + command);
    }
    ~RestoreFromPipe()
    {
        CloseInput();
        if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_info.hProcess, 99);
        WaitForSingleObject(m_info.hProcess, INFINITE);
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }

    // Blocks until the pipe has taken all of it.
    void Write(const Bytes& bytes, std::size_t count)
    {
        DWORD n = 0;
        for (std::size_t done = 0; done < count; done += n)
            if (!WriteFile(m_input, bytes.data() + done, static_cast<DWORD>(count - done), &n,
                           nullptr))
                throw std::runtime_error("cannot write to tvl.exe");
    }
    void CloseInput()
    {
        if (m_input)
            CloseHandle(m_input);
        m_input = nullptr;
    }
    HANDLE Process() const { return m_info.hProcess; }
    DWORD Id() const { return m_info.dwProcessId; }

    // Its exit code once it has ended, within the time given.
    DWORD WaitForEnd(std::chrono::seconds limit)
    {
        if (WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(limit.count() * 1000)) !=
            WAIT_OBJECT_0)
            throw std::runtime_error("tvl.exe did not end");
        DWORD code = 0;
        GetExitCodeProcess(m_info.hProcess, &code);
        return code;
    }

private:
    HANDLE m_input = nullptr;
    PROCESS_INFORMATION m_info{};
};

// The size of the one entry of the folder that is not in known, or -1 while there is none.
long long newFileSize(const TempDir& dir, const std::vector<std::string>& known)
{
    for (const std::string& name : dir.list()) {
        if (std::find(known.begin(), known.end(), name) != known.end())
            continue;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA((dir / name).c_str(), GetFileExInfoStandard, &data))
            return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return -1;
}

struct Ending
{
    const char* name;
    // Ends the process from outside.
    void (*end)(RestoreFromPipe& tvl);
};

void PrintTo(const Ending& e, std::ostream* os)
{
    *os << e.name;
}

class Interrupted : public ::testing::TestWithParam<Ending>
{
};

TEST_P(Interrupted, MidRestoreLeavesNothing)
{
    TempDir dir;
    const Bytes backup = zlibCompress(randomBytes(6 << 20), 9);
    writeFile(dir / "a.Tvl", backup); // for the folder's listing only
    RestoreFromPipe tvl(dir.path());
    // Half the backup, then wait until the new file has some of it on disk.
    tvl.Write(backup, backup.size() / 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (newFileSize(dir, {"a.Tvl"}) <= 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no new file being written";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    GetParam().end(tvl);
    const DWORD code = tvl.WaitForEnd(std::chrono::seconds(30));
    EXPECT_NE(code, 0u);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.Tvl"});
}

INSTANTIATE_TEST_SUITE_P(
    Endings, Interrupted,
    ::testing::Values(
        // The task manager, and what a closed console comes to once its handlers have had
        // their time.
        Ending{"TerminateProcess",
               [](RestoreFromPipe& tvl) { TerminateProcess(tvl.Process(), 1); }},
        // Ctrl-C, Ctrl-Break and a closed console reach a program as a thread that the system
        // starts in it to run its handlers; tvl.exe has none of its own, so the default one
        // ends it with ExitProcess. Wine cannot send console events to another process
        // (GenerateConsoleCtrlEvent fails there), so the test starts that thread itself.
        Ending{"ConsoleEvent",
               [](RestoreFromPipe& tvl) {
                   const auto exitProcess =
                       reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
                           GetProcAddress(GetModuleHandleA("kernel32.dll"), "ExitProcess")));
                   const HANDLE thread = CreateRemoteThread(
                       tvl.Process(), nullptr, 0, exitProcess,
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(STATUS_CONTROL_C_EXIT)),
                       0, nullptr);
                   if (!thread)
                       throw std::runtime_error("CreateRemoteThread failed: " +
                                                std::to_string(GetLastError()));
                   CloseHandle(thread);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

// The same file, written whole, is no interrupted one: it takes its name.
TEST(Interrupted, NotInterruptedItTakesItsName)
{
    TempDir dir;
    const Bytes data = randomBytes(1 << 20);
    const Bytes backup = zlibCompress(data, 9);
    RestoreFromPipe tvl(dir.path());
    tvl.Write(backup, backup.size());
    tvl.CloseInput();
    EXPECT_EQ(tvl.WaitForEnd(std::chrono::seconds(30)), 0u);
    EXPECT_EQ(readFile(dir / "out.mdb"), data);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"out.mdb"});
}

} // namespace

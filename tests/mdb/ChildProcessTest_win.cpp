// The Windows child process under what a C library can do to it: crash, loop while printing,
// wait for ever, eat memory, throw. The test program is its own child: main hands a child call
// to BeChild with the tasks below.
#include "support/TestFiles.h"
#include "system/ChildProcess_win.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <io.h>
#include <vector>
#include <windows.h>

namespace {

using TEnd = TProcessOutcome::TEnd;
using namespace std::chrono_literals;

// Wine accepts a Job Object's memory limit and keeps none.
bool runsUnderWine()
{
    // Wine's ntdll.dll exports this name and the one of Windows does not, so finding it is enough.
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Runs in the child: what goes through send reaches the test as result, one line for each call,
// and what is printed reaches it as output. A name that matches no branch sends nothing.
void childTask(const std::string& task, std::intptr_t file, const TSendLine& send)
{
    const HANDLE h = reinterpret_cast<HANDLE>(file);
    if (task == "print") {
        std::printf("to stdout, unflushed");
        // Without this flush the text would wait in stdout's buffer and come out after what stderr
        // prints next.
        std::fflush(stdout);
        std::fprintf(stderr, "\nto stderr\n");
        // The file, as the child got it: read, and not written.
        char bytes[64];
        DWORD n = 0;
        SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        ReadFile(h, bytes, sizeof bytes, &n, nullptr);
        DWORD written = 0;
        // Inheriting a handle does not widen its access: it was opened with GENERIC_READ alone, so
        // this write has to fail.
        const bool writes = WriteFile(h, "x", 1, &written, nullptr) != 0;
        send(std::string(bytes, n) + (writes ? " writable" : " read-only"));
    } else if (task.rfind("inherited-", 0) == 0) {
        // That value names the parent's semaphore here only if it was inherited: another
        // object of the child's own may have the same value, but not a count of 7.
        const auto other =
            static_cast<std::uintptr_t>(std::strtoull(task.c_str() + 10, nullptr, 10));
        LONG count = 0;
        // ReleaseSemaphore stores the count from before the release: 7 on the parent's semaphore.
        // If the value names no semaphore, the call returns 0 and count is not looked at.
        const bool inherited =
            ReleaseSemaphore(reinterpret_cast<HANDLE>(other), 1, &count) && count == 7;
        send(inherited ? "yes" : "no");
    } else if (task == "crash") {
        send("half done");
        std::fprintf(stderr, "about to read\n");
        // Volatile keeps the compiler from dropping the read, which faults at address 0 before
        // send is called.
        send(std::string(1, *static_cast<volatile char*>(nullptr)));
    } else if (task == "loop-printing") {
        for (;;)
            std::fprintf(stderr, "warning: still looping\n");
    } else if (task == "loop") {
        // The volatile read is a side effect; a loop without one may be assumed to end and be
        // removed.
        for (volatile bool forever = true; forever;) {
        }
    } else if (task == "wait") {
        for (;;)
            Sleep(1000);
    } else if (task == "memory") {
        auto tries = [](std::size_t bytes) {
            // MEM_COMMIT matters: a job's memory limit counts committed memory, and address space
            // merely reserved would not be held against it.
            void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
            if (!p)
                return "refused";
            VirtualFree(p, 0, MEM_RELEASE);
            return "given";
        };
        send(std::string(tries(16u << 20)) + " " + tries(128u << 20));
    } else if (task == "throw") {
        throw std::runtime_error("no such table");
    }
}

// A file that the child gets by inheritance.
class HeldFile
{
public:
    explicit HeldFile(const std::string& path)
        : m_h(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
        // CreateFileA signals failure with this value, not with null; after the throw no
        // destructor runs to close it.
        if (m_h == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot open " + path);
    }
    ~HeldFile() { CloseHandle(m_h); }
    std::intptr_t get() const { return reinterpret_cast<std::intptr_t>(m_h); }

private:
    HANDLE m_h;
};

class RunThisProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeFile(m_dir / "db", Bytes{'a', 'b', 'c'});
        m_file = std::make_unique<HeldFile>(m_dir / "db");
    }
    TProcessOutcome run(const std::string& task, const TProcessLimits& limits = {},
                        const TOnProcessLine& onLine = {})
    {
        return RunThisProgram(task, m_file->get(), limits, onLine);
    }

    TempDir m_dir;
    // Declared after m_dir and so destroyed before it: opened without sharing, the file cannot be
    // deleted while this handle is open.
    std::unique_ptr<HeldFile> m_file;
};

TEST_F(RunThisProgramTest, ReturnsTheResultAndWhatItPrintedOnBothStreams)
{
    std::vector<std::string> lines;
    const TProcessOutcome o =
        run("print", {}, [&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(o.end, TEnd::Finished);
    EXPECT_EQ(o.exitCode, 0u);
    EXPECT_EQ(o.result, "abc read-only\n");
    EXPECT_EQ(o.output, "to stdout, unflushed\nto stderr\n"); // as printed: no "\r\n"
    // The listener gets lines without their line break; the first is complete only when the break
    // that opens the stderr text arrives.
    EXPECT_EQ(lines, (std::vector<std::string>{"to stdout, unflushed", "to stderr"}));
}

TEST_F(RunThisProgramTest, InheritsNothingButWhatItIsGiven)
{
    // TRUE makes the handle inheritable, so a child that inherited every such handle would get it;
    // otherwise "no" would prove nothing.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE semaphore = CreateSemaphoreA(&inherit, 7, 100, nullptr);
    ASSERT_NE(semaphore, nullptr);
    const TProcessOutcome o =
        run("inherited-" + std::to_string(reinterpret_cast<std::uintptr_t>(semaphore)));
    CloseHandle(semaphore);
    EXPECT_EQ(o.result, "no\n");
}

TEST_F(RunThisProgramTest, ACrashIsReportedWithItsCodeAndThisProcessGoesOn)
{
    const TProcessOutcome o = run("crash");
    EXPECT_EQ(o.end, TEnd::Crashed);
    EXPECT_EQ(o.exitCode, static_cast<std::uint32_t>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(o.result, "half done\n"); // what it sent before it crashed
    EXPECT_EQ(o.output, "about to read\n");
    // And again: the first left nothing behind that stops the second.
    EXPECT_EQ(run("crash").end, TEnd::Crashed);
}

TEST_F(RunThisProgramTest, AnEndlessLoopEndsAtItsProcessorTime)
{
    TProcessLimits limits;
    limits.cpu = 300ms;
    // Each line is 23 bytes, so 1000 bytes hold about 43 of them: the flood soon passes the bound,
    // and outputBytes goes on counting beyond it.
    limits.outputKept = 1000;
    std::uint64_t linesHeard = 0;
    const TProcessOutcome printing =
        run("loop-printing", limits, [&linesHeard](const std::string&) { ++linesHeard; });
    EXPECT_EQ(printing.end, TEnd::CpuLimit);
    EXPECT_EQ(printing.result, "");
    EXPECT_EQ(printing.output.size(), limits.outputKept);
    EXPECT_GT(printing.outputBytes, limits.outputKept);
    EXPECT_GT(linesHeard, 0u);

    EXPECT_EQ(run("loop", limits).end, TEnd::CpuLimit);
}

TEST_F(RunThisProgramTest, AChildThatOnlyWaitsEndsAtTheWallClockBackstop)
{
    TProcessLimits limits;
    // A sleeping child uses next to no processor time, so the 300 ms of wall clock run out first.
    limits.cpu = 60s;
    limits.wall = 300ms;
    const TProcessOutcome o = run("wait", limits);
    EXPECT_EQ(o.end, TEnd::WallLimit);
    EXPECT_EQ(o.result, "");
}

TEST_F(RunThisProgramTest, MemoryBeyondTheLimitIsRefused)
{
    if (runsUnderWine())
        GTEST_SKIP() << "Wine accepts a Job Object's memory limit but does not keep it; this "
                        "runs on Windows";
    TProcessLimits limits;
    // 64 MiB lies between the task's two requests, 16 MiB and 128 MiB: one must pass and the other
    // fail.
    limits.memory = 64u << 20;
    EXPECT_EQ(run("memory", limits).result, "given refused\n");
}

TEST_F(RunThisProgramTest, AnExceptionEndsTheChildWithStatusOneAndItsText)
{
    const TProcessOutcome o = run("throw");
    EXPECT_EQ(o.end, TEnd::Finished);
    EXPECT_EQ(o.exitCode, 1u);
    EXPECT_EQ(o.result, "");
    EXPECT_EQ(o.output, "no such table\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Asked before GoogleTest starts: a child that went on to RUN_ALL_TESTS would run the whole
    // suite and start children of its own.
    if (IsChildCall(argc, argv))
        return BeChild(argc, argv, childTask);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

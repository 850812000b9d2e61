// The child-process runner under what a C library can do to it: crash, loop while printing,
// eat memory, throw; and under what can happen to it from outside: stopped, signalled, its
// whole job stopped with Ctrl-Z.
#include "system/ChildProcess.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using TEnd = TChildOutcome::TEnd;

// A pipe between the test and a child, closed at the end of the test.
class Channel
{
public:
    Channel()
    {
        if (pipe(m_fd) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~Channel()
    {
        close(m_fd[0]);
        close(m_fd[1]);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void Send(int value) const
    {
        if (write(m_fd[1], &value, sizeof value) != sizeof value)
            throw std::runtime_error("write failed");
    }
    // Waits for a value, one minute at most.
    int Receive() const
    {
        pollfd p{m_fd[0], POLLIN, 0};
        int value = 0;
        if (poll(&p, 1, 60000) != 1 || read(m_fd[0], &value, sizeof value) != sizeof value)
            throw std::runtime_error("nothing came through the channel in a minute");
        return value;
    }

private:
    int m_fd[2];
};

TEST(RunInChild, SendsItsLinesAsTheyComeAndWhatItPrintedOnBothStreams)
{
    std::vector<std::string> lines;
    const TChildOutcome o = RunInChild(
        [](const TSendLine& send) {
            std::printf("to stdout, unflushed");
            std::fflush(stdout);
            std::fprintf(stderr, "\nto stderr\n");
            rlimit core{};
            getrlimit(RLIMIT_CORE, &core);
            send("core " + std::to_string(core.rlim_cur));
            send("end");
        },
        {}, [&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(o.end, TEnd::Finished);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.result, "core 0\nend\n"); // a crash leaves no core file with the data in it
    EXPECT_EQ(o.output, "to stdout, unflushed\nto stderr\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"to stdout, unflushed", "to stderr"}));
}

TEST(RunInChild, AReadOfAnUnmappedPageIsACrashAndWhatWasSentBeforeItStays)
{
    const TChildOutcome o = RunInChild(
        [](const TSendLine& send) {
            send("table one done");
            // An address no sanitizer knows to be bad: the fault comes from the hardware.
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            std::fprintf(stderr, "about to read\n");
            send(std::string(1, *static_cast<volatile char*>(page)));
        },
        {});
    EXPECT_EQ(o.end, TEnd::Crashed);
    EXPECT_EQ(o.signal, SIGSEGV);
    EXPECT_EQ(o.result, "table one done\n");
    EXPECT_EQ(o.output, "about to read\n");
}

// The processor limit ends a loop, whether it floods its output or prints nothing; the
// backstop, far away, has no part in it.
TEST(RunInChild, AnEndlessLoopEndsAtTheProcessorLimitWithItsOutputBounded)
{
    TChildLimits limits;
    limits.cpu = 1s;
    limits.wall = 10min;
    limits.outputKept = 1000;
    for (const bool prints : {true, false}) {
        SCOPED_TRACE(prints ? "printing" : "silent");
        std::uint64_t linesHeard = 0;
        const TChildOutcome o = RunInChild(
            [prints](const TSendLine&) {
                const std::string warning = "warning: still looping" + std::string(1000, '.');
                for (volatile bool forever = true; forever;)
                    if (prints)
                        std::fprintf(stderr, "%s\n", warning.c_str());
            },
            limits, [&linesHeard](const std::string&) { ++linesHeard; });
        EXPECT_EQ(o.end, TEnd::CpuLimit);
        if (prints) {
            EXPECT_EQ(o.output.size(), limits.outputKept);
            EXPECT_GT(o.outputBytes, limits.outputKept);
            EXPECT_GT(linesHeard, 0u);
        }
    }
}

// A child that waits uses no processor time: only the backstop ends it, and not as a loop.
// The backstop is a floor: however little of it is left when the runner looks (with a limit of a
// millisecond or two, that little is all there ever is), the child keeps it whole.
TEST(RunInChild, AChildThatWaitsForNothingEndsAtTheBackstopAndNotBefore)
{
    for (const std::chrono::milliseconds wall : {1ms, 2ms, 3ms, 1500ms}) {
        SCOPED_TRACE(std::to_string(wall.count()) + " ms");
        TChildLimits limits;
        limits.cpu = 1s;
        limits.wall = wall;
        const auto start = Clock::now();
        const TChildOutcome o = RunInChild([](const TSendLine&) { pause(); }, limits);
        const auto took = Clock::now() - start;
        EXPECT_EQ(o.end, TEnd::WallLimit);
        EXPECT_GE(took, limits.wall)
            << std::chrono::duration<double, std::milli>(took).count() << " ms";
    }
}

// Stopped (SIGSTOP, as a debugger or a careless kill would) for longer than its processor
// limit, then let go: it finishes its work as if nothing had happened.
TEST(RunInChild, AChildStoppedLongerThanItsLimitFinishesOnceContinued)
{
    Channel started, go;
    TChildLimits limits;
    limits.cpu = 1s;
    limits.wall = 10min;
    std::thread outside([&] {
        const pid_t child = started.Receive();
        kill(child, SIGSTOP);
        std::this_thread::sleep_for(2500ms);
        go.Send(1); // waiting in the pipe for when it runs again
        kill(child, SIGCONT);
    });
    const TChildOutcome o = RunInChild(
        [&](const TSendLine& send) {
            started.Send(getpid());
            go.Receive();
            send("done");
        },
        limits);
    outside.join();
    EXPECT_EQ(o.end, TEnd::Finished);
    EXPECT_EQ(o.result, "done\n");
}

// Ctrl-Z stops the whole job, this process and its child alike, for as long as the user likes;
// after fg, the time it was stopped does not count against the backstop.
TEST(RunInChild, TheWholeJobStoppedLongerThanTheBackstopFinishesAfterFg)
{
    Channel started, go;
    std::fflush(nullptr);
    const pid_t job = fork();
    ASSERT_GE(job, 0);
    if (job == 0) {
        setpgid(0, 0);
        TChildLimits limits;
        limits.cpu = 60s;
        limits.wall = 3s;
        const TChildOutcome o = RunInChild(
            [&](const TSendLine& send) {
                started.Send(getpid());
                go.Receive();
                send("done");
            },
            limits);
        _exit(o.end == TEnd::Finished && o.result == "done\n" ? 0 : 1);
    }
    setpgid(job, job);
    started.Receive();
    kill(-job, SIGSTOP);
    std::this_thread::sleep_for(5s);
    go.Send(1);
    kill(-job, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(job, &status, 0), job);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child was taken for one that never ends";
}

TEST(RunInChild, ASignalFromOutsideIsNoCrash)
{
    const TChildOutcome o = RunInChild(
        [](const TSendLine&) {
            raise(SIGTERM);
            pause();
        },
        {});
    EXPECT_EQ(o.end, TEnd::Signalled);
    EXPECT_EQ(o.signal, SIGTERM);
}

TEST(RunInChild, MemoryBeyondTheLimitIsRefused)
{
    TChildLimits limits;
    limits.memory = 64u << 20;
    const TChildOutcome o = RunInChild(
        [](const TSendLine& send) {
            auto tries = [](std::size_t bytes) {
                void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                if (p == MAP_FAILED)
                    return "refused";
                munmap(p, bytes);
                return "given";
            };
            send(std::string(tries(16u << 20)) + " " + tries(128u << 20));
        },
        limits);
    EXPECT_EQ(o.result, "given refused\n");
}

TEST(RunInChild, AnExceptionEndsTheChildWithStatusOneAndItsText)
{
    const TChildOutcome o =
        RunInChild([](const TSendLine&) { throw std::runtime_error("no such table"); }, {});
    EXPECT_EQ(o.end, TEnd::Finished);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.result, "");
    EXPECT_EQ(o.output, "no such table\n");
}

} // namespace

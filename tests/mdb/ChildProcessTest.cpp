// The child-process runner under what a C library can do to it: crash, loop while printing,
// eat memory, throw.
#include "system/ChildProcess.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
using TEnd = TChildOutcome::TEnd;

// Milliseconds since start, in a form that a failed check prints readably.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(RunInChild, ReturnsTheResultAndWhatItPrintedOnBothStreams)
{
    std::vector<std::string> lines;
    const TChildOutcome o = RunInChild(
        [] {
            std::printf("to stdout, unflushed");
            std::fflush(stdout);
            std::fprintf(stderr, "\nto stderr\n");
            rlimit core{};
            getrlimit(RLIMIT_CORE, &core);
            return "core " + std::to_string(core.rlim_cur);
        },
        {}, [&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(o.end, TEnd::Finished);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.result, "core 0"); // a crash leaves no core file with the data in it
    EXPECT_EQ(o.output, "to stdout, unflushed\nto stderr\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"to stdout, unflushed", "to stderr"}));
}

TEST(RunInChild, AReadOfAnUnmappedPageIsACrashNotTheEndOfThisProcess)
{
    const TChildOutcome o = RunInChild(
        [] {
            // An address no sanitizer knows to be bad: the fault comes from the hardware.
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            std::fprintf(stderr, "about to read\n");
            return std::string(1, *static_cast<volatile char*>(page));
        },
        {});
    EXPECT_EQ(o.end, TEnd::Crashed);
    EXPECT_EQ(o.signal, SIGSEGV);
    EXPECT_EQ(o.result, "");
    EXPECT_EQ(o.output, "about to read\n");
}

TEST(RunInChild, AnEndlessLoopThatPrintsEndsAtTheTimeLimitWithItsOutputBounded)
{
    TChildLimits limits;
    limits.time = std::chrono::milliseconds(300);
    limits.outputKept = 1000;
    std::uint64_t linesHeard = 0;
    const auto start = Clock::now();
    const TChildOutcome o = RunInChild(
        [] {
            for (;;)
                std::fprintf(stderr, "warning: still looping\n");
            return std::string();
        },
        limits, [&linesHeard](const std::string&) { ++linesHeard; });
    const double took = msSince(start);
    EXPECT_EQ(o.end, TEnd::TimedOut);
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 30000); // the time limit, not the loop, ended it
    EXPECT_EQ(o.output.size(), limits.outputKept);
    EXPECT_GT(o.outputBytes, limits.outputKept);
    EXPECT_GT(linesHeard, 0u);
}

// A limit is a floor: however little of it is left when the runner looks, the child keeps it
// whole. With a limit of a millisecond or two, that little is all there ever is.
TEST(RunInChild, AnEndlessLoopThatPrintsNothingEndsAtTheTimeLimitAndNotBefore)
{
    for (const int ms : {1, 2, 3, 300}) {
        SCOPED_TRACE(std::to_string(ms) + " ms");
        TChildLimits limits;
        limits.time = std::chrono::milliseconds(ms);
        const auto start = Clock::now();
        const TChildOutcome o = RunInChild(
            [] {
                for (volatile bool forever = true; forever;) {
                }
                return std::string();
            },
            limits);
        EXPECT_EQ(o.end, TEnd::TimedOut);
        EXPECT_GE(msSince(start), ms);
    }
}

TEST(RunInChild, MemoryBeyondTheLimitIsRefused)
{
    TChildLimits limits;
    limits.memory = 64u << 20;
    const TChildOutcome o = RunInChild(
        [] {
            auto tries = [](std::size_t bytes) {
                void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                if (p == MAP_FAILED)
                    return "refused";
                munmap(p, bytes);
                return "given";
            };
            return std::string(tries(16u << 20)) + " " + tries(128u << 20);
        },
        limits);
    EXPECT_EQ(o.result, "given refused");
}

TEST(RunInChild, AnExceptionEndsTheChildWithStatusOneAndItsText)
{
    const TChildOutcome o =
        RunInChild([]() -> std::string { throw std::runtime_error("no such table"); }, {});
    EXPECT_EQ(o.end, TEnd::Finished);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.result, "");
    EXPECT_EQ(o.output, "no such table\n");
}

} // namespace

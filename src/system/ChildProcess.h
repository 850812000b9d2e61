// Running untrusted work (a C library reading a possibly damaged file) where its crash, endless
// loop or flood of output cannot take this program down. POSIX only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct TChildLimits
{
    // Wall-clock time: a child that loops while printing is never "idle", so only the clock ends
    // it.
    std::chrono::milliseconds time{10000};
    // Address space the child may take on top of what it starts with; 0 for no limit.
    std::uint64_t memory = 512u << 20;
    // How much of what the child prints (stdout and stderr together) is kept.
    std::size_t outputKept = 64 * 1024;
};

struct TChildOutcome
{
    enum class TEnd
    {
        Finished, // exited by itself: exitCode holds its status
        Crashed,  // ended by a signal: signal holds it
        TimedOut, // still running at the time limit, and killed
    };
    TEnd end = TEnd::Finished;
    int exitCode = 0;
    int signal = 0;
    // What the work returned (up to 1 MiB); empty when it did not return (crash, exception,
    // time out).
    std::string result;
    // The last outputKept bytes of what it printed on stdout and stderr, in order: where a
    // library ends with its reason after many warnings, the reason is kept.
    std::string output;
    std::uint64_t outputBytes = 0; // all it printed, kept or not
};

// Hears each line that the child prints (without its line break; a very long line in pieces),
// as it comes, however much there is.
using TOnChildLine = std::function<void(const std::string& line)>;

// Runs work in a child process (fork, no exec) under the limits and returns how it ended. The
// child writes no core file and ends with the signal of a crash even where a sanitizer has taken
// over the crash signals; it ends if this process dies. An exception from work ends the child
// with status 1, its what() in the output. Raises Exception when no child can be started.
TChildOutcome RunInChild(const std::function<std::string()>& work, const TChildLimits& limits,
                         const TOnChildLine& onLine = {});

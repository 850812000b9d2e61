// Running untrusted work (a C library reading a possibly damaged file) where its crash, endless
// loop or flood of output cannot take this program down. POSIX only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct TChildLimits
{
    // Processor time the child may use: an endless loop uses it up, a child that waits (stopped
    // with Ctrl-Z, or on a busy machine) does not. Whole seconds, as the system counts it.
    std::chrono::seconds cpu{10};
    // Wall-clock time after which the child is ended all the same, a backstop far beyond what
    // cpu allows. Time in which this process was itself stopped (Ctrl-Z stops the whole job) is
    // not counted.
    std::chrono::milliseconds wall{std::chrono::minutes(10)};
    // Address space the child may take on top of what it starts with; 0 for no limit. Where the
    // system cannot tell what the child starts with (no /proc), there is none either.
    std::uint64_t memory = 512u << 20;
    // How much of what the child prints (stdout and stderr together) is kept.
    std::size_t outputKept = 64 * 1024;
};

struct TChildOutcome
{
    enum class TEnd
    {
        Finished,  // exited by itself: exitCode holds its status
        Crashed,   // ended by a fault of its own (SIGSEGV, SIGBUS, SIGABRT...): signal holds it
        CpuLimit,  // used up its processor time, and was ended
        WallLimit, // still running at the wall-clock backstop, and killed
        Signalled, // ended by a signal from outside (SIGKILL, SIGTERM...): signal holds it
    };
    TEnd end = TEnd::Finished;
    int exitCode = 0;
    int signal = 0;
    // The lines that the work sent (the first 8 MiB), however it ended: a child that crashed
    // halfway has sent what it had done by then.
    std::string result;
    // The last outputKept bytes of what it printed on stdout and stderr, in order: where a
    // library ends with its reason after many warnings, the reason is kept.
    std::string output;
    std::uint64_t outputBytes = 0; // all it printed, kept or not
};

// Sends a line (text and a line break) to the parent at once: the child may die the next moment.
using TSendLine = std::function<void(const std::string& line)>;
using TChildWork = std::function<void(const TSendLine& send)>;

// Hears each line that the child prints (without its line break; a very long line in pieces),
// as it comes, however much there is.
using TOnChildLine = std::function<void(const std::string& line)>;

// Runs work in a child process (fork, no exec) under the limits and returns how it ended. The
// child's stdin is /dev/null and its stdout and stderr go to the parent, whatever this process's
// own standard streams are (closed ones included). The child writes no core file and ends with
// the signal of a crash even where a sanitizer has taken over the crash signals; it ends if this
// process dies. An exception from work ends the child with status 1, its what() in the output.
// Raises Exception when no child can be started.
TChildOutcome RunInChild(const TChildWork& work, const TChildLimits& limits,
                         const TOnChildLine& onLine = {});

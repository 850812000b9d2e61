// Running untrusted work (a C library reading a possibly damaged file) where its crash, endless
// loop, hunger for memory or flood of output cannot take this program down. Windows has no fork:
// the program starts its own .exe again in a child mode, in a Job Object that holds the limits
// and ends the child with this process, and hands it one open file as a handle of its own, so
// that no name of the file has to reach the child.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct TProcessLimits
{
    // The child's processor time: a busy machine or a stopped child is not taken for a loop.
    std::chrono::milliseconds cpu{10000};
    // The wall clock, as a backstop for a child that the processor time never ends (one that
    // waits, or a machine that never gives it the processor).
    std::chrono::milliseconds wall{60000};
    // Memory that the child may commit; 0 for no limit.
    std::uint64_t memory = 512u << 20;
    // How much of what the child prints (stdout and stderr together) is kept.
    std::size_t outputKept = 64 * 1024;
};

struct TProcessOutcome
{
    enum class TEnd
    {
        Finished,  // exited by itself: exitCode holds its status
        Crashed,   // ended by an exception that nothing handled: exitCode holds its code
        CpuLimit,  // used up its processor time, and was ended
        WallLimit, // still there at the wall-clock backstop, and was ended
    };
    TEnd end = TEnd::Finished;
    std::uint32_t exitCode = 0;
    // The lines that the work sent (the first 8 MiB), however it ended: a child that crashed
    // halfway has sent what it had done by then.
    std::string result;
    // The last outputKept bytes of what it printed on stdout and stderr, in order.
    std::string output;
    std::uint64_t outputBytes = 0; // all it printed, kept or not
};

// Hears each line that the child prints (without its line break; a very long line in pieces),
// as it comes, however much there is.
using TOnProcessLine = std::function<void(const std::string& line)>;

// Starts this program again as a child that runs task (a word that BeChild's work knows) on
// file, a handle of this process that the child gets for reading (a handle of its own, once it
// is in the job), and returns how it ended. Nothing else of this process is inherited. An
// exception in the work ends the child with status 1, its text in the output (an Exception's
// detail after a colon), in UTF-8 as a library prints. Raises Exception when no child can be
// started.
TProcessOutcome RunThisProgram(const std::string& task, std::intptr_t file,
                               const TProcessLimits& limits, const TOnProcessLine& onLine = {});

// The child's side. Whether this process is such a child: the program's main asks first, and
// then leaves everything to BeChild.
bool IsChildCall(int argc, char** argv);
// Sends a line (text and a line break) to the parent at once: the child may die the next moment.
using TSendLine = std::function<void(const std::string& line)>;
using TChildTask =
    std::function<void(const std::string& task, std::intptr_t file, const TSendLine& send)>;
// Runs work(task, file, send) as RunThisProgram asked and returns the exit status: 0, or 1
// after an exception. A crash ends the process at once with its exception code, without the
// system's error box or a debugger.
int BeChild(int argc, char** argv, const TChildTask& work);

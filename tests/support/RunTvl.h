// Runs the tvl program as a user would and reads what it prints. The arguments reach it exactly
// as given, with no shell in between, so none is ever read as anything but itself. POSIX only:
// the Windows tests start tvl.exe themselves.
#pragma once

#include "support/TestFiles.h"

#include <string>
#include <sys/types.h>
#include <vector>

struct TvlResult
{
    int status;      // the exit status, or -1 when a signal ended it
    int signal;      // the signal that ended it, or 0
    std::string out; // empty when its standard output went elsewhere (TvlSetup)
    std::string err;
};

// How tvl starts, beyond its arguments.
struct TvlSetup
{
    std::string folder;                   // its current folder (empty: this process's own)
    std::string input;                    // what its standard input holds
    bool inputIsPipe = false;             // given through a pipe, rather than a file
    std::vector<std::string> environment; // NAME=value, added to this process's own
    long long fileSizeLimit = -1;         // ulimit -f, in bytes; -1 for none
    bool asNobody = false;                // run as the user nobody (the tests run as root)
    // Its standard output: a file for the test to read (""), another file (/dev/full), or a pipe
    // whose reading end is closed before it starts.
    std::string output;
    bool outputIsClosedPipe = false;
    bool sigpipeIgnored = false;    // started with SIGPIPE ignored, as services start
    std::vector<int> closedStreams; // of 0, 1 and 2: closed, as cron or a service may
    // Without /proc: a tmpfs over it, in a mount namespace of its own. Only root may; where the
    // system refuses, tvl does not start, and the status is kNoPrivateMounts.
    bool withoutProc = false;
};

constexpr int kNoPrivateMounts = 125;

// Runs the tvl that TVL_EXE names (ctest sets it) with args, in folder (empty: this process's
// own), with input on its standard input, and waits for it to end: two minutes at most, after
// which it is killed and the test fails.
TvlResult runTvl(const std::string& folder, const std::vector<std::string>& args,
                 const std::string& input = {});
TvlResult runTvl(const std::vector<std::string>& args, const TvlSetup& setup);

// tvl running beside the test, its standard input a pipe that the test writes to: the test
// chooses how far it gets before a signal, or before its input ends. Killed at the end of its
// life if it still runs.
class TvlProcess
{
public:
    TvlProcess(const std::vector<std::string>& args, const TvlSetup& setup);
    ~TvlProcess();
    TvlProcess(const TvlProcess&) = delete;
    TvlProcess& operator=(const TvlProcess&) = delete;

    // Writes to its standard input; returns once the pipe has taken it all.
    void Write(const unsigned char* bytes, std::size_t count);
    void CloseInput();
    void Signal(int signal);
    pid_t Pid() const { return m_pid; }
    // Waits for its end (two minutes at most, then it is killed and this fails).
    TvlResult Wait();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    TempDir m_io; // its standard output and error
    bool m_ended = false;
};

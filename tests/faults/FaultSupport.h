// What the fault tests of links, attributes, signals and other file systems share: the two ways
// tvl makes a new file, a database and its backup, running the system's tools, and finding the
// new file that a running tvl is writing, and two restores racing for one name.
#pragma once

#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <array>
#include <atomic>
#include <ostream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

// How tvl makes the new file: without a name (O_TMPFILE), or with a hidden temporary one, as on
// a file system that cannot make a file without a name (the test switch TVL_TEST_NO_TMPFILE takes
// that way on any file system).
enum class Way
{
    Unnamed,
    Named,
};

std::string nameOf(Way way);
void PrintTo(Way way, std::ostream* os);
// The environment that makes tvl take the way.
std::vector<std::string> environmentFor(Way way);

// A database as Access (Jet 4) begins one, so that tvl has nothing to warn about, and its backup:
// 300,000 bytes and 77,294 (zlib's level 9), as the expected outputs print them.
const Bytes& database();
const Bytes& backup();
std::string text(const Bytes& bytes);
// "Restored NAME (293.0 KiB, 300000 bytes)\n", for database().
std::string restoredLine(const std::string& name);

bool isRoot();
const passwd& nobody();
// lstat, raising std::runtime_error when it fails.
struct stat statOf(const std::string& path);

// Runs a program of the system with args (no shell), and returns whether it succeeded; output
// gets what it printed on stdout and stderr. A program that is not installed fails the test
// with a word on the package that brings it.
bool runCommand(const std::vector<std::string>& args, std::string& output);
// The same, failing the test when the program fails; returns its output.
std::string commandOutput(const std::vector<std::string>& args);

// The new file that the process pid is writing in folder: its descriptor's path under /proc, or
// empty while it has none. A file without a name shows as "<folder>#<number> (deleted)", a named
// one under its hidden name.
std::string newFileOf(pid_t pid, const std::string& folder);
// Waits, a minute at most, until pid has written some of its new file in folder; false if it
// never did.
bool waitForNewFile(pid_t pid, const std::string& folder);
// The entries of folder that are not in before.
std::vector<std::string> strays(const std::string& folder, const std::vector<std::string>& before);

// A thread that writes bytes into a FIFO that it makes at path, as a producer would, and closes
// it at their end.
class FifoWriter
{
public:
    FifoWriter(std::string path, Bytes bytes);
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    std::string m_path;
    Bytes m_bytes;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Two tvl run with args, each restoring its stream from standard input, the last byte of both
// written at the same moment so that they claim their new name together; what each did.
std::array<TvlResult, 2> raceOfTwo(const std::vector<std::string>& args, const TvlSetup& setup,
                                   const Bytes (&streams)[2]);

// The signals whose default action ends a process, SIGKILL and SIGXFSZ (which tvl ignores)
// aside.
std::vector<int> endingSignals();
// Environment that leaves a sanitizer's crash handlers out of a process that is sent a signal
// from outside, so that it meets the signal as a plain build does (a plain build ignores it).
std::vector<std::string> withoutSanitizerSignalHandlers();

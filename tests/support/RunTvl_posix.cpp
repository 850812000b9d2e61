/*
 * Starts tvl with fork and execve, feeds its standard input, and gathers its exit status or signal
 * with what it wrote to files in a temporary folder. Both ways of running go through start,
 * waitFor and resultOf: runTvl with a file as input does so directly, while piped input goes
 * through a TvlProcess, which keeps the pipe's writing end. What can be prepared before the fork
 * is, and the child then sets up its streams, signals, limits and user in an order that matters.
 */
#include "support/RunTvl.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr auto kLongestRun = std::chrono::minutes(2);

std::string tvlProgram()
{
    const char* named = std::getenv("TVL_EXE");
    if (!named || !*named)
        throw std::runtime_error("TVL_EXE does not name the tvl program");
    // Absolute, since the program starts in another folder.
    return std::filesystem::absolute(named).string();
}

// Starts tvl; its standard input is inputFile, or a pipe whose writing end is returned in
// pipeEnd when inputFile is empty.
pid_t start(const std::vector<std::string>& args, const TvlSetup& setup,
            const std::string& inputFile, const std::string& out, const std::string& err,
            int& pipeEnd)
{
    const std::string exe = tvlProgram();
    // All the child needs is made before the fork: between fork and exec it only calls what is
    // safe there.
    std::vector<char*> argv{const_cast<char*>("tvl")};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // Compares the name with its '=', so that one name being the start of another is no match:
        // with TVL=2 given, TVL=1 is dropped and TVL_EXE=x stays.
        for (const auto& mine : setup.environment)
            replaced |= entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), setup.environment.begin(), setup.environment.end());
    std::vector<char*> envp;
    // These pointers reach into the strings of environment, which must not change from here until
    // execve.
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* dir = setup.folder.empty() ? nullptr : setup.folder.c_str();
    uid_t uid = 0;
    gid_t gid = 0;
    if (setup.asNobody) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            throw std::runtime_error("there is no user nobody");
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    int channel[2] = {-1, -1};
    // Close-on-exec matters for the writing end: a tvl that inherited it would hold its own input
    // open and never see it end. The copies that dup2 makes lack the flag, so they survive the
    // exec.
    if (inputFile.empty() && pipe2(channel, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    int unread[2] = {-1, -1};
    if (setup.outputIsClosedPipe) {
        if (pipe2(unread, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // With no reader left before the fork, even tvl's first write to this pipe fails.
        close(unread[0]);
    }
    const std::string& outFile = setup.output.empty() ? out : setup.output;

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int fdIn = inputFile.empty() ? channel[0] : open(inputFile.c_str(), O_RDONLY);
        const int fdOut =
            setup.outputIsClosedPipe
                ? unread[1]
                : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The change of folder comes after the opens, so relative stream paths are taken from this
        // process's folder. A step of the preparation that fails ends the child with 126.
        if (fdIn < 0 || fdOut < 0 || fdErr < 0 || (dir && chdir(dir) != 0))
            _exit(126);
        if (dup2(fdIn, STDIN_FILENO) < 0 || dup2(fdOut, STDOUT_FILENO) < 0 ||
            dup2(fdErr, STDERR_FILENO) < 0)
            _exit(126);
        // Only after dup2, which would open these numbers again.
        for (int fd : setup.closedStreams)
            close(fd);
        // The mounts are made private first, so that the tmpfs over /proc does not spread to the
        // rest of the system. This needs root, so it comes before the change of user.
        if (setup.withoutProc &&
            (unshare(CLONE_NEWNS) != 0 ||
             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             mount("tvl-no-proc", "/proc", "tmpfs", MS_NOSUID | MS_NODEV, nullptr) != 0))
            _exit(kNoPrivateMounts);
        // The signals as a program started from a terminal has them, whatever this one's are.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
            signal(s, SIG_DFL);
        if (setup.sigpipeIgnored)
            signal(SIGPIPE, SIG_IGN);
        // The signal mask outlives execve, so a signal blocked in this process would stay blocked
        // in tvl.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // 0 is a limit too: tvl may then not write a single byte to a file.
        if (setup.fileSizeLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                               static_cast<rlim_t>(setup.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        // The user goes last: once root is given up, the process may no longer change its groups.
        if (setup.asNobody && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(126);
        // execve returns only when it fails. _exit then ends the child without running the exit
        // handlers or flushing the buffers it copied from the test.
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (inputFile.empty()) {
        // The child must be the only reader: if this end stayed open, writing to a tvl that has
        // ended would fill the pipe and block, not fail with EPIPE.
        close(channel[0]);
        pipeEnd = channel[1];
    }
    if (setup.outputIsClosedPipe)
        close(unread[1]);
    return pid;
}

// Waits for pid to end, two minutes at most; then kills it and fails.
int waitFor(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
    int status = 0;
    for (;;) {
        // Polls every 5 ms, because a blocking waitpid could not keep to the deadline.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, so that no zombie is left behind.
            waitpid(pid, &status, 0);
            throw std::runtime_error("tvl did not end within two minutes");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Call it once tvl has ended, or the files may be incomplete. The file "out" is missing when the
// setup sent standard output elsewhere.
TvlResult resultOf(int status, const TempDir& io)
{
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            WIFSIGNALED(status) ? WTERMSIG(status) : 0,
            exists(io / "out") ? readText(io / "out") : "", readText(io / "err")};
}

void writeAll(int fd, const unsigned char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(std::string("cannot write to tvl: ") + std::strerror(errno));
        // A pipe may take only part of the bytes: if 65,536 of 100,000 go in, the next round
        // offers the remaining 34,464.
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

} // namespace

TvlResult runTvl(const std::string& folder, const std::vector<std::string>& args,
                 const std::string& input)
{
    TvlSetup setup;
    setup.folder = folder;
    setup.input = input;
    return runTvl(args, setup);
}

TvlResult runTvl(const std::vector<std::string>& args, const TvlSetup& setup)
{
    if (setup.inputIsPipe) {
        TvlProcess tvl(args, setup);
        // A thread feeds it, since it reads as it goes; a tvl that stops reading ends the feed
        // with EPIPE (this process ignores SIGPIPE meanwhile).
        const Bytes input(setup.input.begin(), setup.input.end());
        // Feeding and waiting run side by side, so that an input larger than the pipe holds cannot
        // keep Wait and its deadline from starting.
        std::thread feeder([&tvl, &input] {
            try {
                tvl.Write(input.data(), input.size());
            } catch (const std::runtime_error&) {
            }
            // Reached after a failed write as well; without it, a tvl that reads to the end of its
            // input would wait on.
            tvl.CloseInput();
        });
        TvlResult r;
        try {
            r = tvl.Wait();
        } catch (...) {
            // Destroying a thread that was not joined ends the whole program, and the feeder still
            // uses tvl and input.
            feeder.join();
            throw;
        }
        feeder.join();
        return r;
    }
    // Standard input, output and error are files of their own: nothing to drain while it runs.
    TempDir io;
    // Written even when the input is empty: tvl then reads an empty file, and start, given a path,
    // makes no pipe.
    writeFile(io / "in", Bytes(setup.input.begin(), setup.input.end()));
    int unused = -1;
    const pid_t pid = start(args, setup, io / "in", io / "out", io / "err", unused);
    return resultOf(waitFor(pid), io);
}

TvlProcess::TvlProcess(const std::vector<std::string>& args, const TvlSetup& setup)
{
    // A tvl that has stopped reading must fail a write here, not end the test.
    signal(SIGPIPE, SIG_IGN);
    // The empty input path makes start create the pipe and store its writing end in m_input.
    m_pid = start(args, setup, {}, m_io / "out", m_io / "err", m_input);
}

TvlProcess::~TvlProcess()
{
    CloseInput();
    if (!m_ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

void TvlProcess::Write(const unsigned char* bytes, std::size_t count)
{
    writeAll(m_input, bytes, count);
}

void TvlProcess::CloseInput()
{
    // The -1 makes a second call do nothing, as when the destructor follows a CloseInput;
    // otherwise it could close a number since given to another file.
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
}

void TvlProcess::Signal(int signal)
{
    kill(m_pid, signal);
}

TvlResult TvlProcess::Wait()
{
    // Leaves the input open: a tvl that reads to its end needs CloseInput first, or it runs into
    // the time limit.
    const int status = waitFor(m_pid);
    // Keeps the destructor from signalling a process number that has been collected and may since
    // belong to another process.
    m_ended = true;
    return resultOf(status, m_io);
}

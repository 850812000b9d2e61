#include "system/ChildProcess.h"
#include "system/Exceptions.h"
#include "system/Paths.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The work's answer is small; a child gone wrong may not be.
constexpr std::size_t kResultKept = 1 << 20;

class Pipe
{
public:
    Pipe()
    {
        if (pipe2(m_fd, O_CLOEXEC) != 0)
            throw Exception("cannot start a process", SysErrorMessage(errno));
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int Read() const { return m_fd[0]; }
    int Write() const { return m_fd[1]; }
    void CloseRead() { Close(m_fd[0]); }
    void CloseWrite() { Close(m_fd[1]); }

private:
    static void Close(int& fd)
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    int m_fd[2];
};

// The address space this process holds now, from /proc; 0 when it cannot be told.
std::uint64_t AddressSpaceNow()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long long pages = 0;
    const int n = std::fscanf(statm, "%llu", &pages);
    std::fclose(statm);
    return n == 1 ? pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void WriteAll(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// In the child, between fork and the work: only what is safe there, then the work, then _exit.
[[noreturn]] void BeChild(const std::function<std::string()>& work, const TChildLimits& limits,
                          std::uint64_t startSpace, pid_t parent, int resultFd, int outputFd)
{
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) // the parent died before the line above
        _exit(127);
#else
    (void)parent;
#endif
    // A crash must end the child as a crash, not run a handler that this program (or a
    // sanitizer) installed for itself.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        std::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // A core file would hold whatever the child was reading.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (limits.memory > 0 && startSpace > 0) {
        const rlim_t space = static_cast<rlim_t>(startSpace + limits.memory);
        const rlimit as{space, space};
        setrlimit(RLIMIT_AS, &as);
    }

    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0)
        dup2(devNull, STDIN_FILENO);
    dup2(outputFd, STDOUT_FILENO);
    dup2(outputFd, STDERR_FILENO);

    int status = 0;
    try {
        WriteAll(resultFd, work());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    } catch (...) {
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

// Cuts the child's output into lines for the caller.
class LineSplitter
{
public:
    explicit LineSplitter(const TOnChildLine& onLine) : m_onLine(onLine) {}

    void Take(const char* bytes, std::size_t n)
    {
        if (!m_onLine)
            return;
        for (std::size_t i = 0; i < n; ++i) {
            if (bytes[i] == '\n' || m_line.size() == kLongestLine)
                Flush();
            if (bytes[i] != '\n')
                m_line += bytes[i];
        }
    }
    void Finish()
    {
        if (!m_line.empty())
            Flush();
    }

private:
    static constexpr std::size_t kLongestLine = 4096;

    void Flush()
    {
        m_onLine(m_line);
        m_line.clear();
    }

    const TOnChildLine& m_onLine;
    std::string m_line;
};

// Reads what is there into text, keeping at most its last `keep` bytes; false at the end.
bool Drain(int fd, std::string& text, std::size_t keep, std::uint64_t* total, LineSplitter* lines)
{
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n == 0)
        return false;
    if (total)
        *total += static_cast<std::uint64_t>(n);
    if (lines)
        lines->Take(buffer, static_cast<std::size_t>(n));
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 2 * keep) // drop the head now and then, not on every read
        text.erase(0, text.size() - keep);
    return true;
}

// Waits for the child to end until the deadline; false if it is still running then.
bool Reap(pid_t pid, int& status, Clock::time_point deadline)
{
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return true; // nothing left to wait for
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TChildOutcome RunInChild(const std::function<std::string()>& work, const TChildLimits& limits,
                         const TOnChildLine& onLine)
{
    Pipe result;
    Pipe output;
    const std::uint64_t startSpace = AddressSpaceNow();
    const pid_t parent = getpid();
    // Whatever this process has buffered would be printed a second time by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw Exception("cannot start a process", SysErrorMessage(errno));
    if (pid == 0)
        BeChild(work, limits, startSpace, parent, result.Write(), output.Write());

    result.CloseWrite();
    output.CloseWrite();
    TChildOutcome outcome;
    LineSplitter lines(onLine);
    const Clock::time_point deadline = Clock::now() + limits.time;
    bool resultOpen = true;
    bool outputOpen = true;
    bool late = false;
    while (resultOpen || outputOpen) {
        // Rounded up: the limit is a floor, and a wait cut to whole milliseconds would end the
        // child up to one before it.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd fds[2] = {{resultOpen ? result.Read() : -1, POLLIN, 0},
                         {outputOpen ? output.Read() : -1, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR)
            break;
        if (fds[0].revents != 0)
            resultOpen = Drain(result.Read(), outcome.result, kResultKept, nullptr, nullptr);
        if (fds[1].revents != 0)
            outputOpen = Drain(output.Read(), outcome.output, limits.outputKept,
                               &outcome.outputBytes, &lines);
    }
    lines.Finish();

    int status = 0;
    if (late || !Reap(pid, status, deadline)) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        outcome.end = TChildOutcome::TEnd::TimedOut;
    } else if (WIFSIGNALED(status)) {
        outcome.end = TChildOutcome::TEnd::Crashed;
        outcome.signal = WTERMSIG(status);
    } else {
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    if (outcome.output.size() > limits.outputKept)
        outcome.output.erase(0, outcome.output.size() - limits.outputKept);
    if (outcome.result.size() > kResultKept)
        outcome.result.resize(kResultKept);
    if (outcome.end != TChildOutcome::TEnd::Finished || outcome.exitCode != 0)
        outcome.result.clear();
    return outcome;
}

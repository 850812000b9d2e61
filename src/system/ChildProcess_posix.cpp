#include "system/ChildProcess.h"
#include "system/Exceptions.h"
#include "system/Paths.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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

// The work's answer is a few lines; a child gone wrong may send without end.
constexpr std::size_t kResultKept = 8 << 20;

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

// Signals by which a process ends of a fault of its own, rather than being ended from outside.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

bool IsCrash(int signal)
{
    return std::find(std::begin(kCrashSignals), std::end(kCrashSignals), signal) !=
           std::end(kCrashSignals);
}

// fd moved above the standard streams, where the child puts its own: with this process's
// standard streams closed, a pipe may have been given 0, 1 or 2.
int AboveStandardStreams(int fd)
{
    return fd > STDERR_FILENO ? fd : fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

// In the child, between fork and the work: only what is safe there, then the work, then _exit.
[[noreturn]] void BeChild(const TChildWork& work, const TChildLimits& limits,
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
    // sanitizer) installed for itself; nor may a signal from outside run this program's
    // handlers (which remove its temporary files) in the child. What it ignores stays ignored.
    for (int sig : kCrashSignals)
        std::signal(sig, SIG_DFL);
    std::signal(SIGXCPU, SIG_DFL);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        if (std::signal(sig, SIG_DFL) == SIG_IGN)
            std::signal(sig, SIG_IGN);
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
    // SIGXCPU at the limit; should the child survive it, SIGKILL a second later.
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    const auto seconds = static_cast<rlim_t>(limits.cpu.count());
    cpu.rlim_cur = std::min(seconds, cpu.rlim_max);
    cpu.rlim_max = std::min(seconds + 1, cpu.rlim_max);
    setrlimit(RLIMIT_CPU, &cpu);

    resultFd = AboveStandardStreams(resultFd);
    outputFd = AboveStandardStreams(outputFd);
    if (resultFd < 0 || outputFd < 0)
        _exit(127);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0 && devNull != STDIN_FILENO)
        dup2(devNull, STDIN_FILENO);
    dup2(outputFd, STDOUT_FILENO);
    dup2(outputFd, STDERR_FILENO);

    int status = 0;
    try {
        work([resultFd](const std::string& line) { WriteAll(resultFd, line + "\n"); });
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
        // A child in a loop prints faster than a byte at a time can follow: whole stretches.
        while (n > 0) {
            const auto* lineBreak = static_cast<const char*>(std::memchr(bytes, '\n', n));
            const std::size_t stretch = lineBreak ? static_cast<std::size_t>(lineBreak - bytes) : n;
            const std::size_t room = kLongestLine - m_line.size();
            if (stretch > room) { // a very long line, in pieces
                m_line.append(bytes, room);
                Flush();
                bytes += room;
                n -= room;
                continue;
            }
            m_line.append(bytes, stretch);
            bytes += stretch;
            n -= stretch;
            if (lineBreak) {
                Flush();
                ++bytes;
                --n;
            }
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

// Reads what is there into text, keeping at most `keep` bytes: the first ones of an answer,
// whose last line says that it is whole, or the last ones of what was printed, where a reason
// follows the warnings; false at the end.
enum class TKeep
{
    Head,
    Tail
};

bool Drain(int fd, std::string& text, std::size_t keep, TKeep which, std::uint64_t* total,
           LineSplitter* lines)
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
    if (which == TKeep::Head) {
        text.append(buffer,
                    std::min(static_cast<std::size_t>(n), keep - std::min(keep, text.size())));
        return true;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 2 * keep) // drop the head now and then, not on every read
        text.erase(0, text.size() - keep);
    return true;
}

// Waits for the child to end until the deadline; false if it is still running then.
bool Reap(pid_t pid, int& status, rusage& use, Clock::time_point deadline)
{
    for (;;) {
        const pid_t r = wait4(pid, &status, WNOHANG, &use);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return true; // nothing left to wait for
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::chrono::microseconds ProcessorTime(const rusage& use)
{
    using std::chrono::microseconds;
    using std::chrono::seconds;
    return seconds(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           microseconds(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

} // namespace

TChildOutcome RunInChild(const TChildWork& work, const TChildLimits& limits,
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
    // The backstop counts the time that this process ran: a poll never lasts longer than it was
    // asked to, so a longer gap is time in which this process was stopped (with its child, by
    // Ctrl-Z) or not given the processor.
    Clock::duration counted{0};
    Clock::time_point last = Clock::now();
    bool resultOpen = true;
    bool outputOpen = true;
    bool late = false;
    while (resultOpen || outputOpen) {
        if (counted >= limits.wall) {
            late = true;
            break;
        }
        const auto wait = std::min<std::chrono::milliseconds>(
            std::chrono::ceil<std::chrono::milliseconds>(limits.wall - counted),
            std::chrono::seconds(1));
        pollfd fds[2] = {{outputOpen ? output.Read() : -1, POLLIN, 0},
                         {resultOpen ? result.Read() : -1, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(wait.count())) < 0 && errno != EINTR)
            break;
        const Clock::time_point now = Clock::now();
        counted += std::min<Clock::duration>(now - last, wait);
        last = now;
        // What the child printed before a line of its answer is read before that line.
        if (fds[0].revents != 0)
            outputOpen = Drain(output.Read(), outcome.output, limits.outputKept, TKeep::Tail,
                               &outcome.outputBytes, &lines);
        if (fds[1].revents != 0)
            resultOpen =
                Drain(result.Read(), outcome.result, kResultKept, TKeep::Head, nullptr, nullptr);
    }
    lines.Finish();

    int status = 0;
    rusage use{};
    const auto left = std::max<Clock::duration>(limits.wall - counted, Clock::duration(0));
    if (late || !Reap(pid, status, use, Clock::now() + left)) {
        kill(pid, SIGKILL);
        while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
        }
        outcome.end = TChildOutcome::TEnd::WallLimit;
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
        // SIGKILL is the system's second word at the processor limit, after SIGXCPU.
        if (outcome.signal == SIGXCPU ||
            (outcome.signal == SIGKILL && ProcessorTime(use) >= limits.cpu))
            outcome.end = TChildOutcome::TEnd::CpuLimit;
        else if (IsCrash(outcome.signal))
            outcome.end = TChildOutcome::TEnd::Crashed;
        else
            outcome.end = TChildOutcome::TEnd::Signalled;
    } else {
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    if (outcome.output.size() > limits.outputKept)
        outcome.output.erase(0, outcome.output.size() - limits.outputKept);
    return outcome;
}

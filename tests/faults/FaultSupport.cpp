/*
 * Makes the data the fault tests share, runs system tools for them, finds a running tvl's output
 * through /proc and feeds input to tvl from threads. The database and its backup are built once
 * and handed out by reference, so every expected output rests on the same bytes. Failed set-up
 * calls such as lstat or mkfifo throw std::runtime_error, while a tool that fails is recorded as a
 * non-fatal gtest failure and the caller runs on.
 */
#include "faults/FaultSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::string nameOf(Way way)
{
    // These words end up in gtest parameter names, which take only letters, digits and
    // underscores.
    return way == Way::Unnamed ? "Unnamed" : "Named";
}

void PrintTo(Way way, std::ostream* os)
{
    *os << nameOf(way);
}

std::vector<std::string> environmentFor(Way way)
{
    if (way == Way::Named)
        return {"TVL_TEST_NO_TMPFILE=1"};
    return {};
}

const Bytes& database()
{
    // Built at the first call, so tables of cases that use it during static initialization in
    // other source files do not depend on the order of that initialization.
    static const Bytes d = accessLike(300000);
    return d;
}

const Bytes& backup()
{
    static const Bytes b = zlibCompress(database(), 9);
    return b;
}

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string restoredLine(const std::string& name)
{
    // 300000 / 1024 is 292.97, shown as 293.0; both figures are fixed text and must change
    // together with the size in database().
    return "Restored " + name + " (293.0 KiB, 300000 bytes)\n";
}

bool isRoot()
{
    return geteuid() == 0;
}

const passwd& nobody()
{
    const passwd* p = getpwnam("nobody");
    if (!p)
        throw std::runtime_error("there is no user nobody");
    // This refers to getpwnam's own storage, which a later lookup may overwrite, so take the
    // fields at once.
    return *p;
}

struct stat statOf(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path + ": " + std::strerror(errno));
    return st;
}

bool runCommand(const std::vector<std::string>& args, std::string& output)
{
    int out[2];
    // The close-on-exec flag does not pass to the dup2 copies, so the program keeps only its
    // stdout and stderr.
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        execvp(argv[0], argv.data());
        // _exit leaves the test's copied stdio buffers and exit handlers alone; 127 tells the
        // parent that execvp failed.
        _exit(127);
    }
    // While the parent held this end open, the read loop below would never see the end of the
    // output.
    close(out[1]);
    char buffer[4096];
    // Drained before waitpid: a child that fills the pipe would otherwise block while the parent
    // waits for it.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        ADD_FAILURE() << args[0] << " is not installed: scripts/install-deps.sh installs it";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string commandOutput(const std::vector<std::string>& args)
{
    std::string output;
    if (!runCommand(args, output)) {
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        ADD_FAILURE() << line << "failed: " << output;
    }
    return output;
}

std::string newFileOf(pid_t pid, const std::string& folder)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    for (const std::string& fd : listFolder(fds)) {
        char target[4096];
        const ssize_t n = readlink((fds + fd).c_str(), target, sizeof target - 1);
        // A descriptor may close between the listing and the readlink.
        if (n <= 0)
            continue;
        const std::string path(target, static_cast<std::size_t>(n));
        if (path.rfind(folder, 0) == 0 && (path.find(" (deleted)") != std::string::npos ||
                                           path.find("/.tvl-") != std::string::npos))
            return fds + fd;
    }
    return {};
}

bool waitForNewFile(pid_t pid, const std::string& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string file = newFileOf(pid, folder);
        struct stat st;
        // stat follows the /proc link to the open file itself, so it works for a file that has no
        // name; a size above 0 shows that writing has begun.
        if (!file.empty() && stat(file.c_str(), &st) == 0 && st.st_size > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::vector<std::string> strays(const std::string& folder, const std::vector<std::string>& before)
{
    std::vector<std::string> found;
    for (const std::string& name : listFolder(folder))
        if (std::find(before.begin(), before.end(), name) == before.end())
            found.push_back(name);
    return found;
}

FifoWriter::FifoWriter(std::string path, Bytes bytes)
    : m_path(std::move(path)), m_bytes(std::move(bytes))
{
    if (mkfifo(m_path.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed");
    // Open for reading and writing, which does not wait for a reader: the FIFO has its writer
    // before tvl opens it, however late this thread runs.
    m_fd = open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        throw std::runtime_error("cannot open the FIFO");
    m_thread = std::thread([this] {
        for (std::size_t done = 0; done < m_bytes.size() && !m_stop;) {
            pollfd p{m_fd, POLLOUT, 0};
            // The 20 ms limit brings the loop back to m_stop even if nobody reads, which lets the
            // destructor's join end.
            if (poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = write(m_fd, m_bytes.data() + done, m_bytes.size() - done);
            if (n < 0 && errno != EAGAIN)
                break;
            // A write may take only a part: after 4096 of 10000 bytes the next starts at 4096 with
            // 5904 left. EAGAIN adds 0 and polls again.
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        close(m_fd); // the reader sees the end
    });
}

FifoWriter::~FifoWriter()
{
    // Set before the join, or a thread with bytes that nobody reads would loop for ever.
    m_stop = true;
    m_thread.join();
}

std::array<TvlResult, 2> raceOfTwo(const std::vector<std::string>& args, const TvlSetup& setup,
                                   const Bytes (&streams)[2])
{
    std::unique_ptr<TvlProcess> tvl[2];
    for (auto& t : tvl)
        t = std::make_unique<TvlProcess>(args, setup);
    // The pipes take a part at once; the rest follows from threads while both expand.
    std::thread feeders[2];
    for (int i = 0; i < 2; ++i)
        feeders[i] =
            std::thread([&, i] { tvl[i]->Write(streams[i].data(), streams[i].size() - 1); });
    // Both runs must have all but their last byte before either gets it. Each stream needs at
    // least one byte, as size() - 1 would wrap on an empty one.
    for (auto& f : feeders)
        f.join();
    for (int i = 0; i < 2; ++i)
        tvl[i]->Write(streams[i].data() + streams[i].size() - 1, 1);
    tvl[0]->CloseInput();
    tvl[1]->CloseInput();
    return {tvl[0]->Wait(), tvl[1]->Wait()};
}

std::vector<int> endingSignals()
{
    return {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,       SIGFPE,
            SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGSTKFLT,    SIGXCPU,
            SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
}

std::vector<std::string> withoutSanitizerSignalHandlers()
{
    const char* const handlers = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                                 "handle_abort=0:handle_sigtrap=0";
    std::vector<std::string> environment;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        // The handlers go after the options already set, so those stay in force: "a=1" becomes
        // "a=1:handle_segv=0:..."; an unset or empty variable gets no leading colon.
        environment.push_back(std::string(name) + "=" +
                              (value && *value ? std::string(value) + ":" : "") + handlers);
    }
    return environment;
}

// tvl ended from outside while it writes a new file, both ways it makes one: by each signal whose
// default action ends a process, by one that comes while the file system is still making the
// file, and with its folder renamed meanwhile. It dies of the signal it was sent, and nothing is
// left behind, wherever the folder has gone.
#include "faults/FaultSupport.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Incompressible, so that the new file has bytes on disk while most of the backup is still to
// come.
const Bytes& bigDatabase()
{
    static const Bytes d = randomBytes(1 << 20, 7);
    return d;
}

const Bytes& bigBackup()
{
    static const Bytes b = zlibCompress(bigDatabase(), 9);
    return b;
}

// A process that dies of a signal with a core dump would leave a core file in its folder.
void noCoreFiles()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

TvlSetup setupFor(Way way, const std::string& folder)
{
    TvlSetup setup;
    setup.folder = folder;
    setup.environment = environmentFor(way);
    for (const std::string& e : withoutSanitizerSignalHandlers())
        setup.environment.push_back(e);
    return setup;
}

std::string signalName(int signal)
{
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? abbreviation : "RT" + std::to_string(signal - SIGRTMIN);
}

class EveryEndingSignal : public ::testing::TestWithParam<Way>
{
};

// Each signal in the middle of writing: the process dies of it, and the folder holds nothing new.
TEST_P(EveryEndingSignal, LeavesNothingAndDiesOfIt)
{
    noCoreFiles();
    for (int signal : endingSignals()) {
        SCOPED_TRACE(signalName(signal));
        TempDir dir;
        TvlProcess tvl({"restore", "-", "-o", "out", "-q"}, setupFor(GetParam(), dir.path()));
        tvl.Write(bigBackup().data(), bigBackup().size() * 6 / 10);
        ASSERT_TRUE(waitForNewFile(tvl.Pid(), dir.path())) << "no new file being written";
        tvl.Signal(signal);
        const TvlResult r = tvl.Wait();
        EXPECT_EQ(r.signal, signal) << "exit status " << r.status << ": " << r.err;
        EXPECT_EQ(dir.list(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, EveryEndingSignal, ::testing::Values(Way::Unnamed, Way::Named),
                         [](const auto& info) { return nameOf(info.param); });

// --- An open that the file system takes its time over ------------------------------------------

// A case that cannot run here, with the reason.
struct CannotRunHere
{
    std::string why;
};

// Holds the first open by another process of a new file in folder (a hidden name, or a file
// without one) for as long as a slow network or FUSE file system might, until Release(); every
// other open there goes through at once. It uses fanotify's permission events, which only root
// may ask for.
class DelayedOpen
{
public:
    explicit DelayedOpen(const std::string& folder) : m_folder(folder)
    {
        m_fanotify = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (m_fanotify < 0)
            throw CannotRunHere{std::string("no fanotify here (") + std::strerror(errno) + ")"};
        if (fanotify_mark(m_fanotify, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                          folder.c_str()) != 0) {
            close(m_fanotify);
            throw CannotRunHere{std::string("fanotify_mark: ") + std::strerror(errno)};
        }
        m_thread = std::thread([this] { Answer(); });
    }
    ~DelayedOpen()
    {
        Release();
        m_stop = true;
        m_thread.join();
        close(m_fanotify); // and every open still waiting goes through
    }
    DelayedOpen(const DelayedOpen&) = delete;
    DelayedOpen& operator=(const DelayedOpen&) = delete;

    // Waits, a minute at most, until an open is held; returns the process that made it, or 0.
    pid_t WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_held >= 0; });
        return m_held >= 0 ? m_heldBy : 0;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_held >= 0)
            Allow(m_held);
        m_held = -1;
    }

private:
    void Allow(int fd)
    {
        const fanotify_response response{fd, FAN_ALLOW};
        if (write(m_fanotify, &response, sizeof response) != sizeof response)
            ADD_FAILURE() << "cannot answer fanotify: " << std::strerror(errno);
        close(fd);
    }

    void Answer()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        while (!m_stop) {
            pollfd p{m_fanotify, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = read(m_fanotify, buffer, sizeof buffer);
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (event->fd < 0)
                    continue;
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_heldOnce && event->pid != getpid() && IsNewFile(event->fd)) {
                    m_heldOnce = true;
                    m_held = event->fd;
                    m_heldBy = event->pid;
                    m_changed.notify_all();
                    continue;
                }
                Allow(event->fd);
            }
        }
    }

    bool IsNewFile(int fd) const
    {
        char target[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        const std::string path(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        return path.rfind(m_folder, 0) == 0 && (path.find("/.tvl-") != std::string::npos ||
                                                path.find(" (deleted)") != std::string::npos);
    }

    std::string m_folder;
    int m_fanotify = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_heldOnce = false;
    int m_held = -1;
    pid_t m_heldBy = 0;
};

class SignalDuringTheOpen : public ::testing::TestWithParam<Way>
{
};

// The signal comes while the system is still making the new file, which already has its name
// in the folder: the process dies of it once the open is done, and the file goes.
TEST_P(SignalDuringTheOpen, LeavesNothingAndDiesOfIt)
{
    if (!isRoot())
        GTEST_SKIP() << "only root may hold opens with fanotify";
    noCoreFiles();
    for (int signal : endingSignals()) {
        SCOPED_TRACE(signalName(signal));
        TempDir dir;
        try {
            DelayedOpen delayed(dir.path());
            TvlProcess tvl({"restore", "-", "-o", "out", "-q"}, setupFor(GetParam(), dir.path()));
            ASSERT_EQ(delayed.WaitUntilHeld(), tvl.Pid()) << "no open of the new file was held";
            tvl.Signal(signal);
            delayed.Release();
            tvl.CloseInput();
            const TvlResult r = tvl.Wait();
            EXPECT_EQ(r.signal, signal) << "exit status " << r.status << ": " << r.err;
        } catch (const CannotRunHere& e) {
            GTEST_SKIP() << e.why;
        }
        EXPECT_EQ(dir.list(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SignalDuringTheOpen, ::testing::Values(Way::Unnamed, Way::Named),
                         [](const auto& info) { return nameOf(info.param); });

// --- The folder renamed while tvl writes in it ---------------------------------------------------

class FolderRenamed : public ::testing::TestWithParam<Way>
{
};

// However the restore ends, it ends in the folder where the new file is now: a signal and a
// failure leave nothing there, and success names the new file there.
TEST_P(FolderRenamed, TheNewFileGoesWithIt)
{
    noCoreFiles();
    for (const char* ending : {"signal", "failure", "success"}) {
        SCOPED_TRACE(ending);
        TempDir dir;
        mkdir((dir / "work").c_str(), 0755);
        TvlProcess tvl({"restore", "-", "-o", "work/out"}, setupFor(GetParam(), dir.path()));
        const std::size_t part = bigBackup().size() * 6 / 10;
        tvl.Write(bigBackup().data(), part);
        ASSERT_TRUE(waitForNewFile(tvl.Pid(), dir / "work")) << "no new file being written";
        ASSERT_EQ(rename((dir / "work").c_str(), (dir / "moved").c_str()), 0);

        const std::string e = ending;
        if (e == "signal")
            tvl.Signal(SIGTERM);
        else if (e == "success")
            tvl.Write(bigBackup().data() + part, bigBackup().size() - part);
        tvl.CloseInput(); // a failure: the backup ends early
        const TvlResult r = tvl.Wait();

        EXPECT_EQ(dir.list(), std::vector<std::string>{"moved"});
        if (e == "signal") {
            EXPECT_EQ(r.signal, SIGTERM);
            EXPECT_EQ(listFolder(dir / "moved"), std::vector<std::string>{});
        } else if (e == "failure") {
            EXPECT_EQ(r.err, "tvl: -: incomplete backup (unexpected end of file)\n");
            EXPECT_EQ(listFolder(dir / "moved"), std::vector<std::string>{});
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(listFolder(dir / "moved"), std::vector<std::string>{"out"});
            EXPECT_EQ(readFile(dir / "moved/out"), bigDatabase());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, FolderRenamed, ::testing::Values(Way::Unnamed, Way::Named),
                         [](const auto& info) { return nameOf(info.param); });

} // namespace

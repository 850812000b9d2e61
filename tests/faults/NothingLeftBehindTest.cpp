// tvl as someone trying to break it would use it: sources that are pipes, FIFOs and devices,
// destinations that are not files, names taken while it works, other users' files, signals in
// the middle, two commands racing for one name. Whatever happens, what it says must be true, what
// it writes must be whole, and the folder must hold nothing that was not asked for.
//
// Every case runs twice: as tvl runs on a file system that can make a file without a name
// (O_TMPFILE), and as on one that cannot, where the new file has a hidden name until it is done
// (the test switch TVL_TEST_NO_TMPFILE takes that way on this file system).
#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <random>
#include <regex>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// --- What the cases share ----------------------------------------------------------------------

// A database as Access (Jet 4) begins one, not encrypted, so that verify has nothing to warn
// about.
Bytes accessDatabase(std::size_t size, std::uint32_t seed)
{
    Bytes data = databaseLike(size, seed);
    std::copy_n("Standard Jet DB", 15, data.begin() + 4);
    data[0x14] = 1;
    const unsigned char noKey[] = {0xFB, 0x8A, 0xBC, 0x4E};
    std::copy_n(noKey, 4, data.begin() + 0x3E);
    return data;
}

const Bytes& database()
{
    static const Bytes d = accessDatabase(300000, 1);
    return d;
}

const Bytes& backup()
{
    static const Bytes b = zlibCompress(database(), 9);
    return b;
}

const Bytes kOld = {'O', 'L', 'D'};

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A size as tvl prints it: "97.7 KiB, 100000 bytes".
std::string humanSize(std::size_t bytes)
{
    char buffer[64];
    if (bytes < 1024)
        std::snprintf(buffer, sizeof buffer, "%zu bytes", bytes);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f KiB, %zu bytes",
                      static_cast<double>(bytes) / 1024, bytes);
    return buffer;
}

// How the new file is made: without a name (O_TMPFILE), or with a hidden temporary one.
enum class Way
{
    Unnamed,
    Named,
};

std::vector<std::string> environmentFor(Way way)
{
    if (way == Way::Named)
        return {"TVL_TEST_NO_TMPFILE=1"};
    return {};
}

std::string nameOf(Way way)
{
    return way == Way::Unnamed ? "Unnamed" : "Named";
}

void PrintTo(Way way, std::ostream* os)
{
    *os << nameOf(way);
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
    return *p;
}

struct stat statOf(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path + ": " + std::strerror(errno));
    return st;
}

// Something the case keeps running beside tvl (a FIFO's writer, a loop device) until it has been
// checked.
using Beside = std::shared_ptr<void>;

// A case that cannot run here, with the reason.
struct CannotRunHere
{
    std::string why;
};

// Whether thread tid of this process is asleep inside open(). A FIFO's writer sleeps there until
// a reader comes, and from the start of that sleep the kernel counts it as a writer; the other
// waits inside open() (locks, the disk) are uninterruptible, not asleep.
bool asleepInOpen(pid_t tid)
{
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream calls(task + "/syscall");
    long call = -1;
    calls >> call; // "running" while it runs
#ifdef SYS_open
    const bool opening = call == SYS_openat || call == SYS_open;
#else
    const bool opening = call == SYS_openat;
#endif
    std::string stat;
    std::getline(std::ifstream(task + "/stat"), stat);
    const std::size_t name = stat.rfind(')'); // "tid (name) state ..."
    return opening && name != std::string::npos && stat.compare(name, 3, ") S") == 0;
}

// A thread that writes bytes into a FIFO as a producer would: it waits in open() for a reader.
// tvl refuses a FIFO that no process has open for writing rather than wait, so the writer must be
// there before tvl looks: a thread that has only been started may not have run yet on a busy
// machine. The constructor returns once the thread waits in open().
class FifoWriter
{
public:
    FifoWriter(std::string path, Bytes bytes) : m_path(std::move(path)), m_bytes(std::move(bytes))
    {
        if (mkfifo(m_path.c_str(), 0644) != 0)
            throw std::runtime_error("mkfifo failed");
        m_thread = std::thread([this] {
            m_tid = gettid();
            const int fd = open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || m_stop)
                return;
            for (std::size_t done = 0; done < m_bytes.size();) {
                const ssize_t n = write(fd, m_bytes.data() + done, m_bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            close(fd);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_tid == 0 || !asleepInOpen(m_tid)) {
            if (std::chrono::steady_clock::now() > deadline) {
                stop();
                throw std::runtime_error("the FIFO's writer did not reach open() in a minute");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FifoWriter() { stop(); }

private:
    void stop()
    {
        // A writer still waiting for its reader gets one, and stops.
        m_stop = true;
        const int reader = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread.join();
        if (reader >= 0)
            close(reader);
    }

    std::string m_path;
    Bytes m_bytes;
    std::atomic<bool> m_stop{false};
    std::atomic<pid_t> m_tid{0};
    std::thread m_thread;
};

// Runs a command of the system (losetup) and returns its output and whether it succeeded.
bool runCommand(const std::vector<std::string>& args, std::string& output)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A loop device over a file: a block device whose size fstat does not give.
class LoopDevice
{
public:
    explicit LoopDevice(const std::string& file)
    {
        if (!runCommand({"losetup", "--find", "--show", "--read-only", file}, m_device))
            throw CannotRunHere{"no loop device (" + m_device + ")"};
    }
    ~LoopDevice()
    {
        std::string ignored;
        runCommand({"losetup", "--detach", m_device}, ignored);
    }
    const std::string& device() const { return m_device; }

private:
    std::string m_device;
};

// --- Items 1 to 9 of the issue, as tvl now behaves ---------------------------------------------

// Where the input comes from.
enum class Feed
{
    None,
    DatabaseThroughAPipe,
    BackupThroughAPipe,
};

struct Item
{
    const char* name;
    bool rootOnly;
    // Makes what the folder holds before tvl runs; may return what has to keep running.
    std::function<Beside(const TempDir&)> setup;
    std::vector<std::string> args; // run in the folder

    Feed feed;
    int status;
    // What tvl prints on stdout and stderr.
    std::string out;
    std::string err;
    // Files that must hold these bytes afterwards (one written, or one left as it was).
    std::vector<std::pair<std::string, Bytes>> files;
    // The entries that the folder gains; anything else new fails the case.
    std::vector<std::string> created;
    bool asNobody = false;
    // More to look at, or nothing.
    std::function<void(const TempDir&, const TvlResult&)> check = nullptr;
    long long fileSizeLimit = -1; // ulimit -f, in bytes
};

// An expected output that the case's check looks at instead.
const char* const kCheckedBelow = "(checked below)";

void PrintTo(const Item& item, std::ostream* os)
{
    *os << item.name;
}

// The usual folder: a database and its backup.
Beside databaseAndBackup(const TempDir& dir)
{
    writeFile(dir / "db.mdb", database());
    writeFile(dir / "a.Tvl", backup());
    return nullptr;
}

// The usual folder and, at name, what makeIt makes.
std::function<Beside(const TempDir&)> with(const std::string& name,
                                           std::function<void(const std::string&)> makeIt)
{
    return [name, makeIt](const TempDir& dir) {
        databaseAndBackup(dir);
        makeIt(dir / name);
        return Beside();
    };
}

void oldFile(const std::string& path)
{
    writeFile(path, kOld);
}

void fifo(const std::string& path)
{
    if (mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed");
}

void nullDevice(const std::string& path)
{
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        throw std::runtime_error("mknod failed");
}

void socketFile(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind a socket at " + path);
    close(s); // the socket file stays
}

void folder(const std::string& path)
{
    mkdir(path.c_str(), 0755);
}

void danglingLink(const std::string& path)
{
    if (symlink("nowhere.mdb", path.c_str()) != 0)
        throw std::runtime_error("symlink failed");
}

// The new file is still what the name had before: the same kind of node.
std::function<void(const TempDir&, const TvlResult&)> stillA(const std::string& name, mode_t kind)
{
    return [name, kind](const TempDir& dir, const TvlResult&) {
        EXPECT_EQ(statOf(dir / name).st_mode & S_IFMT, kind) << name;
    };
}

// The names the system would give the backups of this second and the next few: another backup
// made in the same second already has the name that tvl is about to take.
void backupsOfThisSecond(const TempDir& dir)
{
    mkdir((dir / "BKP Tavrel").c_str(), 0755);
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 10; ++t) {
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d - %H%M%S", std::localtime(&t));
        writeFile(dir / "BKP Tavrel/" + stamp + ".Tvl", kOld);
    }
}

const std::vector<Item> kItems = {
    // 1. A source is read to its end.
    {"1_BackupOfAPipeAsDevStdin",
     false,
     nullptr,
     {"backup", "/dev/stdin", "-o", "b.Tvl"},
     Feed::DatabaseThroughAPipe,
     0,
     "Backed up /dev/stdin to b.Tvl (" + humanSize(backup().size()) + ")\n",
     "",
     {{"b.Tvl", backup()}},
     {"b.Tvl"}},
    {"1_BackupOfStandardInput",
     false,
     nullptr,
     {"backup", "-", "-o", "b.Tvl"},
     Feed::DatabaseThroughAPipe,
     0,
     "Backed up - to b.Tvl (" + humanSize(backup().size()) + ")\n",
     "",
     {{"b.Tvl", backup()}},
     {"b.Tvl"}},
    {"1_BackupOfStandardInputGoesToTheBackupFolderHere",
     false,
     nullptr,
     {"backup", "-", "-q"},
     Feed::DatabaseThroughAPipe,
     0,
     "",
     "",
     {},
     {"BKP Tavrel"},
     false,
     [](const TempDir& dir, const TvlResult&) {
         const auto made = listFolder(dir / "BKP Tavrel");
         ASSERT_EQ(made.size(), 1u);
         EXPECT_EQ(readFile(dir / "BKP Tavrel/" + made[0]), backup());
     }},
    {"1_BackupOfAFifo",
     false,
     [](const TempDir& dir) { return std::make_shared<FifoWriter>(dir / "db.fifo", database()); },
     {"backup", "db.fifo", "-o", "b.Tvl", "-q"},
     Feed::None,
     0,
     "",
     "",
     {{"b.Tvl", backup()}},
     {"b.Tvl", "db.fifo"}},
    {"1_BackupOfABlockDevice",
     true,
     [](const TempDir& dir) {
         // A loop device's size is whole 512-byte sectors.
         Bytes sectors = database();
         sectors.resize(sectors.size() / 512 * 512);
         writeFile(dir / "disk.img", sectors);
         auto loop = std::make_shared<LoopDevice>(dir / "disk.img");
         if (symlink(loop->device().c_str(), (dir / "disk").c_str()) != 0)
             throw std::runtime_error("symlink failed");
         return loop;
     },
     {"backup", "disk", "-o", "b.Tvl", "-q"},
     Feed::None,
     0,
     "",
     "",
     {},
     {"b.Tvl", "disk", "disk.img"},
     false,
     [](const TempDir& dir, const TvlResult&) {
         EXPECT_EQ(zlibUncompress(readFile(dir / "b.Tvl")), readFile(dir / "disk.img"));
     }},
    {"1_RestoreOfStandardInput",
     false,
     nullptr,
     {"restore", "-", "-o", "r.mdb"},
     Feed::BackupThroughAPipe,
     0,
     "Restored r.mdb (" + humanSize(database().size()) + ")\n",
     "",
     {{"r.mdb", database()}},
     {"r.mdb"}},
    {"1_RestoreOfStandardInputNeedsAName",
     false,
     nullptr,
     {"restore", "-"},
     Feed::BackupThroughAPipe,
     2,
     "",
     "tvl: restore: wrong usage, see tvl restore --help (restoring standard input needs -o "
     "DATABASE (or -o -))\n",
     {},
     {}},
    {"1_RestoreToStandardOutput",
     false,
     databaseAndBackup,
     {"restore", "a.Tvl", "-o", "-"},
     Feed::None,
     0,
     text(database()),
     "",
     {},
     {}},
    {"1_BackupToStandardOutput",
     false,
     databaseAndBackup,
     {"backup", "db.mdb", "-o", "-"},
     Feed::None,
     0,
     text(backup()),
     "",
     {},
     {}},
    {"1_VerifyOfStandardInput",
     false,
     nullptr,
     {"verify", "-"},
     Feed::BackupThroughAPipe,
     0,
     "-: OK, database of " + humanSize(database().size()) + " (Jet 4)\n",
     "",
     {},
     {}},

    // 2. Without --force a name that is taken stays as it was, even one taken meanwhile (the
    // races are below).
    {"2_RestoreOntoATakenName",
     false,
     with("r.mdb", oldFile),
     {"restore", "a.Tvl", "-o", "r.mdb"},
     Feed::None,
     1,
     "",
     "tvl: r.mdb: already exists (use --force to replace it)\n",
     {{"r.mdb", kOld}},
     {}},
    {"2_DefaultNamedBackupInASecondThatHasOne",
     false,
     [](const TempDir& dir) {
         databaseAndBackup(dir);
         backupsOfThisSecond(dir);
         return Beside();
     },
     {"backup", "db.mdb", "-q"},
     Feed::None,
     1,
     "",
     kCheckedBelow,
     {},
     {},
     false,
     [](const TempDir& dir, const TvlResult& r) {
         EXPECT_TRUE(std::regex_match(
             r.err, std::regex("tvl: BKP Tavrel/\\d{8} - \\d{6}\\.Tvl: already exists \\(use "
                               "--force to replace it\\)\n")))
             << r.err;
         for (const auto& name : listFolder(dir / "BKP Tavrel"))
             EXPECT_EQ(readFile(dir / "BKP Tavrel/" + name), kOld) << name;
     }},

    // 3. The printed size is what was written (and see PrintedSize below).
    {"3_RestoreSaysHowMuchItWrote",
     false,
     databaseAndBackup,
     {"restore", "a.Tvl", "-o", "r.mdb"},
     Feed::None,
     0,
     "Restored r.mdb (" + humanSize(database().size()) + ")\n",
     "",
     {{"r.mdb", database()}},
     {"r.mdb"}},

    // 4. A write past the file-size limit is an error, not a death by SIGXFSZ (and see
    // Interrupted below).
    {"4_RestorePastTheFileSizeLimit",
     false,
     databaseAndBackup,
     {"restore", "a.Tvl", "-o", "r.mdb"},
     Feed::None,
     1,
     "",
     "tvl: r.mdb: cannot write (File too large)\n",
     {},
     {},
     false,
     nullptr,
     100000},
    {"4_BackupPastTheFileSizeLimit",
     false,
     [](const TempDir& dir) {
         writeFile(dir / "db.mdb", randomBytes(300000));
         return Beside();
     },
     {"backup", "db.mdb", "-o", "b.Tvl"},
     Feed::None,
     1,
     "",
     "tvl: b.Tvl: cannot write (File too large)\n",
     {},
     {},
     false,
     nullptr,
     100000},

    // 5. What is not a regular file is never replaced, not even with --force.
    {"5_ForceOntoADevice",
     true,
     with("null", nullDevice),
     {"restore", "a.Tvl", "-o", "null", "--force"},
     Feed::None,
     1,
     "",
     "tvl: null: cannot create (Not a regular file)\n",
     {},
     {},
     false,
     stillA("null", S_IFCHR)},
    {"5_ForceOntoAFifo",
     false,
     with("f", fifo),
     {"backup", "db.mdb", "-o", "f", "--force"},
     Feed::None,
     1,
     "",
     "tvl: f: cannot create (Not a regular file)\n",
     {},
     {},
     false,
     stillA("f", S_IFIFO)},
    {"5_OntoAFifoWithoutForce",
     false,
     with("f", fifo),
     {"restore", "a.Tvl", "-o", "f"},
     Feed::None,
     1,
     "",
     "tvl: f: cannot create (Not a regular file)\n",
     {},
     {},
     false,
     stillA("f", S_IFIFO)},
    {"5_ForceOntoASocket",
     false,
     with("s", socketFile),
     {"restore", "a.Tvl", "-o", "s", "--force"},
     Feed::None,
     1,
     "",
     "tvl: s: cannot create (Not a regular file)\n",
     {},
     {},
     false,
     stillA("s", S_IFSOCK)},
    {"5_ForceOntoAFolder",
     false,
     with("d", folder),
     {"restore", "a.Tvl", "-o", "d", "--force"},
     Feed::None,
     1,
     "",
     "tvl: d: cannot create (Is a directory)\n",
     {},
     {},
     false,
     stillA("d", S_IFDIR)},

    // 6. A replaced file keeps its owner, group and mode; set-group-ID only with its owner.
    {"6_RootReplacingAnotherUsersFile",
     true,
     with("r.mdb",
          [](const std::string& path) {
              writeFile(path, kOld);
              if (chown(path.c_str(), nobody().pw_uid, nobody().pw_gid) != 0 ||
                  chmod(path.c_str(), 02640) != 0)
                  throw std::runtime_error("cannot give the file to nobody");
          }),
     {"restore", "a.Tvl", "-o", "r.mdb", "--force", "-q"},
     Feed::None,
     0,
     "",
     "",
     {{"r.mdb", database()}},
     {},
     false,
     [](const TempDir& dir, const TvlResult&) {
         const struct stat st = statOf(dir / "r.mdb");
         EXPECT_EQ(st.st_uid, nobody().pw_uid);
         EXPECT_EQ(st.st_gid, nobody().pw_gid);
         EXPECT_EQ(st.st_mode & 07777, 02640u);
     }},
    {"6_UserReplacingRootsSetGroupIDFile",
     true,
     [](const TempDir& dir) {
         databaseAndBackup(dir);
         chmod(dir.path().c_str(), 0777); // nobody may make files here
         chmod((dir / "a.Tvl").c_str(), 0644);
         writeFile(dir / "r.mdb", kOld);
         chmod((dir / "r.mdb").c_str(), 02666);
         return Beside();
     },
     {"restore", "a.Tvl", "-o", "r.mdb", "--force", "-q"},
     Feed::None,
     0,
     "",
     "",
     {{"r.mdb", database()}},
     {},
     true,
     [](const TempDir& dir, const TvlResult&) {
         const struct stat st = statOf(dir / "r.mdb");
         EXPECT_EQ(st.st_uid, nobody().pw_uid); // only root may give a file away
         EXPECT_EQ(st.st_mode & 07777, 0666u);
     }},

    // 7. A dangling symbolic link is a name that is taken.
    {"7_DanglingLinkWithoutForce",
     false,
     with("r.mdb", danglingLink),
     {"restore", "a.Tvl", "-o", "r.mdb"},
     Feed::None,
     1,
     "",
     "tvl: r.mdb: already exists (use --force to replace it)\n",
     {},
     {},
     false,
     stillA("r.mdb", S_IFLNK)},
    {"7_DanglingLinkWithForce",
     false,
     with("r.mdb", danglingLink),
     {"restore", "a.Tvl", "-o", "r.mdb", "--force", "-q"},
     Feed::None,
     0,
     "",
     "",
     {{"r.mdb", database()}},
     {},
     false,
     stillA("r.mdb", S_IFREG)},

    // 8. A FIFO that nobody writes to is refused at once, not waited on for ever.
    {"8_RestoreOfAFifoWithoutWriter",
     false,
     with("x.Tvl", fifo),
     {"restore", "x.Tvl", "-o", "r.mdb"},
     Feed::None,
     1,
     "",
     "tvl: x.Tvl: cannot open (No process is writing to it)\n",
     {},
     {}},
    {"8_VerifyOfAFifoWithoutWriter",
     false,
     with("x.Tvl", fifo),
     {"verify", "x.Tvl"},
     Feed::None,
     1,
     "",
     "tvl: x.Tvl: cannot open (No process is writing to it)\n",
     {},
     {}},

    // 9. A missing database makes no folder; a file is not its own destination.
    {"9_BackupOfAMissingDatabase",
     false,
     nullptr,
     {"backup", "missing.mdb"},
     Feed::None,
     1,
     "",
     "tvl: missing.mdb: cannot open (No such file or directory)\n",
     {},
     {}},
    {"9_RestoreOntoItself",
     false,
     databaseAndBackup,
     {"restore", "a.Tvl", "-o", "a.Tvl", "--force"},
     Feed::None,
     1,
     "",
     "tvl: a.Tvl: cannot create (It is the file being read)\n",
     {{"a.Tvl", backup()}},
     {}},
    {"9_BackupOntoItselfThroughALink",
     false,
     with("link.mdb",
          [](const std::string& path) {
              if (symlink("db.mdb", path.c_str()) != 0)
                  throw std::runtime_error("symlink failed");
          }),
     {"backup", "db.mdb", "-o", "link.mdb", "--force"},
     Feed::None,
     1,
     "",
     "tvl: link.mdb: cannot create (It is the file being read)\n",
     {{"db.mdb", database()}},
     {}},
};

class Items : public ::testing::TestWithParam<std::tuple<Item, Way>>
{
};

TEST_P(Items, BehaveAsBuilt)
{
    const Item& item = std::get<0>(GetParam());
    const Way way = std::get<1>(GetParam());
    if (item.rootOnly && !isRoot())
        GTEST_SKIP() << "only root may make device nodes and give files to other users";
    TempDir dir;
    Beside beside;
    try {
        if (item.setup)
            beside = item.setup(dir);
    } catch (const CannotRunHere& e) {
        GTEST_SKIP() << e.why;
    }
    const std::vector<std::string> before = dir.list();

    TvlSetup setup;
    setup.folder = dir.path();
    setup.environment = environmentFor(way);
    setup.asNobody = item.asNobody;
    if (item.feed != Feed::None) {
        setup.inputIsPipe = true;
        setup.input = text(item.feed == Feed::DatabaseThroughAPipe ? database() : backup());
    }
    setup.fileSizeLimit = item.fileSizeLimit;
    const TvlResult r = runTvl(item.args, setup);

    EXPECT_EQ(r.signal, 0) << "killed by a signal";
    EXPECT_EQ(r.status, item.status) << r.err;
    if (item.out != kCheckedBelow) {
        EXPECT_EQ(r.out, item.out);
    }
    if (item.err != kCheckedBelow) {
        EXPECT_EQ(r.err, item.err);
    }
    for (const auto& [name, bytes] : item.files)
        EXPECT_EQ(readFile(dir / name), bytes) << name;
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), item.created.begin(), item.created.end());
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(dir.list(), expected) << "the folder holds something new";
    if (item.check)
        item.check(dir, r);
}

INSTANTIATE_TEST_SUITE_P(Issue, Items,
                         ::testing::Combine(::testing::ValuesIn(kItems),
                                            ::testing::Values(Way::Unnamed, Way::Named)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    nameOf(std::get<1>(info.param));
                         });

// --- Signals in the middle ---------------------------------------------------------------------

// The new file that the process pid is writing in folder: its descriptor's path under /proc, or
// empty while it has none. A file without a name shows as "<folder>#<number> (deleted)", a named
// one under its hidden name.
std::string newFileOf(pid_t pid, const std::string& folder)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    for (const std::string& fd : listFolder(fds)) {
        char target[4096];
        const ssize_t n = readlink((fds + fd).c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const std::string path(target, static_cast<std::size_t>(n));
        if (path.rfind(folder, 0) == 0 && (path.find(" (deleted)") != std::string::npos ||
                                           path.find("/.tvl-") != std::string::npos))
            return fds + fd;
    }
    return {};
}

struct Interruption
{
    const char* direction; // "restore" or "backup"
    Way way;
    int signal;
};

void PrintTo(const Interruption& c, std::ostream* os)
{
    *os << c.direction << " " << nameOf(c.way) << " " << strsignal(c.signal);
}

class Interrupted : public ::testing::TestWithParam<Interruption>
{
};

// Killed at random points of its work, half the time over an old file of the same name: the
// process dies of the signal it was sent, the old file is as it was, and nothing is left in the
// folder; only SIGKILL, which cannot be caught, leaves the named way's temporary file.
TEST_P(Interrupted, LeavesNothingAndDiesOfTheSignal)
{
    const Interruption& c = GetParam();
    const bool restore = std::string(c.direction) == "restore";
    const Bytes data = randomBytes(4 << 20, 3);
    const Bytes stream = zlibCompress(data, 9);
    const Bytes& input = restore ? stream : data;
    std::mt19937 random(static_cast<unsigned>(c.signal) * 7919u + (restore ? 1u : 2u));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        const bool overOld = round % 2 == 1;
        if (overOld)
            writeFile(dir / "out", kOld);
        const std::vector<std::string> before = dir.list();

        TvlSetup setup;
        setup.folder = dir.path();
        setup.environment = environmentFor(c.way);
        std::vector<std::string> args{c.direction, "-", "-o", "out", "-q"};
        if (overOld)
            args.push_back("--force");
        TvlProcess tvl(args, setup);
        // A random part of the input, at least a tenth, then wait until part of the new file has
        // been written.
        const std::size_t part = input.size() / 10 + random() % (input.size() * 8 / 10);
        tvl.Write(input.data(), part);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const std::string file = newFileOf(tvl.Pid(), dir.path());
            struct stat st;
            if (!file.empty() && stat(file.c_str(), &st) == 0 && st.st_size > 0)
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no new file being written";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }

        tvl.Signal(c.signal);
        const TvlResult r = tvl.Wait();
        EXPECT_EQ(r.signal, c.signal) << "exit status " << r.status << ": " << r.err;

        if (overOld) {
            EXPECT_EQ(readFile(dir / "out"), kOld);
        }
        std::vector<std::string> strays;
        for (const std::string& name : dir.list())
            if (std::find(before.begin(), before.end(), name) == before.end())
                strays.push_back(name);
        if (c.signal == SIGKILL && c.way == Way::Named) {
            ASSERT_LE(strays.size(), 1u);
            for (const std::string& name : strays)
                EXPECT_EQ(name.rfind(".tvl-", 0), 0u) << name;
        } else {
            EXPECT_EQ(strays, std::vector<std::string>{});
        }
    }
}

std::vector<Interruption> interruptions()
{
    std::vector<Interruption> all;
    for (const char* direction : {"restore", "backup"})
        for (Way way : {Way::Unnamed, Way::Named})
            for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL})
                all.push_back({direction, way, signal});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(interruptions()),
                         [](const auto& info) {
                             std::string name = std::string(info.param.direction) + "_" +
                                                nameOf(info.param.way) + "_" +
                                                sigabbrev_np(info.param.signal);
                             return name;
                         });

// --- Two commands racing for one name ----------------------------------------------------------

class Race : public ::testing::TestWithParam<Way>
{
};

// Two restores of different backups into one new name, their input ending at the same moment so
// that both claim the name together: exactly one wins and says so, the other fails with "already
// exists", and the name holds the winner's database, whole.
TEST_P(Race, ForOneNameExactlyOneWins)
{
    const Bytes databases[2] = {accessDatabase(60000, 11), accessDatabase(60000, 12)};
    const Bytes streams[2] = {zlibCompress(databases[0], 9), zlibCompress(databases[1], 9)};
    int wins[2] = {0, 0};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        TvlSetup setup;
        setup.folder = dir.path();
        setup.environment = environmentFor(GetParam());
        std::unique_ptr<TvlProcess> tvl[2];
        for (int i = 0; i < 2; ++i)
            tvl[i] = std::make_unique<TvlProcess>(
                std::vector<std::string>{"restore", "-", "-o", "r.mdb"}, setup);
        // The pipes take a part at once; the rest follows from threads while both expand.
        std::thread feeders[2];
        for (int i = 0; i < 2; ++i)
            feeders[i] =
                std::thread([&, i] { tvl[i]->Write(streams[i].data(), streams[i].size() - 1); });
        for (auto& f : feeders)
            f.join();
        for (int i = 0; i < 2; ++i)
            tvl[i]->Write(streams[i].data() + streams[i].size() - 1, 1);
        tvl[0]->CloseInput();
        tvl[1]->CloseInput();
        const TvlResult r[2] = {tvl[0]->Wait(), tvl[1]->Wait()};

        ASSERT_EQ(r[0].status + r[1].status, 1) << r[0].err << r[1].err;
        const int winner = r[0].status == 0 ? 0 : 1;
        ++wins[winner];
        EXPECT_EQ(r[winner].out, "Restored r.mdb (58.6 KiB, 60000 bytes)\n");
        EXPECT_EQ(r[1 - winner].err, "tvl: r.mdb: already exists (use --force to replace it)\n");
        EXPECT_EQ(readFile(dir / "r.mdb"), databases[winner]);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"r.mdb"});
    }
    std::cout << "[ NOTE     ] wins: " << wins[0] << " and " << wins[1] << "\n";
}

INSTANTIATE_TEST_SUITE_P(Ways, Race, ::testing::Values(Way::Unnamed, Way::Named),
                         [](const auto& info) { return nameOf(info.param); });

// --- The printed size, with the new file in another program's hands ----------------------------

// Another program opens and locks the new file the moment it takes its name: tvl must neither
// need it again nor say that it failed.
TEST(PrintedSize, IsWhatWasWrittenWhileAnotherProgramHoldsTheNewFile)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        writeFile(dir / "a.Tvl", backup());
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
        std::atomic<bool> held{false}, stop{false};
        std::thread holder([&] {
            int fd = -1;
            while (!stop) {
                pollfd p{watch, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0 || fd >= 0)
                    continue;
                char events[4096];
                while (read(watch, events, sizeof events) > 0) {
                }
                fd = open((dir / "r.mdb").c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0)
                    held = flock(fd, LOCK_EX) == 0; // once tvl has let it go, if it holds it
            }
            if (fd >= 0)
                close(fd); // held until tvl has ended
        });
        const TvlResult r = runTvl(dir.path(), {"restore", "a.Tvl", "-o", "r.mdb"});
        // On a busy machine the holder may only get there after tvl has ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!held && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop = true;
        holder.join();
        close(watch);

        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Restored r.mdb (" + humanSize(database().size()) + ")\n");
        EXPECT_TRUE(held.load());
        EXPECT_EQ(readFile(dir / "r.mdb"), database());
    }
}

} // namespace

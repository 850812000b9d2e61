// tvl as someone trying to break it would use it: sources that are pipes, FIFOs and devices,
// destinations that are not files, names taken while it works, other users' files, signals in
// the middle, two commands racing for one name. Whatever happens, what it says must be true, what
// it writes must be whole, and the folder must hold nothing that was not asked for.
//
// Every case runs twice: as tvl runs on a file system that can make a file without a name
// (O_TMPFILE), and as on one that cannot, where the new file has a hidden name until it is done
// (the test switch TVL_TEST_NO_TMPFILE takes that way on this file system).
#include "faults/FaultSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <random>
#include <regex>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// --- What the cases share ----------------------------------------------------------------------

const Bytes kOld = {'O', 'L', 'D'};

// Something the case keeps running beside tvl (a FIFO's writer, a loop device) until it has been
// checked.
using Beside = std::shared_ptr<void>;

// A case that cannot run here, with the reason.
struct CannotRunHere
{
    std::string why;
};

// A loop device over a file: a block device whose size fstat does not give.
class LoopDevice
{
public:
    explicit LoopDevice(const std::string& file)
    {
        if (!runCommand({"losetup", "--find", "--show", "--read-only", file}, m_device))
            throw CannotRunHere{"no loop device (" + m_device + ")"};
        while (!m_device.empty() && m_device.back() == '\n')
            m_device.pop_back();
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

// --- Hostile sources and destinations: each case, what tvl says and what the folder holds ------

// Where the input comes from.
enum class Feed
{
    None,
    DatabaseThroughAPipe,
    BackupThroughAPipe,
};

// One case: the command, the folder it runs in, and what must come of it. By default tvl
// succeeds silently, is fed nothing, and the folder gains nothing; each setter says otherwise.
struct Item
{
    Item(const char* name, std::vector<std::string> args) : name(name), args(std::move(args)) {}

    // Only root may make device nodes and give files to other users.
    Item& rootOnly()
    {
        needsRoot = true;
        return *this;
    }
    // tvl runs as the user nobody.
    Item& asNobody()
    {
        nobody = true;
        return *this;
    }
    Item& given(std::function<Beside(const TempDir&)> folder)
    {
        setup = std::move(folder);
        return *this;
    }
    Item& fed(Feed input)
    {
        feed = input;
        return *this;
    }
    Item& printing(std::string text)
    {
        out = std::move(text);
        return *this;
    }
    Item& failing(int exitStatus, std::string text)
    {
        status = exitStatus;
        err = std::move(text);
        return *this;
    }
    Item& holding(std::vector<std::pair<std::string, Bytes>> contents)
    {
        files = std::move(contents);
        return *this;
    }
    Item& creating(std::vector<std::string> entries)
    {
        created = std::move(entries);
        return *this;
    }
    Item& checkedBy(std::function<void(const TempDir&, const TvlResult&)> more)
    {
        check = std::move(more);
        return *this;
    }
    Item& withFileSizeLimit(long long bytes)
    {
        fileSizeLimit = bytes;
        return *this;
    }

    const char* name;
    std::vector<std::string> args; // run in the folder
    bool needsRoot = false;
    bool nobody = false;
    // Makes what the folder holds before tvl runs; may return what has to keep running.
    std::function<Beside(const TempDir&)> setup;
    Feed feed = Feed::None;
    int status = 0;
    // What tvl prints on stdout and stderr.
    std::string out;
    std::string err;
    // Files that must hold these bytes afterwards (one written, or one left as it was).
    std::vector<std::pair<std::string, Bytes>> files;
    // The entries that the folder gains; anything else new fails the case.
    std::vector<std::string> created;
    // More to look at, or nothing.
    std::function<void(const TempDir&, const TvlResult&)> check;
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
    Item("1_BackupOfAPipeAsDevStdin", {"backup", "/dev/stdin", "-o", "b.Tvl"})
        .fed(Feed::DatabaseThroughAPipe)
        .printing("Backed up /dev/stdin to b.Tvl (75.5 KiB, 77294 bytes)\n")
        .holding({{"b.Tvl", backup()}})
        .creating({"b.Tvl"}),
    Item("1_BackupOfStandardInput", {"backup", "-", "-o", "b.Tvl"})
        .fed(Feed::DatabaseThroughAPipe)
        .printing("Backed up - to b.Tvl (75.5 KiB, 77294 bytes)\n")
        .holding({{"b.Tvl", backup()}})
        .creating({"b.Tvl"}),
    Item("1_BackupOfStandardInputGoesToTheBackupFolderHere", {"backup", "-", "-q"})
        .fed(Feed::DatabaseThroughAPipe)
        .creating({"BKP Tavrel"})
        .checkedBy([](const TempDir& dir, const TvlResult&) {
            const auto made = listFolder(dir / "BKP Tavrel");
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(readFile(dir / "BKP Tavrel/" + made[0]), backup());
        }),
    Item("1_BackupOfAFifo", {"backup", "db.fifo", "-o", "b.Tvl", "-q"})
        .given([](const TempDir& dir) {
            return std::make_shared<FifoWriter>(dir / "db.fifo", database());
        })
        .holding({{"b.Tvl", backup()}})
        .creating({"b.Tvl", "db.fifo"}),
    Item("1_BackupOfABlockDevice", {"backup", "disk", "-o", "b.Tvl", "-q"})
        .rootOnly()
        .given([](const TempDir& dir) {
            // A loop device's size is whole 512-byte sectors.
            Bytes sectors = database();
            sectors.resize(sectors.size() / 512 * 512);
            writeFile(dir / "disk.img", sectors);
            auto loop = std::make_shared<LoopDevice>(dir / "disk.img");
            if (symlink(loop->device().c_str(), (dir / "disk").c_str()) != 0)
                throw std::runtime_error("symlink failed");
            return loop;
        })
        .creating({"b.Tvl", "disk", "disk.img"})
        .checkedBy([](const TempDir& dir, const TvlResult&) {
            EXPECT_EQ(zlibUncompress(readFile(dir / "b.Tvl")), readFile(dir / "disk.img"));
        }),
    Item("1_RestoreOfStandardInput", {"restore", "-", "-o", "r.mdb"})
        .fed(Feed::BackupThroughAPipe)
        .printing("Restored r.mdb (293.0 KiB, 300000 bytes)\n")
        .holding({{"r.mdb", database()}})
        .creating({"r.mdb"}),
    Item("1_RestoreOfStandardInputNeedsAName", {"restore", "-"})
        .fed(Feed::BackupThroughAPipe)
        .failing(
            2,
            "tvl: restore: wrong usage, see tvl restore --help (restoring standard input needs -o "
            "DATABASE (or -o -))\n"),
    Item("1_RestoreToStandardOutput", {"restore", "a.Tvl", "-o", "-"})
        .given(databaseAndBackup)
        .printing(text(database())),
    Item("1_BackupToStandardOutput", {"backup", "db.mdb", "-o", "-"})
        .given(databaseAndBackup)
        .printing(text(backup())),
    Item("1_VerifyOfStandardInput", {"verify", "-"})
        .fed(Feed::BackupThroughAPipe)
        .printing("-: OK, database of 293.0 KiB, 300000 bytes (Jet 4)\n"),
    // 2. Without --force a name that is taken stays as it was, even one taken meanwhile (the
    // races are below).
    Item("2_RestoreOntoATakenName", {"restore", "a.Tvl", "-o", "r.mdb"})
        .given(with("r.mdb", oldFile))
        .failing(1, "tvl: r.mdb: already exists (use --force to replace it)\n")
        .holding({{"r.mdb", kOld}}),
    Item("2_DefaultNamedBackupInASecondThatHasOne", {"backup", "db.mdb", "-q"})
        .given([](const TempDir& dir) {
            databaseAndBackup(dir);
            backupsOfThisSecond(dir);
            return Beside();
        })
        .failing(1, kCheckedBelow)
        .checkedBy([](const TempDir& dir, const TvlResult& r) {
            EXPECT_TRUE(std::regex_match(
                r.err, std::regex("tvl: BKP Tavrel/\\d{8} - \\d{6}\\.Tvl: already exists \\(use "
                                  "--force to replace it\\)\n")))
                << r.err;
            for (const auto& name : listFolder(dir / "BKP Tavrel"))
                EXPECT_EQ(readFile(dir / "BKP Tavrel/" + name), kOld) << name;
        }),
    // 3. The printed size is what was written (and see PrintedSize below).
    Item("3_RestoreSaysHowMuchItWrote", {"restore", "a.Tvl", "-o", "r.mdb"})
        .given(databaseAndBackup)
        .printing("Restored r.mdb (293.0 KiB, 300000 bytes)\n")
        .holding({{"r.mdb", database()}})
        .creating({"r.mdb"}),
    // 4. A write past the file-size limit is an error, not a death by SIGXFSZ (and see
    // Interrupted below).
    Item("4_RestorePastTheFileSizeLimit", {"restore", "a.Tvl", "-o", "r.mdb"})
        .given(databaseAndBackup)
        .failing(1, "tvl: r.mdb: cannot write (File too large)\n")
        .withFileSizeLimit(100000),
    Item("4_BackupPastTheFileSizeLimit", {"backup", "db.mdb", "-o", "b.Tvl"})
        .given([](const TempDir& dir) {
            writeFile(dir / "db.mdb", randomBytes(300000));
            return Beside();
        })
        .failing(1, "tvl: b.Tvl: cannot write (File too large)\n")
        .withFileSizeLimit(100000),
    // 5. What is not a regular file is never replaced, not even with --force.
    Item("5_ForceOntoADevice", {"restore", "a.Tvl", "-o", "null", "--force"})
        .rootOnly()
        .given(with("null", nullDevice))
        .failing(1, "tvl: null: cannot create (Not a regular file)\n")
        .checkedBy(stillA("null", S_IFCHR)),
    Item("5_ForceOntoAFifo", {"backup", "db.mdb", "-o", "f", "--force"})
        .given(with("f", fifo))
        .failing(1, "tvl: f: cannot create (Not a regular file)\n")
        .checkedBy(stillA("f", S_IFIFO)),
    Item("5_OntoAFifoWithoutForce", {"restore", "a.Tvl", "-o", "f"})
        .given(with("f", fifo))
        .failing(1, "tvl: f: cannot create (Not a regular file)\n")
        .checkedBy(stillA("f", S_IFIFO)),
    Item("5_ForceOntoASocket", {"restore", "a.Tvl", "-o", "s", "--force"})
        .given(with("s", socketFile))
        .failing(1, "tvl: s: cannot create (Not a regular file)\n")
        .checkedBy(stillA("s", S_IFSOCK)),
    Item("5_ForceOntoAFolder", {"restore", "a.Tvl", "-o", "d", "--force"})
        .given(with("d", folder))
        .failing(1, "tvl: d: cannot create (Is a directory)\n")
        .checkedBy(stillA("d", S_IFDIR)),
    // 6. A replaced file keeps its owner, group and mode; set-group-ID only with its owner.
    Item("6_RootReplacingAnotherUsersFile", {"restore", "a.Tvl", "-o", "r.mdb", "--force", "-q"})
        .rootOnly()
        .given(with("r.mdb",
                    [](const std::string& path) {
                        writeFile(path, kOld);
                        if (chown(path.c_str(), nobody().pw_uid, nobody().pw_gid) != 0 ||
                            chmod(path.c_str(), 02640) != 0)
                            throw std::runtime_error("cannot give the file to nobody");
                    }))
        .holding({{"r.mdb", database()}})
        .checkedBy([](const TempDir& dir, const TvlResult&) {
            const struct stat st = statOf(dir / "r.mdb");
            EXPECT_EQ(st.st_uid, nobody().pw_uid);
            EXPECT_EQ(st.st_gid, nobody().pw_gid);
            EXPECT_EQ(st.st_mode & 07777, 02640u);
        }),
    Item("6_UserReplacingRootsSetGroupIDFile", {"restore", "a.Tvl", "-o", "r.mdb", "--force", "-q"})
        .rootOnly()
        .asNobody()
        .given([](const TempDir& dir) {
            databaseAndBackup(dir);
            chmod(dir.path().c_str(), 0777); // nobody may make files here
            chmod((dir / "a.Tvl").c_str(), 0644);
            writeFile(dir / "r.mdb", kOld);
            chmod((dir / "r.mdb").c_str(), 02666);
            return Beside();
        })
        .holding({{"r.mdb", database()}})
        .checkedBy([](const TempDir& dir, const TvlResult&) {
            const struct stat st = statOf(dir / "r.mdb");
            EXPECT_EQ(st.st_uid, nobody().pw_uid); // only root may give a file away
            EXPECT_EQ(st.st_mode & 07777, 0666u);
        }),
    // 7. A dangling symbolic link is a name that is taken.
    Item("7_DanglingLinkWithoutForce", {"restore", "a.Tvl", "-o", "r.mdb"})
        .given(with("r.mdb", danglingLink))
        .failing(1, "tvl: r.mdb: already exists (use --force to replace it)\n")
        .checkedBy(stillA("r.mdb", S_IFLNK)),
    Item("7_DanglingLinkWithForce", {"restore", "a.Tvl", "-o", "r.mdb", "--force", "-q"})
        .given(with("r.mdb", danglingLink))
        .holding({{"r.mdb", database()}})
        .checkedBy(stillA("r.mdb", S_IFREG)),
    // 8. A FIFO that nobody writes to is refused at once, not waited on for ever.
    Item("8_RestoreOfAFifoWithoutWriter", {"restore", "x.Tvl", "-o", "r.mdb"})
        .given(with("x.Tvl", fifo))
        .failing(1, "tvl: x.Tvl: cannot open (No process is writing to it)\n"),
    Item("8_VerifyOfAFifoWithoutWriter", {"verify", "x.Tvl"})
        .given(with("x.Tvl", fifo))
        .failing(1, "tvl: x.Tvl: cannot open (No process is writing to it)\n"),
    // 9. A missing database makes no folder; a file is not its own destination.
    Item("9_BackupOfAMissingDatabase", {"backup", "missing.mdb"})
        .failing(1, "tvl: missing.mdb: cannot open (No such file or directory)\n"),
    Item("9_RestoreOntoItself", {"restore", "a.Tvl", "-o", "a.Tvl", "--force"})
        .given(databaseAndBackup)
        .failing(1, "tvl: a.Tvl: cannot create (It is the file being read)\n")
        .holding({{"a.Tvl", backup()}}),
    Item("9_BackupOntoItselfThroughALink", {"backup", "db.mdb", "-o", "link.mdb", "--force"})
        .given(with("link.mdb",
                    [](const std::string& path) {
                        if (symlink("db.mdb", path.c_str()) != 0)
                            throw std::runtime_error("symlink failed");
                    }))
        .failing(1, "tvl: link.mdb: cannot create (It is the file being read)\n")
        .holding({{"db.mdb", database()}}),
};

class Items : public ::testing::TestWithParam<std::tuple<Item, Way>>
{
};

TEST_P(Items, BehaveAsBuilt)
{
    const Item& item = std::get<0>(GetParam());
    const Way way = std::get<1>(GetParam());
    if (item.needsRoot && !isRoot())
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
    setup.asNobody = item.nobody;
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

INSTANTIATE_TEST_SUITE_P(Hostile, Items,
                         ::testing::Combine(::testing::ValuesIn(kItems),
                                            ::testing::Values(Way::Unnamed, Way::Named)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    nameOf(std::get<1>(info.param));
                         });

// --- Signals in the middle ---------------------------------------------------------------------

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
        ASSERT_TRUE(waitForNewFile(tvl.Pid(), dir.path())) << "no new file being written";

        tvl.Signal(c.signal);
        const TvlResult r = tvl.Wait();
        EXPECT_EQ(r.signal, c.signal) << "exit status " << r.status << ": " << r.err;

        if (overOld) {
            EXPECT_EQ(readFile(dir / "out"), kOld);
        }
        const std::vector<std::string> left = strays(dir.path(), before);
        if (c.signal == SIGKILL && c.way == Way::Named) {
            ASSERT_LE(left.size(), 1u);
            for (const std::string& name : left)
                EXPECT_EQ(name.rfind(".tvl-", 0), 0u) << name;
        } else {
            EXPECT_EQ(left, std::vector<std::string>{});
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
    const Bytes databases[2] = {accessLike(60000, 1, 11), accessLike(60000, 1, 12)};
    const Bytes streams[2] = {zlibCompress(databases[0], 9), zlibCompress(databases[1], 9)};
    int wins[2] = {0, 0};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        TvlSetup setup;
        setup.folder = dir.path();
        setup.environment = environmentFor(GetParam());
        const auto r = raceOfTwo({"restore", "-", "-o", "r.mdb"}, setup, streams);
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
        EXPECT_EQ(r.out, "Restored r.mdb (293.0 KiB, 300000 bytes)\n");
        EXPECT_TRUE(held.load());
        EXPECT_EQ(readFile(dir / "r.mdb"), database());
    }
}

} // namespace

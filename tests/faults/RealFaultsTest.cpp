// Faults that the system itself produces, not mocks: a disk that fills up, a folder the user may
// not write to, other processes holding or shrinking the files, and a kill in the middle of a
// restore. After every orderly failure the error must say what happened, the destination's name
// must hold what it held before (or nothing), and no temporary file may be left.
#include "core/CopiaBackUp.h"
#include "core/ZLibStreams.h"
#include "support/FailingSource.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"
#include "system/Paths.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const Bytes kOld = {'O', 'L', 'D'};

Bytes asIs(const Bytes& database)
{
    return database;
}

Bytes compressed(const Bytes& database)
{
    return zlibCompress(database, 9);
}

// A direction of the copy as these tests run it: from a source to a target, both in the test's
// folder.
struct Direction
{
    const char* name;
    // The copy routine, given the source first.
    void (*copy)(const std::string& source, const std::string& target, const TProgresso& progress);
    const char* source;                         // its name in the test's folder
    const char* target;                         // ditto
    Bytes (*sourceOf)(const Bytes& database);   // what the source holds for a database
    Bytes (*expectedOf)(const Bytes& database); // what the target then holds
};

void PrintTo(const Direction& d, std::ostream* os)
{
    *os << d.name;
}

const Direction kBackup{"Backup",
                        [](const std::string& source, const std::string& target,
                           const TProgresso& progress) { FazBackUp(source, target, progress); },
                        "Zorvana.mdb",
                        "b.Tvl",
                        asIs,
                        compressed};
// RestauraBackUp takes the database first, as FazBackUp does: here that is the target.
const Direction kRestore{
    "Restore",
    [](const std::string& source, const std::string& target, const TProgresso& progress) {
        RestauraBackUp(target, source, progress);
    },
    "a.Tvl",
    "Zorvana a.mdb",
    compressed,
    asIs};

// What a copy ended with: the exception's class and texts, or "ok".
struct Outcome
{
    std::string kind;
    std::string message;
    std::string detail;

    bool operator==(const Outcome& o) const
    {
        return kind == o.kind && message == o.message && detail == o.detail;
    }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << o.kind << " \"" << o.message << "\" (" << o.detail << ")";
}

Outcome outcomeOf(const std::function<void()>& body)
{
    try {
        body();
        return {"ok", "", ""};
    } catch (const EFOpenError& e) {
        return {"EFOpenError", e.Message(), e.Detail()};
    } catch (const EFCreateError& e) {
        return {"EFCreateError", e.Message(), e.Detail()};
    } catch (const EReadError& e) {
        return {"EReadError", e.Message(), e.Detail()};
    } catch (const EWriteError& e) {
        return {"EWriteError", e.Message(), e.Detail()};
    } catch (const ECompressionError& e) {
        return {"ECompressionError", e.Message(), e.Detail()};
    } catch (const Exception& e) {
        return {"Exception", e.Message(), e.Detail()};
    }
}

// Runs body in a child process, after setup has changed what the child may do (limits, user),
// and returns how it ended. The child leaves with _exit, so nothing of the test runs twice.
Outcome inChild(const std::function<void()>& setup, const std::function<void()>& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        Outcome o;
        try {
            setup();
            o = outcomeOf(body);
        } catch (const std::exception& e) {
            o = {"setup failed", e.what(), ""};
        }
        const std::string text = o.kind + '\0' + o.message + '\0' + o.detail;
        if (write(channel[1], text.data(), text.size()) < 0)
            _exit(2);
        _exit(0);
    }
    close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return {"killed by signal " + std::to_string(WTERMSIG(status)), "", ""};
    const auto a = text.find('\0'), b = text.find('\0', a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return {"no report from the child", text, ""};
    return {text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1)};
}

// --- The disk fills up -------------------------------------------------------------------------

// The same fault without mounting: a process may not make files larger than one MiB, and asks
// for EFBIG instead of the SIGXFSZ that would kill it.
void limitFileSize()
{
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("setrlimit failed");
}

class DiskFills : public ::testing::TestWithParam<Direction>
{
};

// Four MiB of incompressible data, so that both the database and its backup outgrow the disk.
// Checked twice: on a real full file system (ENOSPC) when mounting is allowed, and always with
// the file-size limit (EFBIG), which needs no privilege; CI machines may refuse the mount.
TEST_P(DiskFills, MidCopyFailsWithWriteErrorAndLeavesTheOldFile)
{
    const Direction& d = GetParam();
    TempDir dir;
    const Bytes data = randomBytes(4 << 20);
    writeFile(dir / "Zorvana.mdb", data);
    writeFile(dir / "a.Tvl", zlibCompress(data, 9));

    struct Way
    {
        const char* name;
        std::string folder;
        std::function<void()> setup;
        const char* detail;
    };
    mkdir((dir / "limited").c_str(), 0755);
    std::vector<Way> ways{{"file-size limit", dir / "limited/", limitFileSize, "File too large"}};
    SmallDisk disk(dir / "disk", "1m");
    if (disk.mounted())
        ways.push_back({"full tmpfs", dir / "disk/", [] {}, "No space left on device"});
    else
        std::cout << "[ NOTE     ] tmpfs not mounted (" << disk.why()
                  << "): the full disk is checked through the file-size limit only\n";

    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string target = way.folder + d.target;
        writeFile(target, kOld);
        const Outcome o = inChild(way.setup, [&] { d.copy(dir / d.source, target, {}); });
        EXPECT_EQ(o, (Outcome{"EWriteError", "Stream write error", way.detail}));
        EXPECT_EQ(readFile(target), kOld);
        EXPECT_EQ(listFolder(way.folder), std::vector<std::string>{d.target});
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, DiskFills, ::testing::Values(kRestore, kBackup),
                         [](const auto& info) { return std::string(info.param.name); });

// --- No permission to write --------------------------------------------------------------------

// Root passes every permission check, so the copy runs as "nobody" when the tests run as root;
// any other user is stopped by the permissions as they are.
void becomeNobody()
{
    if (geteuid() != 0)
        return;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        throw std::runtime_error("there is no user nobody");
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
        throw std::runtime_error("cannot become nobody");
}

struct NoPermission
{
    const char* name;
    Direction direction;
    mode_t folderMode;
    bool targetThere;
    mode_t targetMode;
};

void PrintTo(const NoPermission& c, std::ostream* os)
{
    *os << c.name;
}

class NoPermissionToWrite : public ::testing::TestWithParam<NoPermission>
{
};

TEST_P(NoPermissionToWrite, FailsToCreateAndChangesNothing)
{
    const NoPermission& c = GetParam();
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const Bytes data = databaseLike(200000);
    writeFile(dir / "Zorvana.mdb", data);
    writeFile(dir / "a.Tvl", zlibCompress(data, 9));
    mkdir((dir / "out").c_str(), 0755);
    const std::string target = dir / "out/" + c.direction.target;
    if (c.targetThere) {
        writeFile(target, kOld);
        chmod(target.c_str(), c.targetMode);
    }
    chmod((dir / "out").c_str(), c.folderMode);
    const auto before = listFolder(dir / "out");

    const Outcome o =
        inChild(becomeNobody, [&] { c.direction.copy(dir / c.direction.source, target, {}); });
    EXPECT_EQ(o, (Outcome{"EFCreateError",
                          "Cannot create file \"" + target + "\". Permission denied", ""}));
    EXPECT_EQ(listFolder(dir / "out"), before);
    if (c.targetThere) {
        EXPECT_EQ(readFile(target), kOld);
    }
    chmod((dir / "out").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoPermissionToWrite,
    ::testing::Values(
        NoPermission{"RestoreIntoReadOnlyFolder", kRestore, 0555, false, 0},
        // The old file could be overwritten in place, but the new one is written beside it
        // first, and the folder takes no new file.
        NoPermission{"RestoreOverWritableFileInReadOnlyFolder", kRestore, 0555, true, 0666},
        NoPermission{"RestoreOverReadOnlyFileInOpenFolder", kRestore, 0777, true, 0444},
        NoPermission{"BackupIntoReadOnlyFolder", kBackup, 0555, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Another process holds the source ----------------------------------------------------------

// flock(1) holding a file, as another program would: it takes the same lock as the copy's own
// opening. It runs in a process group of its own, so that the shell and sleep it starts, which
// inherit the lock, go with it.
class FlockProcess
{
public:
    explicit FlockProcess(const std::string& path)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = fork();
        if (m_pid == 0) {
            setpgid(0, 0);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("flock", "flock", "--exclusive", path.c_str(), "-c", "echo held; exec sleep 600",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char c;
        const bool held = read(out[0], &c, 1) == 1; // "held" once the lock is taken
        close(out[0]);
        if (!held) {
            stop();
            throw std::runtime_error("flock(1) did not take the lock on " + path);
        }
    }
    ~FlockProcess() { stop(); }

private:
    void stop()
    {
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    pid_t m_pid;
};

TEST(SourceHeldByAnotherProcess, CannotBeOpenedAndNothingIsCreated)
{
    TempDir dir;
    const Bytes data = databaseLike(100000);
    writeFile(dir / "Zorvana.mdb", data);
    writeFile(dir / "a.Tvl", zlibCompress(data, 9));
    const auto before = dir.list();
    for (const Direction& d : {kRestore, kBackup}) {
        const std::string source = dir / d.source;
        FlockProcess holder(source);
        const Outcome o = outcomeOf([&] { d.copy(source, dir / d.target, {}); });
        EXPECT_EQ(o, (Outcome{"EFOpenError",
                              "Cannot open file \"" + source +
                                  "\". The file is locked by another process",
                              ""}));
        EXPECT_EQ(dir.list(), before);
    }
}

// --- The source shrinks or disappears during the copy ------------------------------------------

struct SourceChange
{
    const char* name;
    Direction direction;
    bool shrink; // else the source is deleted
    Outcome expected;
};

void PrintTo(const SourceChange& c, std::ostream* os)
{
    *os << c.name;
}

class SourceChangesDuringCopy : public ::testing::TestWithParam<SourceChange>
{
};

// The lock is advisory: a program that does not ask for it (a copy tool, the point-of-sale
// program itself) can still cut the file short or delete it while the copy reads it. The copy
// takes the size once, so a shrink must end in an error; a deleted file stays readable through
// the copy's open handle on this system, and the copy completes with the whole of it.
TEST_P(SourceChangesDuringCopy, ShrinkFailsAndDeletionIsHarmless)
{
    const SourceChange& c = GetParam();
    const Direction& d = c.direction;
    TempDir dir;
    const Bytes data = randomBytes(1 << 20);
    const std::string source = dir / d.source;
    const std::string target = dir / d.target;
    writeFile(source, d.sourceOf(data));
    writeFile(target, kOld);

    bool changed = false;
    auto change = [&](std::uint64_t, std::uint64_t) {
        if (changed)
            return;
        changed = true;
        if (c.shrink ? truncate(source.c_str(), 100000) != 0 : unlink(source.c_str()) != 0)
            throw std::runtime_error("cannot change the source");
    };
    const Outcome o = outcomeOf([&] { d.copy(source, target, change); });
    EXPECT_TRUE(changed);
    EXPECT_EQ(o, c.expected);
    if (c.expected.kind != "ok")
        EXPECT_EQ(readFile(target), kOld);
    else
        EXPECT_EQ(readFile(target), d.expectedOf(data));
    std::vector<std::string> left{ExtractFileName(target)};
    if (c.shrink)
        left.push_back(ExtractFileName(source));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(dir.list(), left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceChangesDuringCopy,
    ::testing::Values(SourceChange{"BackupOfShrinkingDatabase",
                                   kBackup,
                                   true,
                                   {"EReadError", "Stream read error", "the file ended early"}},
                      SourceChange{"BackupOfDeletedDatabase", kBackup, false, {"ok", "", ""}},
                      SourceChange{"RestoreOfShrinkingBackup",
                                   kRestore,
                                   true,
                                   {"ECompressionError", "Error", "unexpected end of file"}},
                      SourceChange{"RestoreOfDeletedBackup", kRestore, false, {"ok", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Killed in the middle ----------------------------------------------------------------------

// SIGKILL cannot be caught, so nothing can clean up after it; but the new file has no name until
// it is whole, so nothing is left to clean up, and the destination's name never holds a
// half-written file. (Where the file system cannot make a file without a name, a hidden
// temporary one stays: NothingLeftBehindTest runs tvl both ways.)
TEST(KilledMidCopy, TheDestinationsNameKeepsWhatItHad)
{
    const Bytes data = randomBytes(2 << 20);
    for (const Direction& d : {kRestore, kBackup}) {
        for (const bool targetThere : {true, false}) {
            SCOPED_TRACE(std::string(d.name) + (targetThere ? " over an old file" : ""));
            TempDir dir;
            writeFile(dir / "Zorvana.mdb", data);
            writeFile(dir / "a.Tvl", zlibCompress(data, 9));
            const std::string target = dir / d.target;
            if (targetThere)
                writeFile(target, kOld);

            int halfway[2];
            ASSERT_EQ(pipe(halfway), 0);
            const pid_t pid = fork();
            if (pid == 0) {
                close(halfway[0]);
                // Tell the parent when half the source is through, then wait for the kill.
                auto stop = [&](std::uint64_t done, std::uint64_t total) {
                    if (done > total / 2) {
                        if (write(halfway[1], "h", 1) != 1)
                            _exit(2);
                        for (;;)
                            pause();
                    }
                };
                try {
                    d.copy(dir / d.source, target, stop);
                } catch (...) {
                }
                _exit(3); // finished before it could be killed
            }
            close(halfway[1]);
            char h = 0;
            const bool reachedHalfway = read(halfway[0], &h, 1) == 1;
            close(halfway[0]);
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(reachedHalfway);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

            if (targetThere)
                EXPECT_EQ(readFile(target), kOld);
            else
                EXPECT_FALSE(exists(target));
            std::vector<std::string> strays;
            for (const auto& name : dir.list())
                if (name != "Zorvana.mdb" && name != "a.Tvl" && name != ExtractFileName(target))
                    strays.push_back(name);
            EXPECT_EQ(strays, std::vector<std::string>{});

            // The next copy goes through.
            d.copy(dir / d.source, target, {});
            EXPECT_EQ(readFile(target), d.expectedOf(data));
        }
    }
}

// --- A read that fails mid-stream --------------------------------------------------------------

// The read error must reach the user as what it is, not as a damaged backup ("Error").
TEST(ReadFailsMidStream, TheReadErrorIsNotTakenForDamage)
{
    FailingSource source(zlibCompress(randomBytes(1 << 20), 9), 300000);
    TDecompressionStream stream(source);
    unsigned char buffer[1024];
    const Outcome o = outcomeOf([&] {
        while (stream.Read(buffer, sizeof buffer) > 0) {
        }
    });
    EXPECT_EQ(o, (Outcome{"EReadError", "Stream read error", "Input/output error"}));
}

} // namespace

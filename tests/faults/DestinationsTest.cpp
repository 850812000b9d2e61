// Where tvl writes, both ways it makes a new file: through symbolic links, to the names of its
// own descriptors (/dev/stdout), and what a replaced file keeps of the old one (its ACL, its
// extended attributes, its group).
#include "faults/FaultSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Check = std::function<void(const TempDir&, const TvlResult&)>;

struct Case
{
    const char* name;
    // Makes what the folder holds besides the backup a.Tvl and the database db.mdb.
    std::function<void(const TempDir&)> setup;
    std::vector<std::string> args; // run in the folder
    int status;
    std::string out;
    std::string err;
    Check check;
    bool rootOnly = false;
    bool asNobody = false;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

void link(const std::string& target, const std::string& path)
{
    if (symlink(target.c_str(), path.c_str()) != 0)
        throw std::runtime_error("symlink failed");
}

void old(const std::string& path, mode_t mode = 0644)
{
    writeFile(path, {'O', 'L', 'D'});
    chmod(path.c_str(), mode);
}

std::string linkText(const std::string& path)
{
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
}

// The link is still there, as it was, and what it led to holds the database.
Check stillLinked(const std::string& name, const std::string& target, const std::string& file)
{
    return [=](const TempDir& dir, const TvlResult&) {
        EXPECT_EQ(linkText(dir / name), target);
        EXPECT_EQ(readFile(dir / file), database());
    };
}

// /dev/stdout is still the link that every program writes through.
void devStdoutStays(const TempDir&, const TvlResult&)
{
    EXPECT_TRUE(S_ISLNK(statOf("/dev/stdout").st_mode));
}

std::string getfacl(const std::string& path)
{
    return commandOutput({"getfacl", "--omit-header", "--absolute-names", path});
}

std::string getfattr(const std::string& path)
{
    return commandOutput({"getfattr", "--dump", "--absolute-names", path});
}

const std::vector<Case> kCases = {
    // --force through a symbolic link replaces the file that it leads to; the link stays.
    {"LinkToAFile",
     [](const TempDir& dir) {
         old(dir / "target.mdb");
         link("target.mdb", dir / "r.mdb");
     },
     {"restore", "a.Tvl", "-o", "r.mdb", "--force"},
     0,
     restoredLine("r.mdb"),
     "",
     stillLinked("r.mdb", "target.mdb", "target.mdb")},
    {"LinkToAFileInAnotherFolderThroughALink",
     [](const TempDir& dir) {
         mkdir((dir / "other").c_str(), 0755);
         old(dir / "other/t.mdb");
         link(dir / "other/t.mdb", dir / "l2");
         link("l2", dir / "r.mdb");
     },
     {"backup", "db.mdb", "-o", "r.mdb", "--force", "-q"},
     0,
     "",
     "",
     [](const TempDir& dir, const TvlResult&) {
         EXPECT_EQ(linkText(dir / "r.mdb"), "l2");
         EXPECT_EQ(zlibUncompress(readFile(dir / "other/t.mdb")), database());
         EXPECT_EQ(listFolder(dir / "other"), std::vector<std::string>{"t.mdb"});
     }},
    {"LinkToAFileWithoutForce",
     [](const TempDir& dir) {
         old(dir / "target.mdb");
         link("target.mdb", dir / "r.mdb");
     },
     {"restore", "a.Tvl", "-o", "r.mdb"},
     1,
     "",
     "tvl: r.mdb: already exists (use --force to replace it)\n",
     [](const TempDir& dir, const TvlResult&) {
         EXPECT_EQ(linkText(dir / "r.mdb"), "target.mdb");
         EXPECT_EQ(readFile(dir / "target.mdb"), (Bytes{'O', 'L', 'D'}));
     }},
    {"LinkToAFifo",
     [](const TempDir& dir) {
         mkfifo((dir / "f").c_str(), 0644);
         link("f", dir / "r.mdb");
     },
     {"restore", "a.Tvl", "-o", "r.mdb", "--force"},
     1,
     "",
     "tvl: r.mdb: cannot create (Not a regular file)\n",
     [](const TempDir& dir, const TvlResult&) {
         EXPECT_EQ(linkText(dir / "r.mdb"), "f");
         EXPECT_TRUE(S_ISFIFO(statOf(dir / "f").st_mode));
     }},

    // The names of the process's descriptors are those descriptors, with or without --force.
    {"DevStdout",
     nullptr,
     {"restore", "a.Tvl", "-o", "/dev/stdout", "--force"},
     0,
     text(database()),
     "",
     devStdoutStays},
    {"DevFd1",
     nullptr,
     {"restore", "a.Tvl", "-o", "/dev/fd/1"},
     0,
     text(database()),
     "",
     devStdoutStays},
    {"ProcSelfFd1",
     nullptr,
     {"backup", "db.mdb", "-o", "/proc/self/fd/1", "--force"},
     0,
     text(backup()),
     "",
     devStdoutStays},
    {"LinkToDevStdout",
     [](const TempDir& dir) { link("/dev/stdout", dir / "r.mdb"); },
     {"restore", "a.Tvl", "-o", "r.mdb", "--force"},
     0,
     text(database()),
     "",
     [](const TempDir& dir, const TvlResult& r) {
         devStdoutStays(dir, r);
         EXPECT_EQ(linkText(dir / "r.mdb"), "/dev/stdout");
     }},
    {"ADescriptorThatIsNotOpen",
     nullptr,
     {"restore", "a.Tvl", "-o", "/dev/fd/9"},
     1,
     "",
     "tvl: /dev/fd/9: cannot create (Bad file descriptor)\n",
     nullptr},

    // A replaced file keeps its ACL and extended attributes; it gains no ACL from its folder.
    {"ACLAndExtendedAttributesKept",
     [](const TempDir& dir) {
         old(dir / "r.mdb", 0640);
         commandOutput({"setfacl", "-m", "u:nobody:rw,g:daemon:r", dir / "r.mdb"});
         commandOutput({"setfattr", "-n", "user.tvl", "-v", "kept", dir / "r.mdb"});
     },
     {"restore", "a.Tvl", "-o", "r.mdb", "--force", "-v"},
     0,
     restoredLine("r.mdb"),
     "",
     [](const TempDir& dir, const TvlResult&) {
         EXPECT_EQ(getfacl(dir / "r.mdb"), "user::rw-\nuser:nobody:rw-\ngroup::r--\n"
                                           "group:daemon:r--\nmask::rw-\nother::---\n\n");
         EXPECT_EQ(getfattr(dir / "r.mdb"), "# file: " + dir / "r.mdb" + "\nuser.tvl=\"kept\"\n\n");
     }},
    {"NoACLFromTheFolder",
     [](const TempDir& dir) {
         mkdir((dir / "shared").c_str(), 0755);
         commandOutput({"setfacl", "-d", "-m", "u:nobody:rwx", dir / "shared"});
         old(dir / "shared/r.mdb", 0600);
         commandOutput({"setfacl", "-b", dir / "shared/r.mdb"});
     },
     {"restore", "a.Tvl", "-o", "shared/r.mdb", "--force", "-v"},
     0,
     restoredLine("shared/r.mdb"),
     "",
     [](const TempDir& dir, const TvlResult&) {
         EXPECT_EQ(getfacl(dir / "shared/r.mdb"), "user::rw-\ngroup::---\nother::---\n\n");
         EXPECT_EQ(statOf(dir / "shared/r.mdb").st_mode & 07777, 0600u);
     }},

    // A user keeps the group of a file they replace where they belong to it; where they do not,
    // that group's rights go no further than everyone else's.
    {"UserKeepsTheGroup",
     [](const TempDir& dir) {
         mkdir((dir / "shared").c_str(), 02777); // new files take root's group here
         chmod((dir / "shared").c_str(), 02777);
         old(dir / "shared/r.mdb", 0664);
         if (chown((dir / "shared/r.mdb").c_str(), 0, nobody().pw_gid) != 0)
             throw std::runtime_error("chown failed");
     },
     {"restore", "a.Tvl", "-o", "shared/r.mdb", "--force", "-v"},
     0,
     restoredLine("shared/r.mdb"),
     "tvl: shared/r.mdb: did not keep its owner (Operation not permitted)\n",
     [](const TempDir& dir, const TvlResult&) {
         const struct stat st = statOf(dir / "shared/r.mdb");
         EXPECT_EQ(st.st_uid, nobody().pw_uid); // only root may give a file away
         EXPECT_EQ(st.st_gid, nobody().pw_gid);
         EXPECT_EQ(st.st_mode & 07777, 0664u);
     },
     true,
     true},
    {"UserCannotKeepTheGroup",
     [](const TempDir& dir) {
         mkdir((dir / "shared").c_str(), 0777);
         chmod((dir / "shared").c_str(), 0777);
         old(dir / "shared/r.mdb", 0676);
     },
     {"restore", "a.Tvl", "-o", "shared/r.mdb", "--force", "-v"},
     0,
     restoredLine("shared/r.mdb"),
     "tvl: shared/r.mdb: did not keep its owner (Operation not permitted)\n"
     "tvl: shared/r.mdb: did not keep its group (Operation not permitted)\n",
     [](const TempDir& dir, const TvlResult&) {
         const struct stat st = statOf(dir / "shared/r.mdb");
         EXPECT_EQ(st.st_gid, nobody().pw_gid);
         EXPECT_EQ(st.st_mode & 07777, 0666u);
     },
     true,
     true},
};

class Destinations : public ::testing::TestWithParam<std::tuple<Case, Way>>
{
};

TEST_P(Destinations, BehaveAsBuilt)
{
    const Case& c = std::get<0>(GetParam());
    if (c.rootOnly && !isRoot())
        GTEST_SKIP() << "only root may give files to other users and run tvl as one";
    TempDir dir;
    writeFile(dir / "db.mdb", database());
    writeFile(dir / "a.Tvl", backup());
    if (c.asNobody) { // nobody may read the backup and make files in the folder
        chmod(dir.path().c_str(), 0777);
        chmod((dir / "a.Tvl").c_str(), 0644);
    }
    if (c.setup)
        c.setup(dir);
    const std::vector<std::string> before = dir.list();

    TvlSetup setup;
    setup.folder = dir.path();
    setup.environment = environmentFor(std::get<1>(GetParam()));
    setup.asNobody = c.asNobody;
    const TvlResult r = runTvl(c.args, setup);

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.size(), c.out.size());
    EXPECT_TRUE(r.out == c.out) << r.out.substr(0, 200);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.list(), before) << "the folder holds something new";
    if (c.check)
        c.check(dir, r);
}

INSTANTIATE_TEST_SUITE_P(Cases, Destinations,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Way::Unnamed, Way::Named)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    nameOf(std::get<1>(info.param));
                         });

} // namespace

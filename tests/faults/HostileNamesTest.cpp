// Names that a shell, a format string or an option parser would take for something else must
// stay plain names: tvl restores and backs up such files, in a folder named no better, byte for
// byte, creates nothing else and runs nothing.
#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each would do harm if it reached a shell, printf or the option parser as anything but a name.
const std::vector<std::string> kHostileNames = {
    "-20140217 - 221959",      "--force",          "a'b\"c;d $(touch pwned) `touch pwned`",
    "x & y | z > w; rm -rf ~", "%s%n%x%p %1 {}",   "ação café ñ 日本語",
    "back\\slash *?[a-z]",     " spaces  around ", "line\nbreak\ttab",
};

const char* const kFolder = "BKP Tavrel; $(touch pwned) `touch pwned` 'x' \"y\" -rf ção";

// The name as tvl's text shows it: its line break and tab escaped.
std::string shown(std::string name)
{
    for (const auto& [control, escape] : {std::pair{'\n', "\\n"}, std::pair{'\t', "\\t"}})
        for (std::size_t at; (at = name.find(control)) != std::string::npos;)
            name.replace(at, 1, escape);
    return name;
}

TEST(HostileNames, RestoreAndBackupThroughTvlAsPlainNames)
{
    TempDir dir;
    const std::string folder = dir / kFolder + "/";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const Bytes data = databaseLike(70000);
    const Bytes backup = zlibCompress(data, 9);

    std::vector<std::string> expected;
    for (const std::string& name : kHostileNames) {
        SCOPED_TRACE(name);
        const std::string tvlName = name + ".Tvl";
        const std::string restored = "Zorvana " + name + ".mdb";
        writeFile(folder + tvlName, backup);

        // By a name relative to the folder; "--" ends the options, as for any command.
        TvlResult r = runTvl(folder, {"restore", "--", tvlName});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Restored " + shown(restored) + " (68.4 KiB, 70000 bytes)\n");
        EXPECT_EQ(readFile(folder + restored), data);

        // And back, by full paths both ways, into a backup of an equally hostile name.
        const std::string again = folder + name + " again.Tvl";
        r = runTvl(dir.path(), {"backup", folder + restored, "-o", again});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(again), backup);

        expected.insert(expected.end(), {tvlName, restored, name + " again.Tvl"});
    }

    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(folder), expected);
    EXPECT_EQ(dir.list(), std::vector<std::string>{kFolder}); // no "pwned" anywhere
}

// Whether text holds anything a terminal would act on: a control character other than the line
// breaks between lines, a C1 control, a byte that is no UTF-8.
bool actsOnATerminal(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 =
            c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if ((c < 0x20 && c != '\n') || c == 0x7F || c == 0xFF || c1)
            return true;
    }
    return false;
}

// A name is text that a terminal acts on: a carriage return can draw a row that says OK over the
// row of a backup that is not one, an escape sequence can clear the screen. tvl's text shows them
// escaped, as ls -b does; the JSON has every name exact.
TEST(HostileNames, ControlCharactersAreShownEscapedAndTheJsonHasThemExact)
{
    TempDir dir;
    const std::string fake = "x\r  20991231 - 235959.Tvl  2099-12-31 23:59:59     1 KiB     "
                             "1 MiB   1.0%  OK, Jet 4\t.Tvl";
    writeFile(dir / fake, {'n', 'o', 't'});
    const std::string clear = std::string("clear\x1b[2J\xc2\x9b") + "1m.Tvl"; // CSI, in C1
    writeFile(dir / clear, zlibCompress(accessLike(5000), 9));
    writeFile(dir / "bad\xff.Tvl", zlibCompress(accessLike(5000), 9));
    const std::string fakeShown = "x\\r  20991231 - 235959.Tvl  2099-12-31 23:59:59     1 KiB     "
                                  "1 MiB   1.0%  OK, Jet 4\\t.Tvl";

    TvlResult r = runTvl(dir.path(), {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(actsOnATerminal(r.out + r.err)) << r.out << r.err;
    // Its row, the escaped name and all, ends with its own state.
    const std::size_t at = r.out.find("\n  " + fakeShown + "  ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string row = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    const std::string state = "  not a backup (incorrect header check)";
    EXPECT_EQ(row.substr(row.size() - state.size()), state) << row;
    EXPECT_NE(r.out.find("clear\\033[2J\\302\\2331m.Tvl"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bad\\377.Tvl"), std::string::npos) << r.out;

    r = runTvl(dir.path(), {"list", "--json"});
    EXPECT_NE(r.out.find("\"name\": \"x\\r  20991231 - 235959.Tvl  2099-12-31"), std::string::npos)
        << r.out;
    const std::string clearInJson = std::string("clear\\u001b[2J\xc2\x9b") + "1m.Tvl";
    EXPECT_NE(r.out.find("\"name\": \"" + clearInJson + "\""), std::string::npos) << r.out;

    r = runTvl(dir.path(), {"verify", fake});
    EXPECT_EQ(r.err, "tvl: " + fakeShown + ": not a backup (incorrect header check)\n");
    r = runTvl(dir.path(), {"restore", "--latest", "--no-deep", "-o", "out.mdb"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(actsOnATerminal(r.out + r.err)) << r.out << r.err;
    EXPECT_NE(r.out.find("Passed over " + fakeShown + ": not a backup"), std::string::npos)
        << r.out;
}

// A folder nested deeper than a path can name (PATH_MAX), made and removed through the
// descriptors of its parents, and the test's current folder while this lives: a user who has
// gone down there and runs tvl with short names.
class DeepFolder
{
public:
    explicit DeepFolder(const std::string& base)
        : m_return(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_levels.push_back(fd);
        for (std::size_t length = base.size(); length <= PATH_MAX; length += kName.size() + 1) {
            if (mkdirat(fd, kName.c_str(), 0755) != 0 ||
                (fd = openat(fd, kName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
                throw std::runtime_error("cannot make the deep folder");
            m_levels.push_back(fd);
        }
        if (fchdir(fd) != 0)
            throw std::runtime_error("cannot go into the deep folder");
    }
    ~DeepFolder()
    {
        if (fchdir(m_return) != 0)
            ADD_FAILURE() << "cannot go back to the test's folder";
        removeInside(m_levels.back());
        for (std::size_t i = m_levels.size() - 1; i > 0; --i) {
            close(m_levels[i]);
            unlinkat(m_levels[i - 1], kName.c_str(), AT_REMOVEDIR);
        }
        close(m_levels[0]);
        close(m_return);
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

private:
    static void removeInside(int folder)
    {
        DIR* dir = fdopendir(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir)
            return;
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            if (unlinkat(folder, name.c_str(), 0) == 0)
                continue;
            const int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (inner >= 0) {
                removeInside(inner);
                close(inner);
            }
            unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        }
        closedir(dir);
    }

    const std::string kName = std::string(200, 'd');
    int m_return;
    std::vector<int> m_levels; // the base and every folder below it
};

// Short names in a folder whose own path is longer than PATH_MAX: tvl reaches them through the
// folder, never through a full path that the system would refuse.
TEST(HostileNames, ShortNamesWorkInAFolderDeeperThanAPathCanName)
{
    TempDir dir;
    const DeepFolder deep(dir.path());
    const Bytes data = accessLike(30000);
    ASSERT_EQ(mkdir("BKP Tavrel", 0755), 0);
    writeFile("BKP Tavrel/20240101 - 120000.Tvl", zlibCompress(data, 9));
    writeFile("BKP Tavrel/20240102 - 120000.Tvl", {'n', 'o'});

    TvlResult r = runTvl("", {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("20240101 - 120000.Tvl  2024-01-01 12:00:00"), std::string::npos) << r.out;
    r = runTvl("", {"verify", "BKP Tavrel/20240101 - 120000.Tvl"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = runTvl("", {"restore", "--latest", "--no-deep"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile("BKP Tavrel/Zorvana 20240101 - 120000.mdb"), data);
    r = runTvl("", {"backup", "BKP Tavrel/Zorvana 20240101 - 120000.mdb", "-o", "again.Tvl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile("again.Tvl"), zlibCompress(data, 9));
}

// Without "--", a name that starts with a dash is an option to the parser: the command must then
// fail as a usage error and create nothing, rather than run with a misread argument.
TEST(HostileNames, ADashedNameWithoutDoubleDashIsAUsageErrorAndCreatesNothing)
{
    TempDir dir;
    writeFile(dir / "--force.Tvl", zlibCompress(databaseLike(100), 9));
    writeFile(dir / "-o.Tvl", zlibCompress(databaseLike(100), 9));
    for (const char* name : {"--force.Tvl", "-o.Tvl"}) {
        const TvlResult r = runTvl(dir.path(), {"restore", name});
        EXPECT_EQ(r.status, 2) << name << ": " << r.out << r.err;
    }
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"--force.Tvl", "-o.Tvl"}));
}

} // namespace

// Names that a shell, a format string or an option parser would take for something else must
// stay plain names: tvl restores and backs up such files, in a folder named no better, byte for
// byte, creates nothing else and runs nothing.
#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each would do harm if it reached a shell, printf or the option parser as anything but a name.
const std::vector<std::string> kHostileNames = {
    "-20140217 - 221959",      "--force",          "a'b\"c;d $(touch pwned) `touch pwned`",
    "x & y | z > w; rm -rf ~", "%s%n%x%p %1 {}",   "ação café ñ 日本語",
    "back\\slash *?[a-z]",     " spaces  around ", "line\nbreak\ttab",
};

const char* const kFolder = "BKP Tavrel; $(touch pwned) `touch pwned` 'x' \"y\" -rf ção";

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
        EXPECT_EQ(r.out, "Restored " + restored + " (68.4 KiB, 70000 bytes)\n");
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

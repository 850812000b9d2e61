// Runs the tvl program as a user would and reads what it prints.
#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

TEST(Tvl, RestoresBesideTheBackupAndRefusesToReplaceWithoutForce)
{
    TempDir dir;
    const Bytes data = databaseLike(100000);
    writeFile(dir / "20140217 - 221959.Tvl", zlibCompress(data, 9));

    TvlResult r = runTvl(dir.path(), {"restore", "20140217 - 221959.Tvl"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string restored = dir / "Zorvana 20140217 - 221959.mdb";
    EXPECT_EQ(readFile(restored), data);
    EXPECT_EQ(r.out, "Restored " + restored + " (97.7 KiB, 100000 bytes)\n");

    writeFile(restored, {'o', 'l', 'd'});
    r = runTvl(dir.path(), {"restore", "20140217 - 221959.Tvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: " + restored + " already exists; use --force to replace it\n");
    EXPECT_EQ(readFile(restored), (Bytes{'o', 'l', 'd'}));

    r = runTvl(dir.path(), {"restore", "20140217 - 221959.Tvl", "--force", "--quiet"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(readFile(restored), data);
}

TEST(Tvl, BackupGoesToTheBackupFolderAndRestoresToTheGivenName)
{
    TempDir dir;
    const Bytes data = databaseLike(70000);
    writeFile(dir / "Zorvana.mdb", data);

    TvlResult r = runTvl(dir.path(), {"backup", "Zorvana.mdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(r.out, m, std::regex("to (.*/BKP Tavrel/\\d{8} - \\d{6}\\.Tvl) \\(")))
        << r.out;
    EXPECT_EQ(readFile(m[1]), zlibCompress(data, 9));

    r = runTvl(dir.path(), {"restore", m[1], "-o", "copy.mdb"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "copy.mdb"), data);
}

TEST(Tvl, ReportsFailuresOnOneLineAndLeavesNothing)
{
    TempDir dir;
    writeFile(dir / "bad.Tvl", databaseLike(1000));

    TvlResult r = runTvl(dir.path(), {"restore", "bad.Tvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: " + dir.path() + "bad.Tvl: Error (incorrect header check)\n");

    r = runTvl(dir.path(), {"restore", "missing.Tvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: Cannot open file \"" + dir.path() +
                         "missing.Tvl\". No such file or directory\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"bad.Tvl"});
}

TEST(Tvl, VerifiesEachBackupAndWarnsAboutOddOnes)
{
    TempDir dir;
    Bytes access = databaseLike(4000);
    std::copy_n("Standard Jet DB", 15, access.begin() + 4);
    writeFile(dir / "good.Tvl", zlibCompress(access, 9));
    Bytes trailing = zlibCompress(access, 9);
    trailing.insert(trailing.end(), 10, 0);
    writeFile(dir / "trailing.Tvl", trailing);
    writeFile(dir / "other.Tvl", zlibCompress(databaseLike(10), 9));
    Bytes bad = zlibCompress(access, 9);
    bad.back() ^= 1;
    writeFile(dir / "bad.Tvl", bad);

    TvlResult r = runTvl(dir.path(), {"verify", "good.Tvl", "trailing.Tvl", "other.Tvl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "good.Tvl: OK, database of 3.9 KiB, 4000 bytes\n"
                     "trailing.Tvl: OK, database of 3.9 KiB, 4000 bytes\n"
                     "other.Tvl: OK, database of 10 bytes\n");
    EXPECT_EQ(r.err,
              "tvl: warning: trailing.Tvl: 10 bytes after the end of the backup are ignored\n"
              "tvl: warning: other.Tvl: the restored file would not be an Access database\n");

    r = runTvl(dir.path(), {"verify", "good.Tvl", "bad.Tvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: " + dir.path() + "bad.Tvl: Error (incorrect data check)\n");
    EXPECT_EQ(dir.list().size(), 4u); // verify writes nothing
}

TEST(Tvl, UsageErrorsExitWithTwo)
{
    TempDir dir;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"restore"}, {"frobnicate"}, {"verify"}, {"backup", "a", "b"}}) {
        EXPECT_EQ(runTvl(dir.path(), args).status, 2) << (args.empty() ? "" : args[0]);
    }
    const TvlResult help = runTvl(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Examples:"), std::string::npos);
    EXPECT_EQ(runTvl(dir.path(), {"--version"}).out, "tvl 1.0.0\n");
}

} // namespace

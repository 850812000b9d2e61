// tvl looking inside the databases of backups of the sample databases, sound and damaged, and
// however it is run: streams closed, no /proc, no room for the copy.
#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string baseName(const std::string& path)
{
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0: the whole path is the
    // name.
    return path.substr(path.find_last_of('/') + 1);
}

// The file name must match in full, unlike a search by ending, so a sample whose name merely ends
// the same way is not taken.
Bytes sample(const std::string& name)
{
    for (const std::string& path : sampleDatabases())
        if (baseName(path) == name)
            return readFile(path);
    throw std::runtime_error("no sample database " + name);
}

// In a Jet 4 or ACE file, byte 0x37 of page 2 is the row of the catalog's page usage map; another
// row there sends mdbtools' libmdb through garbage until it dies of SIGSEGV.
Bytes makesTheLibraryCrash(Bytes jet4)
{
    // Offset 8247, with pages of 4096 bytes counted from 0. The argument is a copy, so the
    // caller's database stays sound, and at() throws if the file is too short to hold the byte.
    jet4.at(2 * 4096 + 0x37) = 0xFF;
    return jet4;
}

// A row on a line of `tvl list`: the backup's name, then its state at the end.
bool listed(const std::string& out, const std::string& name, const std::string& state)
{
    // States contain parentheses and dots, which a regular expression would read as its own signs,
    // so they get a backslash. The name goes in as it is: its dot matches any character, the right
    // one included. The line break at the end makes the state the last thing on the row.
    const std::string escaped = std::regex_replace(state, std::regex("[()*.]"), "\\$&");
    return std::regex_search(out, std::regex("\n  " + name + " .*  " + escaped + "\n"));
}

// Runs one listing over a backup of every sample plus two damaged ones, then looks for a row for
// each kind of verdict: sound, encrypted, crashing the library, and cut short.
TEST(TvlDeep, ListsTheSampleBackupsWithTheirTablesAndRowsAndCatchesTheDamagedOnes)
{
    NEEDS_SAMPLES();
    TempDir dir, temp;
    ASSERT_EQ(mkdir((dir / "BKP Tavrel").c_str(), 0755), 0);
    std::vector<std::pair<std::string, std::string>> names; // backup, sample
    // From 10 on, the day has two digits without padding. The damaged backups below are dated in
    // February, so their names cannot meet these.
    int day = 10;
    for (const std::string& path : sampleDatabases()) {
        const std::string name = "202401" + std::to_string(day++) + " - 120000.Tvl";
        writeFile(dir / ("BKP Tavrel/" + name), zlibCompress(readFile(path), 9));
        names.emplace_back(name, baseName(path));
    }
    const Bytes minimal = sample("jet4-adox-minimal.mdb");
    writeFile(dir / "BKP Tavrel/20240201 - 120000.Tvl",
              zlibCompress(makesTheLibraryCrash(minimal), 9));
    const Bytes epi = sample("jet4-epiinfo-sample.mdb");
    // 1470464 bytes are 359 pages of 4096, numbered 0 to 358. The usage map still points to page
    // 870, which is what the expected message reports.
    writeFile(dir / "BKP Tavrel/20240202 - 120000.Tvl",
              zlibCompress(Bytes(epi.begin(), epi.begin() + 1470464), 9)); // 40%, whole pages

    TvlSetup setup;
    setup.folder = dir.path();
    // Points temporary files at a folder of the test's own, so that a copy left behind would show
    // in its listing.
    setup.environment = {"TMPDIR=" + temp.path()};
    const TvlResult r = runTvl({"list", "--deep"}, setup);
    // Damage found is a result of the listing, not a failure of it: the status stays 0 with two
    // damaged databases among the rows.
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& [row, state] : std::vector<std::pair<std::string, std::string>>{
             {"20240202 - 120000.Tvl", "damaged database (table MSysObjects: its usage map: "
                                       "page 870, past the end (359 pages))"},
             {"20240201 - 120000.Tvl",
              "damaged database (the library crashed reading it: Segmentation fault)"},
             {"ace-access2019-extdate", "OK, ACE 17, 1 table, 9 rows"},
             {"ace12-access2007-test", "OK, ACE 12, 4 tables, 2 rows"},
             {"ace14-access2010-test", "OK, ACE 14, 4 tables, 2 rows"},
             {"ace14-encrypted", "backup sound, database not checked inside (encrypted)"},
             {"jet3-access97-indexcodes", "OK, Jet 3, 29 tables, 1536 rows"},
             {"jet4-epiinfo-sample", "OK, Jet 4, 93 tables, 10825 rows"},
         }) {
        // A row is given either as a backup's name or as part of a sample's name. The second kind
        // is turned into the name its backup got above; the first matches no sample and stays as
        // it is.
        std::string name = row;
        for (const auto& [backup, database] : names)
            if (database.find(row) != std::string::npos)
                name = backup;
        EXPECT_TRUE(listed(r.out, name, state)) << row << ": " << state << "\n" << r.out;
    }
    // The expanded copies were never in any folder: not in $TMPDIR, not beside the backups.
    EXPECT_TRUE(temp.list().empty());
    // Only the folder made at the start is there, so nothing was written next to it.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"BKP Tavrel"});

    // The JSON form must tell an encrypted database apart by its state, not only in the words of a
    // message.
    const TvlResult json = runTvl({"list", "--deep", "--json"}, setup);
    EXPECT_NE(json.out.find("\"state\": \"encrypted\",\n          \"reason\": \"encrypted\""),
              std::string::npos)
        << json.out;
}

// Three backups, oldest first: a sound one, one that crashes the library, and an encrypted one
// that cannot be checked inside. The steps share the folder and build on each other, so their
// order matters.
TEST(TvlDeep, RestoreLatestPassesOverADamagedDatabaseAndVerifySaysWhy)
{
    NEEDS_SAMPLES();
    TempDir dir;
    const Bytes good = sample("jet3-access97-small.mdb");
    const Bytes encrypted = sample("ace14-encrypted.accdb");
    writeFile(dir / "20240301 - 080000.Tvl", zlibCompress(good, 9));
    writeFile(dir / "20240302 - 080000.Tvl",
              zlibCompress(makesTheLibraryCrash(sample("jet4-adox-minimal.mdb")), 9));
    writeFile(dir / "20240303 - 080000.Tvl", zlibCompress(encrypted, 9));

    TvlResult r = runTvl(dir.path(), {"verify", "--deep", "20240301 - 080000.Tvl",
                                      "20240302 - 080000.Tvl", "20240303 - 080000.Tvl"});
    // One damaged backup is enough for status 1, but the other two are still examined and
    // reported. Their verdicts go to the output, the damage to the errors.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "20240301 - 080000.Tvl: OK, database of 116.0 KiB, 118784 bytes (Jet 3, 4 "
                     "tables, 2 rows)\n"
                     "20240303 - 080000.Tvl: backup sound, database of 420.0 KiB, 430080 bytes "
                     "(ACE 14), not checked inside (encrypted)\n");
    EXPECT_EQ(r.err, "tvl: 20240302 - 080000.Tvl: damaged database (the library crashed reading "
                     "it: Segmentation fault)\n");

    r = runTvl(dir.path(), {"restore", "--deep", "20240302 - 080000.Tvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: 20240302 - 080000.Tvl: damaged database (the library crashed reading "
                     "it: Segmentation fault)\n");
    EXPECT_EQ(dir.list().size(), 3u); // nothing restored

    // The newest cannot be seen into: chosen all the same, and said so.
    r = runTvl(dir.path(), {"restore", "--latest"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Chose 20240303 - 080000.Tvl, the newest backup in . that is not damaged "
                     "(ACE 14); its database was not checked inside (encrypted)\n"
                     "Restored Zorvana 20240303 - 080000.mdb (420.0 KiB, 430080 bytes)\n");
    // Encryption stops the check, not the restore: the bytes come back exactly as they were.
    EXPECT_EQ(readFile(dir / "Zorvana 20240303 - 080000.mdb"), encrypted);

    // By its backup alone the newest is sound; --latest looks inside and passes over it.
    std::remove((dir / "20240303 - 080000.Tvl").c_str());
    // With the encrypted backup gone, the crashing one is the newest, so the choice has to step
    // back one more day.
    r = runTvl(dir.path(), {"restore", "--latest"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Passed over 20240302 - 080000.Tvl: damaged database (the library crashed "
                     "reading it: Segmentation fault)\n"
                     "Chose 20240301 - 080000.Tvl, the newest sound backup in . (Jet 3, 4 tables, "
                     "2 rows)\n"
                     "Restored Zorvana 20240301 - 080000.mdb (116.0 KiB, 118784 bytes)\n");
    EXPECT_EQ(readFile(dir / "Zorvana 20240301 - 080000.mdb"), good);
}

// Two backups: a sound one, and a newer one whose database makes the library crash.
struct TwoBackups
{
    // The constructor's body writes into dir and reads good, both of which are ready by then, as
    // members are initialized before it runs.
    TempDir dir;
    const Bytes good = sample("jet4-epiinfo-ecoli.mdb");
    TwoBackups()
    {
        writeFile(dir / "20240401 - 080000.Tvl", zlibCompress(good, 9));
        writeFile(dir / "20240402 - 080000.Tvl",
                  zlibCompress(makesTheLibraryCrash(sample("jet4-adox-minimal.mdb")), 9));
    }
};

// From cron or a service, standard streams may be closed: the verdicts are the same.
TEST(TvlDeep, TheVerdictsHoldWithTheStandardStreamsClosed)
{
    // Comes before TwoBackups, whose construction calls sample(), which throws when the database
    // is not there.
    NEEDS_SAMPLES();
    TwoBackups backups;
    TvlSetup setup;
    setup.folder = backups.dir.path();
    // The output stays open because the rows are read from it. With 0 and 2 free, the next files
    // opened take those numbers, as the system gives the lowest free one; the verdicts must not
    // suffer from that.
    setup.closedStreams = {STDIN_FILENO, STDERR_FILENO};
    const TvlResult r = runTvl({"list", "--deep"}, setup);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(listed(r.out, "20240401 - 080000.Tvl", "OK, Jet 4, 26 tables, 1367 rows")) << r.out;
    EXPECT_TRUE(listed(r.out, "20240402 - 080000.Tvl",
                       "damaged database (the library crashed reading it: Segmentation fault)"))
        << r.out;

    // Now the output is closed and the errors stay open, so that their emptiness can be checked;
    // the restored file itself shows which backup was chosen.
    setup.closedStreams = {STDIN_FILENO, STDOUT_FILENO};
    const TvlResult restored = runTvl({"restore", "--latest", "--quiet"}, setup);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.err, "");
    EXPECT_EQ(readFile(backups.dir / "Zorvana 20240401 - 080000.mdb"), backups.good);
    // The newer backup was passed over, not restored first and then rejected.
    EXPECT_FALSE(exists(backups.dir / "Zorvana 20240402 - 080000.mdb"));
}

TEST(TvlDeep, TheVerdictsHoldWithoutProc)
{
    NEEDS_SAMPLES();
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer itself cannot run without /proc: the build without it "
                    "checks this";
#endif
    TwoBackups backups;
    TvlSetup setup;
    setup.folder = backups.dir.path();
    // Runs tvl with an empty /proc, so a check that relied on paths there would change the
    // verdicts below.
    setup.withoutProc = true;
    const TvlResult r = runTvl({"list", "--deep"}, setup);
    // This status says that the setting could not be made, which tells nothing about tvl: the test
    // is skipped, not failed.
    if (r.status == kNoPrivateMounts)
        GTEST_SKIP() << "no mount namespace with a tmpfs over /proc could be made: this needs "
                        "root, outside a container that forbids it";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(listed(r.out, "20240401 - 080000.Tvl", "OK, Jet 4, 26 tables, 1367 rows")) << r.out;
    EXPECT_TRUE(listed(r.out, "20240402 - 080000.Tvl",
                       "damaged database (the library crashed reading it: Segmentation fault)"))
        << r.out;
}

// Where the copy cannot be made, nothing is known of the database inside: no damage, and a
// check that failed. What is not an Access database never needed a copy.
TEST(TvlDeep, WithoutACopyTheDatabaseIsNotCheckedAndLatestSaysSo)
{
    NEEDS_SAMPLES();
    TempDir dir;
    const Bytes good = sample("jet3-access97-small.mdb");
    writeFile(dir / "20240501 - 080000.Tvl", zlibCompress(good, 9));
    // A megabyte of zeros compresses into a sound backup, but what it holds is no Access database.
    writeFile(dir / "20240502 - 080000.Tvl", zlibCompress(Bytes(1 << 20), 9));
    TvlSetup setup;
    setup.folder = dir.path();
    // This folder is never created, so a file cannot be opened in it and the system answers
    // ENOENT, whose text the expected message ends with.
    const std::string missing = dir / "missing";
    setup.environment = {"TMPDIR=" + missing};
    const std::string why = "cannot make a copy in " + missing + ": " + std::strerror(ENOENT);

    TvlResult r = runTvl({"list", "--deep"}, setup);
    // Status 1 here, against 0 in the listing with an encrypted sample: there the database itself
    // could not be looked into, here the check failed to run.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(listed(r.out, "20240502 - 080000.Tvl", "not an Access database")) << r.out;
    EXPECT_TRUE(listed(r.out, "20240501 - 080000.Tvl",
                       "backup sound, database not checked inside (" + why + ")"))
        << r.out;

    // With --deep, a restore depends on the check, so one that could not be made stops it, even
    // though the backup is sound.
    r = runTvl({"restore", "--deep", "20240501 - 080000.Tvl"}, setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: 20240501 - 080000.Tvl: backup sound, database not checked inside (" +
                         why + ")\n");

    r = runTvl({"restore", "--latest"}, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    // The newer backup is ruled out without a copy. For the older one, the format is known but not
    // the tables and rows, so the message gives "Jet 3" alone and the reason why.
    EXPECT_EQ(r.out, "Passed over 20240502 - 080000.Tvl: not an Access database\n"
                     "Chose 20240501 - 080000.Tvl, the newest backup in . that is not damaged "
                     "(Jet 3); its database was not checked inside (" +
                         why +
                         ")\n"
                         "Restored Zorvana 20240501 - 080000.mdb (116.0 KiB, 118784 bytes)\n");
    // Unchecked does not mean altered: the restored file equals the sample byte for byte.
    EXPECT_EQ(readFile(dir / "Zorvana 20240501 - 080000.mdb"), good);
}

} // namespace

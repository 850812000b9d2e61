// tvl looking inside the databases of backups of the sample databases, sound and damaged.
#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

namespace {

std::string baseName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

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
    jet4.at(2 * 4096 + 0x37) = 0xFF;
    return jet4;
}

// $TMPDIR, pointed at a folder of the test's for as long as this lives.
class TempFolderOfOurOwn
{
public:
    explicit TempFolderOfOurOwn(const std::string& folder)
    {
        const char* old = std::getenv("TMPDIR");
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempFolderOfOurOwn()
    {
        if (m_had)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool m_had;
    std::string m_old;
};

TEST(TvlDeep, ListsTheSampleBackupsWithTheirTablesAndRowsAndCatchesTheDamagedOnes)
{
    NEEDS_SAMPLES();
    TempDir dir, temp;
    const TempFolderOfOurOwn tmpdir(temp.path());
    ASSERT_EQ(mkdir((dir / "BKP Tavrel").c_str(), 0755), 0);
    std::vector<std::string> names;
    int day = 10;
    for (const std::string& path : sampleDatabases()) {
        const std::string name = "202401" + std::to_string(day++) + " - 120000.Tvl";
        writeFile(dir / ("BKP Tavrel/" + name), zlibCompress(readFile(path), 9));
        names.push_back(name + " " + baseName(path));
    }
    const Bytes minimal = sample("jet4-adox-minimal.mdb");
    writeFile(dir / "BKP Tavrel/20240201 - 120000.Tvl",
              zlibCompress(makesTheLibraryCrash(minimal), 9));
    const Bytes epi = sample("jet4-epiinfo-sample.mdb");
    writeFile(dir / "BKP Tavrel/20240202 - 120000.Tvl",
              zlibCompress(Bytes(epi.begin(), epi.begin() + 1470464), 9)); // 40%, whole pages

    const TvlResult r = runTvl(dir.path(), {"list", "--deep"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& [row, state] : std::vector<std::pair<std::string, std::string>>{
             {"20240202 - 120000.Tvl", "damaged database (table EstriolAndBirthweight does not "
                                       "read: mdb_read_table: Unable to read page 376)"},
             {"20240201 - 120000.Tvl",
              "damaged database (the library crashed reading it: Segmentation fault)"},
             {"ace-access2019-extdate", "OK, ACE 17, 1 table, 9 rows"},
             {"ace12-access2007-test", "OK, ACE 12, 4 tables, 2 rows"},
             {"ace14-access2010-test", "OK, ACE 14, 4 tables, 2 rows"},
             {"ace14-encrypted", "OK, ACE 14, encrypted: not checked inside"},
             {"jet3-access97-indexcodes", "OK, Jet 3, 29 tables, 1536 rows"},
             {"jet4-epiinfo-sample", "OK, Jet 4, 93 tables, 10825 rows"},
         }) {
        std::string name = row;
        for (const std::string& n : names)
            if (n.find(row) != std::string::npos)
                name = n.substr(0, n.find(".Tvl") + 4);
        EXPECT_TRUE(std::regex_search(
            r.out, std::regex("\n  " + name + " .*  " +
                              std::regex_replace(state, std::regex("[()]"), "\\$&") + "\n")))
            << row << ": " << state << "\n"
            << r.out;
    }
    // The expanded copies were never in any folder: not in $TMPDIR, not beside the backups.
    EXPECT_TRUE(temp.list().empty());
    EXPECT_EQ(dir.list(), std::vector<std::string>{"BKP Tavrel"});
}

TEST(TvlDeep, RestoreLatestPassesOverADamagedDatabaseAndVerifySaysWhy)
{
    NEEDS_SAMPLES();
    TempDir dir;
    const Bytes good = sample("jet3-access97-small.mdb");
    writeFile(dir / "20240301 - 080000.Tvl", zlibCompress(good, 9));
    writeFile(dir / "20240302 - 080000.Tvl",
              zlibCompress(makesTheLibraryCrash(sample("jet4-adox-minimal.mdb")), 9));
    writeFile(dir / "20240303 - 080000.Tvl", zlibCompress(sample("ace14-encrypted.accdb"), 9));

    TvlResult r = runTvl(dir.path(), {"verify", "--deep", "20240301 - 080000.Tvl",
                                      "20240302 - 080000.Tvl", "20240303 - 080000.Tvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "20240301 - 080000.Tvl: OK, database of 116.0 KiB, 118784 bytes (Jet 3, 4 "
                     "tables, 2 rows)\n"
                     "20240303 - 080000.Tvl: OK, database of 420.0 KiB, 430080 bytes (ACE 14, "
                     "encrypted: not checked inside)\n");
    EXPECT_EQ(r.err, "tvl: 20240302 - 080000.Tvl: damaged database (the library crashed reading "
                     "it: Segmentation fault)\n");

    r = runTvl(dir.path(), {"restore", "--deep", "20240302 - 080000.Tvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: 20240302 - 080000.Tvl: damaged database (the library crashed reading "
                     "it: Segmentation fault)\n");
    EXPECT_EQ(dir.list().size(), 3u); // nothing restored

    // By its backup alone the newest is sound; --latest looks inside and passes over it.
    std::remove((dir / "20240303 - 080000.Tvl").c_str());
    r = runTvl(dir.path(), {"restore", "--latest"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Passed over 20240302 - 080000.Tvl: damaged database (the library crashed "
                     "reading it: Segmentation fault)\n"
                     "Chose 20240301 - 080000.Tvl, the newest sound backup in . (Jet 3, 4 tables, "
                     "2 rows)\n"
                     "Restored Zorvana 20240301 - 080000.mdb (116.0 KiB, 118784 bytes)\n");
    EXPECT_EQ(readFile(dir / "Zorvana 20240301 - 080000.mdb"), good);
}

} // namespace

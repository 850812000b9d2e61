// tvl salvage on backups of the sample databases cut short: what it keeps is the database's first
// bytes exactly, and every table that it calls complete is the intact database's table.
#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

Bytes prefix(const Bytes& b, std::size_t n)
{
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

// What a program prints on its standard output (its errors thrown away), run without a shell.
std::string output(const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("no pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        throw std::runtime_error(args[0] + " did not run (it comes with mdbtools: "
                                           "scripts/install-deps.sh)");
    return text;
}

// A table as mdbtools' own mdb-export gives it, binary values in hex. Reading a cut file the
// library may first dump property blocks that it cannot parse on standard output: what comes
// before the table's header line (the intact table's first line) is left out.
std::string exported(const std::string& database, const std::string& table,
                     const std::string& header = {})
{
    const std::string text = output({"mdb-export", "-b", "hex", database, table});
    const std::size_t start = header.empty() ? 0 : text.find(header);
    return start == std::string::npos ? text : text.substr(start);
}

// What the JSON report says of each user table: name, state.
std::map<std::string, std::string> tableStates(const std::string& json)
{
    std::map<std::string, std::string> states;
    const std::regex table("\"name\": \"([^\"]*)\",\n *\"state\": \"([a-z]+)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), table);
         it != std::sregex_iterator(); ++it)
        states[(*it)[1]] = (*it)[2];
    return states;
}

TEST(TvlSalvage, KeepsTheDatabasesFirstPagesAndEveryTableItCallsCompleteIsExact)
{
    NEEDS_SAMPLES();
    int complete = 0;
    for (const std::string& path : sampleDatabases()) {
        const Bytes database = readFile(path);
        const Bytes backup = zlibCompress(database, 9);
        std::map<std::string, std::string> intact; // exports of the intact tables, as needed
        for (const double share : {0.25, 0.5, 0.75, 0.9, 0.99}) {
            SCOPED_TRACE(baseName(path) + " cut at " + std::to_string(share));
            TempDir dir;
            const Bytes cut = prefix(backup, static_cast<std::size_t>(backup.size() * share));
            writeFile(dir / "cut.Tvl", cut);
            const TvlResult r = runTvl(dir.path(), {"salvage", "cut.Tvl", "--json"});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string partial = dir / "Zorvana cut PARCIAL.mdb";
            const Bytes kept = readFile(partial);
            // Whole pages, and exactly the database's first bytes.
            const std::size_t page = database[0x14] == 0 ? 2048 : 4096;
            EXPECT_EQ(kept.size() % page, 0u);
            EXPECT_GT(kept.size(), 0u);
            EXPECT_LT(kept.size(), database.size());
            EXPECT_TRUE(kept == prefix(database, kept.size()));

            for (const auto& [table, state] : tableStates(r.out)) {
                if (state != "complete")
                    continue;
                ++complete;
                if (!intact.count(table))
                    intact[table] = exported(path, table);
                const std::string header = intact[table].substr(0, intact[table].find('\n') + 1);
                EXPECT_EQ(exported(partial, table, header), intact[table]) << table;
            }

            // The same cut in a copy that died after its file had been extended with zeros to
            // its full size: the same bytes kept, the same report but for the zeros.
            Bytes zeroTail = cut;
            zeroTail.resize(backup.size());
            writeFile(dir / "zeros.Tvl", zeroTail);
            const TvlResult z = runTvl(dir.path(), {"salvage", "zeros.Tvl", "--json"});
            ASSERT_EQ(z.status, 0) << z.err;
            EXPECT_EQ(readFile(dir / "Zorvana zeros PARCIAL.mdb"), kept);
            EXPECT_EQ(tableStates(z.out), tableStates(r.out));
            std::size_t end = cut.size(); // a cut may itself end in zeros
            while (end > 0 && cut[end - 1] == 0)
                --end;
            EXPECT_NE(z.out.find("\"zeroBytesIgnored\": " + std::to_string(backup.size() - end)),
                      std::string::npos)
                << z.out;
        }
    }
    // The cuts leave many tables whole: the comparison above is no empty one.
    EXPECT_GT(complete, 100);
}

// In a Jet 4 file, byte 0x37 of a table's definition page is the row of its page usage map;
// another row there sends the library through garbage until it dies of SIGSEGV. The EColi
// sample defines its table codeassignedarea on page 18.
Bytes crashesInATable(Bytes ecoli)
{
    if (ecoli.at(18 * 4096) != 0x02)
        throw std::runtime_error("codeassignedarea is not where it was");
    ecoli.at(18 * 4096 + 0x37) = 0xFF;
    return ecoli;
}

TEST(TvlSalvage, GoesOnPastATableInWhichTheLibraryCrashes)
{
    NEEDS_SAMPLES();
    TempDir dir;
    const Bytes backup = zlibCompress(crashesInATable(sample("jet4-epiinfo-ecoli.mdb")), 9);
    writeFile(dir / "cut.Tvl", prefix(backup, backup.size() - 2)); // its checksum cut
    const TvlResult r = runTvl(dir.path(), {"salvage", "cut.Tvl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  codeassignedarea +unreadable +the library "
                                                    "crashed reading it: Segmentation fault\n")))
        << r.out;
    EXPECT_NE(r.out.find("  26 tables: 25 complete (1353 rows), 0 partial (0 rows read), 1 "
                         "unreadable\n"),
              std::string::npos)
        << r.out;
}

// A folder whose newest backup was cut short: tvl list points at salvage, which writes a file of
// its own that no restore writes, and never replaces one.
TEST(TvlSalvage, ListPointsAtItAndItWritesAPartialFileBesideTheBackup)
{
    NEEDS_SAMPLES();
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "BKP Tavrel").c_str(), 0755), 0);
    const Bytes database = sample("jet3-access97-indexcodes.mdb");
    const Bytes backup = zlibCompress(database, 9);
    writeFile(dir / "BKP Tavrel/20240530 - 220000.Tvl", backup);
    writeFile(dir / "BKP Tavrel/20240531 - 220000.Tvl", prefix(backup, backup.size() * 9 / 10));

    TvlResult r = runTvl(dir.path(), {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("incomplete backup (unexpected end of file)\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n  tvl salvage BACKUP can recover what an incomplete backup still "
                         "holds\n"),
              std::string::npos)
        << r.out;

    r = runTvl(dir.path(), {"salvage", "BKP Tavrel/20240531 - 220000.Tvl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Salvaged BKP Tavrel/20240531 - 220000.Tvl into BKP "
                          "Tavrel/Zorvana 20240531 - 220000 PARCIAL.mdb: ",
                          0),
              0u)
        << r.out;
    const Bytes kept = readFile(dir / "BKP Tavrel/Zorvana 20240531 - 220000 PARCIAL.mdb");
    EXPECT_TRUE(kept == prefix(database, kept.size()));

    // A restore names its file apart; a partial file already there is not replaced without
    // --force.
    EXPECT_EQ(runTvl(dir.path(), {"restore", "BKP Tavrel/20240530 - 220000.Tvl"}).status, 0);
    EXPECT_EQ(readFile(dir / "BKP Tavrel/Zorvana 20240530 - 220000.mdb"), database);
    writeFile(dir / "BKP Tavrel/Zorvana 20240531 - 220000 PARCIAL.mdb", {'o', 'l', 'd'});
    r = runTvl(dir.path(), {"salvage", "BKP Tavrel/20240531 - 220000.Tvl", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: BKP Tavrel/Zorvana 20240531 - 220000 PARCIAL.mdb: already exists (use "
                     "--force to replace it)\n");
    EXPECT_EQ(readFile(dir / "BKP Tavrel/Zorvana 20240531 - 220000 PARCIAL.mdb"),
              (Bytes{'o', 'l', 'd'}));
    r = runTvl(dir.path(), {"salvage", "BKP Tavrel/20240531 - 220000.Tvl", "-q", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir / "BKP Tavrel/Zorvana 20240531 - 220000 PARCIAL.mdb"), kept);
}

// Only a backup cut short gives exact bytes; anything else is refused, and nothing is written.
TEST(TvlSalvage, RefusesEveryOtherBackupAndKeepsNothing)
{
    const Bytes database = accessLike(200000, 1);
    const Bytes backup = zlibCompress(database, 9);
    // A wrong checksum whose last byte is zero: with its zeros left out it would look cut.
    Bytes wrongChecksum = backup;
    const std::size_t last = wrongChecksum.size() - 1;
    if (wrongChecksum.at(last) != 0)
        wrongChecksum.at(last) = 0;
    else
        wrongChecksum.at(last - 1) ^= 1;
    // The first block's type made the one that no block has.
    Bytes badBlock = prefix(backup, backup.size() / 2);
    badBlock[2] |= 0x06;
    struct Case
    {
        const char* what;
        Bytes backup;
        std::string error;
    };
    const Case cases[] = {
        {"whole", backup, "nothing to salvage: the backup is whole; use restore"},
        {"whole, not a database", zlibCompress(databaseLike(5000), 9),
         "nothing to salvage: the backup is whole; use restore"},
        {"a wrong checksum", wrongChecksum,
         "damaged backup (incorrect data check): only a backup cut short can be salvaged"},
        {"damaged inside", badBlock,
         "damaged backup (invalid block type): only a backup cut short can be salvaged"},
        {"not a backup", databaseLike(5000),
         "not a backup (incorrect header check): only a backup cut short can be salvaged"},
        {"less than a page", prefix(zlibCompress(accessLike(randomBytes(20000)), 9), 3000),
         "nothing to salvage (it holds 2993 bytes before its cut, not one whole page)"},
        {"not a database", prefix(zlibCompress(databaseLike(50000), 9), 3000),
         "nothing to salvage (what it holds does not start like an Access database)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / "b.Tvl", c.backup);
        const TvlResult r = runTvl(dir.path(), {"salvage", "b.Tvl"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "tvl: b.Tvl: " + c.error + "\n") << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(dir.list(), std::vector<std::string>{"b.Tvl"}) << c.what;
    }
    TempDir dir;
    EXPECT_EQ(runTvl(dir.path(), {"salvage", "-"}, "x").status, 2);
    EXPECT_EQ(runTvl(dir.path(), {"salvage", "b.Tvl", "-o", "-"}).status, 2);
}

} // namespace

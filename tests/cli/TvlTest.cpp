// Runs the tvl program as a user would and reads what it prints.
#include "core/Inflater.h"
#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// A zlib stream ends in a four-byte Adler-32 checksum, so flipping the lowest bit of the last byte
// leaves the compressed data intact. The damage comes to light only once everything has been
// decompressed, as "incorrect data check", and the length stays the same, which the JSON test
// relies on. The backup must not be empty, for back() needs a last byte.
Bytes withWrongChecksum(Bytes backup)
{
    backup.back() ^= 1;
    return backup;
}

// Keeps the first size bytes. The callers pass less than the present length; a larger size would
// pad with zeros instead of cutting.
Bytes cutTo(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

// Sets a file's time to a moment of local time.
void setFileTime(const std::string& path, int year, int month, int day, int hour, int minute)
{
    // std::tm counts years from 1900 and months from 0, so 1 May 2024 goes in as 124, 4 and 1.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // -1 lets mktime work out whether summer time held at that moment; a fixed 0 could shift the
    // hour by one.
    local.tm_isdst = -1;
    const utimbuf times{std::mktime(&local), std::mktime(&local)};
    // A failed ASSERT ends only this helper, not the test that called it, which goes on with the
    // file's time unset.
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// A backup folder as a shop has one: a sound backup, newer ones that are damaged, cut short and
// not a database, an older sound one and one whose name holds no date.
struct ShopFolder
{
    TempDir dir;
    // Members are initialised in the order they are declared and goodBackup compresses good, so
    // good must stay above it. The second argument of accessLike settles the version that tvl
    // reports: 1 shows as Jet 4 and 0 as Jet 3 in the list test, 3 as ACE 14 in the verify test.
    const Bytes good = accessLike(100000, 1);
    const Bytes older = accessLike(50000, 0, 2);
    const Bytes goodBackup = zlibCompress(good, 9);

    // The dated names run from 6 May down to 3 May with the sound backup last, so a search from
    // the newest has three to pass over, each for a different reason. copia.Tvl, at 1 May by its
    // file time, is also sound but older, so choosing it would be a mistake the tests can see.
    ShopFolder()
    {
        ForceFolder(dir / "BKP Tavrel");
        writeFile(dir / "BKP Tavrel/20240506 - 090000.Tvl", withWrongChecksum(goodBackup));
        writeFile(dir / "BKP Tavrel/20240505 - 221500.Tvl", zlibCompress(databaseLike(3000), 9));
        writeFile(dir / "BKP Tavrel/20240504 - 221500.Tvl",
                  cutTo(goodBackup, goodBackup.size() / 2));
        writeFile(dir / "BKP Tavrel/20240503 - 221959.Tvl", goodBackup);
        writeFile(dir / "BKP Tavrel/copia.Tvl", zlibCompress(older, 9));
        // Must come after the write, which sets the file's time to the present.
        setFileTime(dir / "BKP Tavrel/copia.Tvl", 2024, 5, 1, 12, 30);
        writeFile(dir / "BKP Tavrel/notes.txt", {'h', 'i'}); // not a backup by its name
    }
    // ASSERT_EQ leaves by a return that fits only void functions, which a constructor is not,
    // hence this helper. Being static, it also serves a test that builds no ShopFolder.
    static void ForceFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }
};

TEST(Tvl, RestoresBesideTheBackupAndRefusesToReplaceWithoutForce)
{
    TempDir dir;
    const Bytes data = accessLike(100000);
    writeFile(dir / "20140217 - 221959.Tvl", zlibCompress(data, 9));

    TvlResult r = runTvl(dir.path(), {"restore", "20140217 - 221959.Tvl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "Zorvana 20140217 - 221959.mdb"), data);
    // 100000 / 1024 = 97.66, shown as 97.7 KiB beside the exact count.
    EXPECT_EQ(r.out, "Restored Zorvana 20140217 - 221959.mdb (97.7 KiB, 100000 bytes)\n");
    EXPECT_EQ(r.err, "");

    // Other contents under the restored file's name let the next checks tell a refusal, which
    // keeps "old", from a replacement, which brings the data back.
    writeFile(dir / "Zorvana 20140217 - 221959.mdb", {'o', 'l', 'd'});
    r = runTvl(dir.path(), {"restore", "20140217 - 221959.Tvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "tvl: Zorvana 20140217 - 221959.mdb: already exists (use --force to replace it)\n");
    EXPECT_EQ(readFile(dir / "Zorvana 20140217 - 221959.mdb"), (Bytes{'o', 'l', 'd'}));

    r = runTvl(dir.path(), {"restore", "20140217 - 221959.Tvl", "--force", "--quiet"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(readFile(dir / "Zorvana 20140217 - 221959.mdb"), data);
}

TEST(Tvl, BackupGoesToTheBackupFolderAndRestoresToTheGivenName)
{
    TempDir dir;
    const Bytes data = accessLike(70000);
    writeFile(dir / "Zorvana.mdb", data);

    TvlResult r = runTvl(dir.path(), {"backup", "Zorvana.mdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The match holds iterators into r.out, not copies, so r must not change while m is in use.
    // The restore below is still in order: m[1] is read into its arguments before the result is
    // assigned to r.
    std::smatch m;
    // The time of the backup is not known beforehand, so the name is matched by its digits and
    // captured. It is an ASSERT because without a match there is no path to read back.
    ASSERT_TRUE(std::regex_match(
        r.out, m,
        std::regex("Backed up Zorvana.mdb to (BKP Tavrel/\\d{8} - \\d{6}\\.Tvl) \\(.*\\)\n")))
        << r.out;
    EXPECT_EQ(readFile(dir / m[1]), zlibCompress(data, 9));

    r = runTvl(dir.path(), {"restore", m[1], "-o", "copy.mdb"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / "copy.mdb"), data);
}

TEST(Tvl, VerifiesEachBackupAndWarnsAboutOddOnes)
{
    TempDir dir;
    const Bytes access = accessLike(4000, 3);
    writeFile(dir / "good.Tvl", zlibCompress(access, 9));
    Bytes trailing = zlibCompress(access, 9);
    trailing.insert(trailing.end(), 10, 0);
    writeFile(dir / "trailing.Tvl", trailing);
    writeFile(dir / "other.Tvl", zlibCompress(databaseLike(10), 9));
    writeFile(dir / "bad.Tvl", withWrongChecksum(zlibCompress(access, 9)));

    // Warnings go to stderr and leave the status at 0, while each file keeps its OK line on
    // stdout. 4000 / 1024 = 3.906 gives 3.9 KiB; the 10-byte database, below one KiB, has its size
    // stated once.
    TvlResult r = runTvl(dir.path(), {"verify", "good.Tvl", "trailing.Tvl", "other.Tvl"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "good.Tvl: OK, database of 3.9 KiB, 4000 bytes (ACE 14)\n"
                     "trailing.Tvl: OK, database of 3.9 KiB, 4000 bytes (ACE 14)\n"
                     "other.Tvl: OK, database of 10 bytes\n");
    EXPECT_EQ(r.err,
              "tvl: warning: trailing.Tvl: 10 bytes after the end of the backup are ignored\n"
              "tvl: warning: other.Tvl: the restored file would not be an Access database\n");

    // One damaged file is enough for status 1, and the sound one beside it adds nothing to stderr.
    r = runTvl(dir.path(), {"verify", "good.Tvl", "bad.Tvl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: bad.Tvl: damaged backup (incorrect data check)\n");
    EXPECT_EQ(dir.list().size(), 4u); // verify writes nothing
}

// The warnings match verify's in cause but not in words: verify says that trailing bytes "are
// ignored", restore that they "were left out", and for a database that is not Access restore names
// the file it wrote instead of the backup. The status stays 0 in both.
TEST(Tvl, RestoreWarnsAsVerifyDoes)
{
    TempDir dir;
    Bytes trailing = zlibCompress(accessLike(3000), 9);
    trailing.insert(trailing.end(), 7, 0);
    writeFile(dir / "trailing.Tvl", trailing);
    writeFile(dir / "text.Tvl", zlibCompress(databaseLike(3000), 9));

    TvlResult r = runTvl(dir.path(), {"restore", "trailing.Tvl"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "tvl: warning: trailing.Tvl: 7 bytes after the end of the backup were left out\n");
    r = runTvl(dir.path(), {"restore", "text.Tvl"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "tvl: warning: Zorvana text.mdb: it is not an Access database\n");
}

// Every error, usage errors included, is one line: "tvl: WHAT-THE-USER-TYPED: what happened
// (the system's, zlib's or the option parser's words)", and leaves nothing behind.
TEST(Tvl, EveryErrorHasOneShape)
{
    TempDir dir;
    const Bytes backup = zlibCompress(accessLike(20000), 9);
    writeFile(dir / "bad.Tvl", withWrongChecksum(backup));
    // Five bytes less takes away the four-byte checksum and the last byte of compressed data, so
    // the input ends before the stream does.
    writeFile(dir / "cut.Tvl", cutTo(backup, backup.size() - 5));
    writeFile(dir / "empty.Tvl", {});
    // A zlib header, read as a 16-bit big-endian number, must be a multiple of 31. "de" is 0x6465
    // = 25701, which leaves 2, so the very first check turns the file down.
    writeFile(dir / "notes.Tvl", {'d', 'e', 'a', 'r', ' ', 'd', 'i', 'a', 'r', 'y'});
    writeFile(dir / "good.Tvl", backup);
    writeFile(dir / "out.mdb", {'o', 'l', 'd'});
    ShopFolder::ForceFolder(dir / "sub");
    // Taken once all the files are in place and compared after each run, so a file left behind by
    // a failing command shows up at the case that left it.
    const auto before = dir.list();

    struct Case
    {
        std::vector<std::string> args;
        // 1 when the command was understood but failed, 2 when the command line itself was wrong.
        int status;
        std::string err;
    };
    // The system's part of a message comes from systemText, so these cases follow its wording. The
    // words of tvl, zlib and the option parser are spelled out, and a change to them has to be
    // made here too.
    const Case cases[] = {
        {{"restore", "bad.Tvl"}, 1, "tvl: bad.Tvl: damaged backup (incorrect data check)\n"},
        {{"restore", "cut.Tvl"}, 1, "tvl: cut.Tvl: incomplete backup (unexpected end of file)\n"},
        {{"verify", "empty.Tvl"},
         1,
         "tvl: empty.Tvl: incomplete backup (unexpected end of file)\n"},
        {{"restore", "notes.Tvl"}, 1, "tvl: notes.Tvl: not a backup (incorrect header check)\n"},
        {{"restore", "missing.Tvl"},
         1,
         "tvl: missing.Tvl: cannot open (" + systemText(Fault::FileNotFound) + ")\n"},
        {{"verify", "sub"}, 1, "tvl: sub: cannot open (" + systemText(Fault::IsAFolder) + ")\n"},
        {{"restore", "good.Tvl", "-o", "nao/existe.mdb"},
         1,
         "tvl: nao/existe.mdb: cannot create (" + systemText(Fault::PathNotFound) + ")\n"},
        {{"restore", "good.Tvl", "-o", "out.mdb"},
         1,
         "tvl: out.mdb: already exists (use --force to replace it)\n"},
        {{"backup", "nada.mdb", "-o", "x.Tvl"},
         1,
         "tvl: nada.mdb: cannot open (" + systemText(Fault::FileNotFound) + ")\n"},
        {{"list", "nope"}, 1, "tvl: nope: cannot open (" + systemText(Fault::FileNotFound) + ")\n"},
        {{"restore", "--latest", "sub"}, 1, "tvl: sub: no backups (.Tvl files) in this folder\n"},
        {{"restore"},
         2,
         "tvl: restore: wrong usage, see tvl restore --help (BACKUP is required)\n"},
        {{"restore", "--latest", "--deep", "--no-deep"},
         2,
         "tvl: restore: wrong usage, see tvl restore --help (--deep and --no-deep exclude each "
         "other)\n"},
        {{"verify", "--fast", "good.Tvl"},
         2,
         "tvl: verify: wrong usage, see tvl verify --help (The following argument was not "
         "expected: --fast)\n"},
        {{}, 2, "tvl: wrong usage, see tvl --help (A subcommand is required)\n"},
    };
    for (const Case& c : cases) {
        const TvlResult r = runTvl(dir.path(), c.args);
        // Labels a failure with the first and last argument, as in "restore bad.Tvl". The case
        // without arguments needs its own label, since args[0] and back() must not be used on an
        // empty vector.
        const std::string what = c.args.empty() ? "(nothing)" : c.args[0] + " " + c.args.back();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(dir.list(), before) << what;
    }
}

TEST(Tvl, HelpAndVersion)
{
    TempDir dir;
    const TvlResult help = runTvl(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Examples:"), std::string::npos);
    // Each command's help gives its own examples, and only those; the program's gives them all.
    const char* const commands[] = {"restore", "backup", "verify", "list", "salvage"};
    for (const std::string command : commands) {
        const TvlResult own = runTvl(dir.path(), {command, "--help"});
        EXPECT_EQ(own.status, 0) << command;
        for (const std::string other : commands) {
            // The newline and two spaces tie the search to the start of an example line, and the
            // space after the name to the whole command, so a mention in running text does not
            // count. The comparison below works both ways: a command's own example must be there
            // and the others must not.
            const std::string example = "\n  tvl " + other + " ";
            EXPECT_NE(help.out.find(example), std::string::npos) << other;
            EXPECT_EQ(own.out.find(example) != std::string::npos, other == command)
                << command << " --help:\n"
                << own.out;
        }
    }
    // The inflater's name is asked for instead of written out, so the test holds for whichever one
    // is the default.
    EXPECT_EQ(runTvl(dir.path(), {"--version"}).out,
              "tvl 1.0.0\ninflater: " + InflaterName(DefaultInflater()) + "\n");
}

TEST(Tvl, ListsTheBackupFolderNewestFirstWithTheStateOfEach)
{
    ShopFolder shop;
    const TvlResult r = runTvl(shop.dir.path(), {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Sizes to the tenth of a unit; the exact numbers are the JSON's.
    const std::string size = " +[0-9.]+ (B|KiB) ";
    // Each row is a regular expression: parentheses and asterisks meant literally are escaped, and
    // " +" takes up the padding of the columns. A backup that does not decompress to its end has
    // "-" for database size and ratio. For copia.Tvl, 50000 / 1024 = 48.83 gives 48.8 KiB.
    const std::vector<std::string> rows = {
        "Backups in BKP Tavrel, newest first:",
        "  FILE +DATE +BACKUP +DATABASE +RATIO +STATE",
        "  20240506 - 090000.Tvl  2024-05-06 09:00:00 " + size +
            " +- +-  damaged backup "
            "\\(incorrect data check\\)",
        "  20240505 - 221500.Tvl  2024-05-05 22:15:00 " + size + size +
            " +[0-9.]+%  not an Access database",
        "  20240504 - 221500.Tvl  2024-05-04 22:15:00 " + size +
            " +- +-  incomplete backup \\(unexpected end of file\\)",
        "  20240503 - 221959.Tvl  2024-05-03 22:19:59 " + size + " +97.7 KiB +[0-9.]+%  OK, Jet 4",
        "  copia.Tvl              2024-05-01 12:30:00\\*" + size +
            " +48.8 KiB +[0-9.]+%  OK, Jet 3",
        "  \\* the file's time: its name holds no date",
        "  tvl salvage BACKUP can recover what an incomplete backup still holds",
    };
    std::string pattern;
    for (const std::string& row : rows)
        pattern += row + "\n";
    // regex_match has to cover the whole output, so an extra row, such as one for notes.txt, fails
    // the test.
    EXPECT_TRUE(std::regex_match(r.out, std::regex(pattern))) << r.out;
}

TEST(Tvl, ListsAsJsonForScripts)
{
    ShopFolder shop;
    const TvlResult r = runTvl(shop.dir.path(), {"list", "--json", "BKP Tavrel"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t goodSize = shop.goodBackup.size();
    char ratio[32];
    // The ratio is a fraction here, not the percentage of the table, with four significant digits:
    // a backup of 12340 bytes would give 0.1234. Dividing by 100000.0 matters, as whole-number
    // division would give 0.
    std::snprintf(ratio, sizeof ratio, "%.4g", goodSize / 100000.0);
    // Searched for character by character, so the order of the fields, the indentation and the
    // line breaks are part of what is expected. A new field must be added both here and in the
    // damaged entry.
    const std::string good = R"({
          "name": "20240503 - 221959.Tvl",
          "file": "BKP Tavrel/20240503 - 221959.Tvl",
          "date": "2024-05-03T22:19:59",
          "dateFromName": true,
          "backupSize": )" + std::to_string(goodSize) +
                             R"(,
          "databaseSize": 100000,
          "ratio": )" + ratio +
                             R"(,
          "state": "ok",
          "reason": null,
          "version": "Jet 4",
          "encrypted": false,
          "bytesAfterEnd": 0,
          "checkedInside": false,
          "tables": null,
          "rows": null,
          "note": null,
          "salvageable": false
        })";
    // The backup's size equals the good one's because only a bit was flipped. What could not be
    // learnt from it is null, not 0 or false.
    const std::string damaged = R"({
          "name": "20240506 - 090000.Tvl",
          "file": "BKP Tavrel/20240506 - 090000.Tvl",
          "date": "2024-05-06T09:00:00",
          "dateFromName": true,
          "backupSize": )" + std::to_string(goodSize) +
                                R"(,
          "databaseSize": null,
          "ratio": null,
          "state": "damaged-backup",
          "reason": "incorrect data check",
          "version": null,
          "encrypted": null,
          "bytesAfterEnd": null,
          "checkedInside": false,
          "tables": null,
          "rows": null,
          "note": null,
          "salvageable": false
        })";
    // rfind from position 0 can match only at the very start, so this tests a prefix. It also
    // fixes the order: the damaged backup of 6 May, the newest, is the first entry, and the comma
    // shows that another follows.
    EXPECT_EQ(r.out.rfind("{\n  \"folders\": [\n    {\n      \"folder\": \"BKP Tavrel\",\n"
                          "      \"error\": null,\n      \"backups\": [\n        " +
                              damaged + ",\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find(good), std::string::npos) << r.out;
    // Gathers the states in the order they are printed, which checks the sorting and the number of
    // entries at once: 6, 5, 4 and 3 May, then copia.Tvl.
    std::string order;
    const std::regex state("\"state\": \"([a-z-]+)\"");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), state);
         it != std::sregex_iterator(); ++it)
        order += (*it)[1].str() + " ";
    EXPECT_EQ(order, "damaged-backup not-access incomplete-backup ok ok ");
    // The incomplete backup, and it alone, is one that tvl salvage can recover from.
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\"state\": \"incomplete-backup\",[^}]*\"salvageable\": true\n")))
        << r.out;
    // The first and the last occurrence being the same means there is just one. With none at all
    // the two would also agree, which is why the search above is needed.
    EXPECT_EQ(r.out.find("\"salvageable\": true"), r.out.rfind("\"salvageable\": true"));
    EXPECT_NE(r.out.find("\"date\": \"2024-05-01T12:30:00\",\n          \"dateFromName\": false"),
              std::string::npos);
}

// Any file name makes a valid JSON string: quotes and control characters escaped, bytes that are
// no UTF-8 each replaced by U+FFFD.
TEST(Tvl, ListsOddNamesAsValidJsonStrings)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a\"b\\c.Tvl", R"("a\"b\\c.Tvl")"},
        {"tab\there\nand\x01.Tvl", R"("tab\there\nand\u0001.Tvl")"},
        {"caf\xE9 \xC3\xA7.Tvl", "\"caf\xEF\xBF\xBD \xC3\xA7.Tvl\""},
    };
    TempDir dir;
    for (const auto& [name, json] : cases)
        writeFile(dir / name, zlibCompress(accessLike(5000, 1), 9));
    // No folder is named and there is no BKP Tavrel here, so the list is of the folder that tvl
    // runs in.
    const TvlResult r = runTvl(dir.path(), {"list", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& [name, json] : cases)
        EXPECT_NE(r.out.find("\"name\": " + json + ",\n"), std::string::npos) << json << r.out;
}

TEST(Tvl, RestoresTheLatestSoundBackupAndSaysWhatItPassedOver)
{
    ShopFolder shop;
    // Made-up databases: the deep check, which --latest runs by default, would see through them.
    TvlResult r = runTvl(shop.dir.path(), {"restore", "--latest", "--no-deep"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Passed over 20240506 - 090000.Tvl: damaged backup (incorrect data check)\n"
              "Passed over 20240505 - 221500.Tvl: not an Access database\n"
              "Passed over 20240504 - 221500.Tvl: incomplete backup (unexpected end of file); tvl "
              "salvage can recover what it still holds\n"
              "Chose 20240503 - 221959.Tvl, the newest sound backup in BKP Tavrel (Jet 4)\n"
              "Restored BKP Tavrel/Zorvana 20240503 - 221959.mdb (97.7 KiB, 100000 bytes)\n");
    // The database lands beside the chosen backup, inside BKP Tavrel, although the command ran in
    // the folder above.
    EXPECT_EQ(readFile(shop.dir / "BKP Tavrel/Zorvana 20240503 - 221959.mdb"), shop.good);

    // To standard output: the database's bytes and nothing else; the choice on stderr.
    r = runTvl(shop.dir.path(), {"restore", "--latest", "--no-deep", "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Built from a range, so zero bytes in the database are compared too instead of ending the
    // string.
    EXPECT_EQ(r.out, std::string(shop.good.begin(), shop.good.end()));
    EXPECT_EQ(r.err,
              "Passed over 20240506 - 090000.Tvl: damaged backup (incorrect data check)\n"
              "Passed over 20240505 - 221500.Tvl: not an Access database\n"
              "Passed over 20240504 - 221500.Tvl: incomplete backup (unexpected end of file); tvl "
              "salvage can recover what it still holds\n"
              "Chose 20240503 - 221959.Tvl, the newest sound backup in BKP Tavrel (Jet 4)\n");

    // None sound: nothing restored.
    TempDir bad;
    // With no BKP Tavrel in it, this folder is itself searched, which is why the error names it as
    // ".".
    writeFile(bad / "20240101 - 000000.Tvl", withWrongChecksum(shop.goodBackup));
    r = runTvl(bad.path(), {"restore", "--latest", "--no-deep", "-o", "out.mdb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Passed over 20240101 - 000000.Tvl: damaged backup (incorrect data check)\n");
    EXPECT_EQ(r.err, "tvl: .: no sound backup (1 backup, none sound)\n");
    EXPECT_EQ(bad.list(), std::vector<std::string>{"20240101 - 000000.Tvl"});
}

// A program that reads a backup as tvl does (another tvl verify, for one) holds it against
// writers only: tvl reads it too, and --latest does not pass over it.
TEST(Tvl, ABackupThatAnotherProgramReadsIsReadToo)
{
    ShopFolder shop;
    const std::string backup = shop.dir / "BKP Tavrel/20240503 - 221959.Tvl";
    // O_CLOEXEC keeps the descriptor, and the lock that goes with it, out of the tvl processes
    // started below; the lock must belong to another program.
    const int reader = open(backup.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Shared locks get on with each other and shut out only an exclusive one, so these runs fail
    // if tvl asks for an exclusive lock to read. LOCK_NB makes a lock that cannot be had fail at
    // once instead of waiting.
    ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);

    TvlResult r = runTvl(shop.dir.path(), {"verify", "BKP Tavrel/20240503 - 221959.Tvl"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = runTvl(shop.dir.path(), {"restore", "--latest", "--no-deep", "-o", "out.mdb"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(shop.dir / "out.mdb"), shop.good);
    close(reader);
}

// An entry named *.Tvl that cannot be opened is a row of its own, which says why; the folder
// lists all the same, and --latest passes over it.
TEST(Tvl, AnEntryThatCannotBeOpenedIsARowOfItsOwn)
{
    ShopFolder shop;
    const std::string folder = shop.dir / "BKP Tavrel/";
    // The link's target does not exist, so the name is in the folder but opening it reports a
    // missing file. All three entries are dated June and so come before the shop's own backups.
    ASSERT_EQ(symlink("nowhere.Tvl", (folder + "20240601 - 120000.Tvl").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "20240602 - 120000.Tvl").c_str(), 0755), 0);
    // Opening a FIFO to read normally waits for a writer, and none comes here, so a plain open
    // would hang the run instead of failing.
    ASSERT_EQ(mkfifo((folder + "20240603 - 120000.Tvl").c_str(), 0644), 0);

    TvlResult r = runTvl(shop.dir.path(), {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& [name, why] : {std::pair{"20240601 - 120000.Tvl", Fault::FileNotFound},
                                    std::pair{"20240602 - 120000.Tvl", Fault::IsAFolder}})
        EXPECT_TRUE(std::regex_search(
            r.out,
            std::regex(name + std::string(" .* -  cannot open \\(") + systemText(why) + "\\)\n")))
            << r.out;
    // Checked apart from the other two because its reason is a fixed text, not one that systemText
    // gives.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("20240603 - 120000.Tvl .* -  cannot open "
                                                    "\\(Not a regular file\\)\n")))
        << r.out;
    EXPECT_NE(r.out.find("20240503 - 221959.Tvl"), std::string::npos) << r.out;

    r = runTvl(shop.dir.path(), {"list", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"state\": \"cannot-open\",\n          \"reason\": \"Not a regular "
                         "file\""),
              std::string::npos)
        << r.out;

    r = runTvl(shop.dir.path(), {"restore", "--latest", "--no-deep", "-o", "out.mdb"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A prefix test again: the three are passed over newest first, from 3 June to 1 June, before
    // the search reaches the backups of May.
    EXPECT_EQ(r.out.rfind("Passed over 20240603 - 120000.Tvl: cannot open (Not a regular file)\n"
                          "Passed over 20240602 - 120000.Tvl: cannot open (" +
                              systemText(Fault::IsAFolder) +
                              ")\n"
                              "Passed over 20240601 - 120000.Tvl: cannot open (" +
                              systemText(Fault::FileNotFound) + ")\n",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(readFile(shop.dir / "out.mdb"), shop.good);
}

} // namespace

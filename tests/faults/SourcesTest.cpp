// Sources that are no file in a folder, both ways tvl makes a new file: /dev/stdin and FIFOs
// elsewhere get their default outputs in the current folder (never in /dev), and the bytes after
// a backup's end are all counted, a pipe read to its end for it.
#include "faults/FaultSupport.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

using Check = std::function<void(const TempDir&, const TvlResult&)>;

struct Case
{
    const char* name;
    // What the folder holds before; may return what keeps running beside tvl (a FIFO's writer).
    std::function<std::shared_ptr<void>(const TempDir&)> setup;
    std::vector<std::string> args; // run in the folder
    Bytes input;                   // its standard input
    bool inputIsPipe;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> created; // what the folder gains
    Check check;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

Bytes withTrailingMegabyte()
{
    Bytes bytes = backup();
    bytes.resize(bytes.size() + 1000000, 0);
    return bytes;
}

// A FIFO in another folder, other/x.Tvl, that gives bytes.
std::function<std::shared_ptr<void>(const TempDir&)> fifoElsewhere(const Bytes& bytes)
{
    return [bytes](const TempDir& dir) {
        mkdir((dir / "other").c_str(), 0755);
        return std::shared_ptr<void>(std::make_shared<FifoWriter>(dir / "other/x.Tvl", bytes));
    };
}

// The one backup in BKP Tavrel, of the database.
void oneBackupHere(const TempDir& dir, const TvlResult&)
{
    const auto made = listFolder(dir / "BKP Tavrel");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(readFile(dir / "BKP Tavrel/" + made[0]), backup());
}

// What in folder has a name that tvl gives: where a default output beside a device would go.
std::vector<std::string> ofTvlIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const std::string& name : listFolder(folder))
        if (name.rfind("Zorvana", 0) == 0 || name == "BKP Tavrel" || name.rfind(".tvl-", 0) == 0)
            names.push_back(name);
    return names;
}

const std::string kNeedsAName = "tvl: restore: wrong usage, see tvl restore --help (restoring "
                                "/dev/stdin, which names no file, needs -o DATABASE (or -o -))\n";

const std::vector<Case> kCases = {
    {"RestoreOfDevStdinFromAFile",
     nullptr,
     {"restore", "/dev/stdin"},
     backup(),
     false,
     2,
     "",
     kNeedsAName,
     {},
     nullptr},
    {"RestoreOfDevStdinFromAPipe",
     nullptr,
     {"restore", "/dev/stdin"},
     backup(),
     true,
     2,
     "",
     kNeedsAName,
     {},
     nullptr},
    {"BackupOfDevStdinFromAFile",
     nullptr,
     {"backup", "/dev/stdin", "-q"},
     database(),
     false,
     0,
     "",
     "",
     {"BKP Tavrel"},
     oneBackupHere},
    {"BackupOfDevStdinFromAPipe",
     nullptr,
     {"backup", "/dev/stdin", "-q"},
     database(),
     true,
     0,
     "",
     "",
     {"BKP Tavrel"},
     oneBackupHere},
    {"RestoreOfAFifoElsewhere",
     fifoElsewhere(backup()),
     {"restore", "other/x.Tvl"},
     {},
     false,
     0,
     restoredLine("Zorvana x.mdb"),
     "",
     {"Zorvana x.mdb", "other"},
     [](const TempDir& dir, const TvlResult&) {
         EXPECT_EQ(readFile(dir / "Zorvana x.mdb"), database());
         EXPECT_EQ(listFolder(dir / "other"), std::vector<std::string>{"x.Tvl"});
     }},
    {"BackupOfAFifoElsewhere",
     fifoElsewhere(database()),
     {"backup", "other/x.Tvl", "-q"},
     {},
     false,
     0,
     "",
     "",
     {"BKP Tavrel", "other"},
     [](const TempDir& dir, const TvlResult& r) {
         oneBackupHere(dir, r);
         EXPECT_EQ(listFolder(dir / "other"), std::vector<std::string>{"x.Tvl"});
     }},
    {"RestoreOfAPipeWithAMegabyteAfterTheEnd",
     nullptr,
     {"restore", "-", "-o", "r.mdb"},
     withTrailingMegabyte(),
     true,
     0,
     restoredLine("r.mdb"),
     "tvl: warning: -: 1000000 bytes after the end of the backup were left out\n",
     {"r.mdb"},
     [](const TempDir& dir, const TvlResult&) { EXPECT_EQ(readFile(dir / "r.mdb"), database()); }},
    {"VerifyOfAPipeWithAMegabyteAfterTheEnd",
     nullptr,
     {"verify", "-"},
     withTrailingMegabyte(),
     true,
     0,
     "-: OK, database of 293.0 KiB, 300000 bytes (Jet 4)\n",
     "tvl: warning: -: 1000000 bytes after the end of the backup are ignored\n",
     {},
     nullptr},
    // The command line drops ".Tvl" only where the name ends with it.
    {"DefaultNameOfABackupWithoutTvl",
     [](const TempDir& dir) {
         writeFile(dir / "20240101", backup());
         return std::shared_ptr<void>();
     },
     {"restore", "20240101"},
     {},
     false,
     0,
     restoredLine("Zorvana 20240101.mdb"),
     "",
     {"Zorvana 20240101.mdb"},
     [](const TempDir& dir, const TvlResult&) {
         EXPECT_EQ(readFile(dir / "Zorvana 20240101.mdb"), database());
     }},
};

class Sources : public ::testing::TestWithParam<std::tuple<Case, Way>>
{
};

TEST_P(Sources, BehaveAsBuilt)
{
    const Case& c = std::get<0>(GetParam());
    TempDir dir;
    std::shared_ptr<void> beside;
    if (c.setup)
        beside = c.setup(dir);
    const std::vector<std::string> before = dir.list();
    const std::vector<std::string> devBefore = ofTvlIn("/dev");

    TvlSetup setup;
    setup.folder = dir.path();
    setup.environment = environmentFor(std::get<1>(GetParam()));
    setup.input = text(c.input);
    setup.inputIsPipe = c.inputIsPipe;
    const TvlResult r = runTvl(c.args, setup);

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), c.created.begin(), c.created.end());
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(dir.list(), expected) << "the folder holds something new";
    EXPECT_EQ(ofTvlIn("/dev"), devBefore) << "a default output went into /dev";
    if (c.check)
        c.check(dir, r);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sources,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Way::Unnamed, Way::Named)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    nameOf(std::get<1>(info.param));
                         });

} // namespace

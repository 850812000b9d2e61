/*
 * Checks that copying a database into a zlib backup and back gives the same bytes, and that a copy
 * which fails or is cancelled leaves the folder as it was. restaura and fazBackUp give both
 * directions one signature, so tables of cases can run either; failure() runs a copy that must
 * raise a given exception and hands its texts back for comparison. The tests build their own
 * TempDir and share no files. Where a copy fails they look at the folder's listing as well as the
 * exception, since a forgotten temporary file would show only there.
 */
#include "core/CopiaBackUp.h"

#include "support/TestFiles.h"
#include "system/Exceptions.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

const Bytes kOld = {'O', 'L', 'D'};

// Holds copies of the texts, since the exception is gone once its catch block ends.
struct Raised
{
    std::string message;
    std::string detail;
};

// One direction of the copy: RestauraBackUp or FazBackUp, replacing a file as the window does.
using Copia = void (*)(const std::string& banco, const std::string& backUp, const TProgresso&);

// The database comes first in both directions, so the source is the second argument here and the
// first in fazBackUp.
void restaura(const std::string& banco, const std::string& backUp, const TProgresso& progresso)
{
    RestauraBackUp(banco, backUp, progresso);
}

void fazBackUp(const std::string& banco, const std::string& backUp, const TProgresso& progresso)
{
    FazBackUp(banco, backUp, progresso);
}

// Runs a copy that must fail with E, and returns what it said.
template <class E> Raised failure(Copia copia, const std::string& banco, const std::string& backUp)
{
    // Only E and types derived from it are caught; another exception goes on to the test
    // framework, which reports it as a failure.
    try {
        copia(banco, backUp, {});
    } catch (const E& e) {
        return {e.Message(), e.Detail()};
    }
    // Reached when the copy ends without an exception. The empty texts returned then let the
    // caller finish its other checks.
    ADD_FAILURE() << "no " << typeid(E).name() << " raised";
    return {};
}

// Sizes around every buffer the copy uses: its 1,024-byte restore reads, its 61,440-byte backup
// chunks and the codec's 65,536-byte pieces, where an exact multiple is the classic trap.
class RoundTrip : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(RoundTrip, BackupIsZlibLevel9AndRestoresByteForByte)
{
    // Random bytes hardly compress, so their backup is about as long as the source and fills the
    // output buffers at other points than the other data does.
    for (const Bytes& data : {databaseLike(GetParam()), randomBytes(GetParam())}) {
        TempDir dir;
        writeFile(dir / "Zorvana.mdb", data);
        FazBackUp(dir / "Zorvana.mdb", dir / "a.Tvl");
        const Bytes backup = readFile(dir / "a.Tvl");
        EXPECT_EQ(backup, zlibCompress(data, 9));
        // Guards the two reads below. 0x78 0xDA is the zlib header for a 32 KiB window at the
        // highest level; as a number it is 30938 = 31 * 998, and the format requires a multiple of
        // 31.
        ASSERT_GE(backup.size(), 2u);
        EXPECT_EQ(backup[0], 0x78);
        EXPECT_EQ(backup[1], 0xDA);

        RestauraBackUp(dir / "restored.mdb", dir / "a.Tvl");
        EXPECT_EQ(readFile(dir / "restored.mdb"), data);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"Zorvana.mdb", "a.Tvl", "restored.mdb"}));
    }
}

// Each buffer size comes with its neighbours, as 1023, 1024 and 1025. 2 * 61440 = 122880 fills two
// backup chunks with nothing left over, and 3 * 65536 + 1 = 196609 leaves a single byte for a
// fourth piece.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(0, 1, 1023, 1024, 1025, 61439, 61440, 61441, 65535,
                                           65536, 65537, 2 * 61440, 2 * 65536, 3 * 65536 + 1,
                                           (1 << 20) + 7));

TEST(Backup, OfAnEmptyDatabaseIsTheEightByteStreamAndRestoresEmpty)
{
    TempDir dir;
    writeFile(dir / "empty.mdb", {});
    FazBackUp(dir / "empty.mdb", dir / "empty.Tvl");
    // Two bytes of header, two of an empty final block and four of checksum: Adler-32 starts at 1,
    // so no data at all gives 00 00 00 01.
    EXPECT_EQ(readFile(dir / "empty.Tvl"), (Bytes{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    RestauraBackUp(dir / "back.mdb", dir / "empty.Tvl");
    EXPECT_EQ(readFile(dir / "back.mdb"), Bytes{});
}

TEST(Restore, AcceptsStreamsOfOtherEncoders)
{
    const Bytes data = databaseLike(200000);
    // At these levels zlib writes a second header byte other than level 9's 0xDA, so a restore
    // that insisted on the header of its own backups would fail here.
    for (int level : {0, 1, Z_DEFAULT_COMPRESSION}) {
        TempDir dir;
        writeFile(dir / "a.Tvl", zlibCompress(data, level));
        RestauraBackUp(dir / "out.mdb", dir / "a.Tvl");
        EXPECT_EQ(readFile(dir / "out.mdb"), data) << "level " << level;
    }
}

TEST(Restore, IgnoresBytesAfterTheEndOfTheStream)
{
    TempDir dir;
    const Bytes data = databaseLike(3000);
    Bytes backup = zlibCompress(data, 9);
    backup.insert(backup.end(), {'j', 'u', 'n', 'k'});
    writeFile(dir / "a.Tvl", backup);
    RestauraBackUp(dir / "out.mdb", dir / "a.Tvl");
    EXPECT_EQ(readFile(dir / "out.mdb"), data);
}

TEST(Restore, ReplacesAnExistingFileWithoutAsking)
{
    TempDir dir;
    writeFile(dir / "out.mdb", kOld);
    writeFile(dir / "a.Tvl", zlibCompress(databaseLike(100), 9));
    RestauraBackUp(dir / "out.mdb", dir / "a.Tvl");
    // databaseLike is called a second time for the comparison, so it has to give the same bytes
    // for the same size.
    EXPECT_EQ(readFile(dir / "out.mdb"), databaseLike(100));
}

struct BadBackup
{
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    Bytes bytes;
    const char* detail; // zlib's words, or ours
};

Bytes validBackup()
{
    return zlibCompress(databaseLike(300000), 9);
}

Bytes truncated()
{
    Bytes b = validBackup();
    b.resize(b.size() / 2);
    return b;
}

Bytes wrongChecksum()
{
    Bytes b = validBackup();
    // The last byte belongs to the checksum, so all 300000 bytes decompress before the error
    // appears: the restore has to undo work already done.
    b.back() ^= 0x01;
    return b;
}

class BadBackups : public ::testing::TestWithParam<BadBackup>
{
};

// Each leaves the folder as it was: no new file, no temporary file, and a database that already
// had the target's name untouched.
TEST_P(BadBackups, FailWithErrorAndLeaveTheFolderAsItWas)
{
    // Run without and with a file under the target's name. The listing shows names only in the
    // first case and cannot tell a replaced file in the second, hence the extra read of its
    // contents.
    for (bool targetExists : {false, true}) {
        TempDir dir;
        writeFile(dir / "a.Tvl", GetParam().bytes);
        if (targetExists)
            writeFile(dir / "Zorvana a.mdb", kOld);
        const auto before = dir.list();

        const auto e = failure<ECompressionError>(restaura, dir / "Zorvana a.mdb", dir / "a.Tvl");
        EXPECT_EQ(e.message, "Error");
        EXPECT_EQ(e.detail, GetParam().detail);
        EXPECT_EQ(dir.list(), before);
        if (targetExists) {
            EXPECT_EQ(readFile(dir / "Zorvana a.mdb"), kOld);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadBackups,
    ::testing::Values(BadBackup{"NotZlib", databaseLike(5000), "incorrect header check"},
                      BadBackup{"Empty", {}, "unexpected end of file"},
                      BadBackup{"Truncated", truncated(), "unexpected end of file"},
                      BadBackup{"HeaderOnly", {0x78, 0xDA}, "unexpected end of file"},
                      BadBackup{"WrongChecksum", wrongChecksum(), "incorrect data check"},
                      BadBackup{"PresetDictionary", withDictionary(databaseLike(100)),
                                "needs a preset dictionary"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Copy, MissingSourceCreatesNothing)
{
    // Neither file exists, so the message shows which one the copy took as its source.
    const struct
    {
        Copia copia;
        const char* source;
    } directions[] = {{restaura, "x.Tvl"}, {fazBackUp, "x.mdb"}};
    for (const auto& d : directions) {
        TempDir dir;
        const auto e = failure<EFOpenError>(d.copia, dir / "x.mdb", dir / "x.Tvl");
        EXPECT_EQ(e.message, "Cannot open file \"" + dir.path() + d.source + "\". " +
                                 systemText(Fault::FileNotFound));
        EXPECT_TRUE(dir.list().empty());
    }
}

TEST(Copy, SourceHeldByAnotherProgramCannotBeOpened)
{
    TempDir dir;
    writeFile(dir / "a.Tvl", validBackup());
    // Holds the file until the end of the test, so the copy and the checks after it run while it
    // is held.
    OtherProgramHolding holder(dir / "a.Tvl");
    const auto e = failure<EFOpenError>(restaura, dir / "out.mdb", dir / "a.Tvl");
    EXPECT_EQ(e.message,
              "Cannot open file \"" + dir.path() + "a.Tvl\". " + systemText(Fault::HeldByAnother));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.Tvl"});
}

TEST(Copy, DestinationHeldByAnotherProgramIsNotReplaced)
{
    TempDir dir;
    writeFile(dir / "a.Tvl", validBackup());
    writeFile(dir / "out.mdb", kOld);
    {
        // The inner scope ends the hold before the old contents are read back.
        OtherProgramHolding holder(dir / "out.mdb");
        const auto e = failure<EFCreateError>(restaura, dir / "out.mdb", dir / "a.Tvl");
        EXPECT_EQ(e.message, "Cannot create file \"" + dir.path() + "out.mdb\". " +
                                 systemText(Fault::HeldByAnother));
    }
    EXPECT_EQ(readFile(dir / "out.mdb"), kOld);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.Tvl", "out.mdb"}));
}

TEST(Copy, DestinationInAMissingFolderFailsNamingTheDestination)
{
    TempDir dir;
    writeFile(dir / "db.mdb", databaseLike(10));
    // The source exists, so only the missing folder "nao" can be the cause.
    const auto e = failure<EFCreateError>(fazBackUp, dir / "db.mdb", dir / "nao/existe.Tvl");
    EXPECT_EQ(e.message, "Cannot create file \"" + (dir / "nao/existe.Tvl") + "\". " +
                             systemText(Fault::PathNotFound));
}

TEST(Copy, CancelFromProgressLeavesTheFolderAsItWas)
{
    TempDir dir;
    // Random data keeps the backup close to 400000 bytes, long enough for progress to be reported
    // well before the end. The callback's EAbort has to come out of RestauraBackUp as it is.
    writeFile(dir / "a.Tvl", zlibCompress(randomBytes(400000), 9));
    writeFile(dir / "out.mdb", kOld);
    std::uint64_t last = 0;
    auto cancelHalfway = [&](std::uint64_t done, std::uint64_t total) {
        last = done;
        if (done > total / 2)
            throw EAbort();
    };
    EXPECT_THROW(RestauraBackUp(dir / "out.mdb", dir / "a.Tvl", cancelHalfway), EAbort);
    EXPECT_GT(last, 0u);
    EXPECT_EQ(readFile(dir / "out.mdb"), kOld);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.Tvl", "out.mdb"}));
}

TEST(Copy, ProgressEndsAtTheSourceSize)
{
    TempDir dir;
    const Bytes data = randomBytes(300000);
    writeFile(dir / "db.mdb", data);
    // The backup first: the restore reads what it wrote.
    const struct
    {
        const char* name;
        Copia copia;
    } directions[] = {{"FazBackUp", fazBackUp}, {"RestauraBackUp", restaura}};
    for (const auto& d : directions) {
        // Unequal starting values make the last comparison fail if progress is never reported. In
        // between, the count may stand still but not go back.
        std::uint64_t done = 0, total = 1;
        d.copia(dir / "db.mdb", dir / "a.Tvl", [&](std::uint64_t n, std::uint64_t t) {
            EXPECT_GE(n, done);
            done = n;
            total = t;
        });
        EXPECT_EQ(done, total) << d.name;
    }
    EXPECT_EQ(readFile(dir / "db.mdb"), data);
}

// The restore's progress is what the decompressor has consumed of the backup, so bytes after
// the end of the stream, which it never takes, keep it short of the file's size.
TEST(Restore, ProgressCountsTheBackupsBytesThatTheStreamTook)
{
    TempDir dir;
    const Bytes stream = zlibCompress(randomBytes(300000), 9);
    Bytes backup = stream;
    backup.insert(backup.end(), 1000, 'j');
    writeFile(dir / "a.Tvl", backup);
    std::uint64_t done = 0, total = 0;
    RestauraBackUp(dir / "out.mdb", dir / "a.Tvl", [&](std::uint64_t n, std::uint64_t t) {
        done = n;
        total = t;
    });
    // The last report falls 1000 short of the total here, so a caller cannot wait for the two to
    // meet as a sign that the restore is done.
    EXPECT_EQ(done, stream.size());
    EXPECT_EQ(total, backup.size());
}

// Real Access databases (Jet 3, Jet 4, ACE, encrypted), from the folder the build was given.
// Without them there is nothing to take through: the test is skipped and says why.
TEST(Copy, SampleAccessDatabasesRoundTrip)
{
    const auto samples = sampleDatabases();
    // GTEST_SKIP returns from the test, so the loop below has at least one sample.
    if (samples.empty())
        GTEST_SKIP() << noSampleDatabasesNote();
    for (const std::string& sample : samples) {
        TempDir dir;
        FazBackUp(sample, dir / "a.Tvl");
        RestauraBackUp(dir / "back.mdb", dir / "a.Tvl");
        EXPECT_EQ(readFile(dir / "back.mdb"), readFile(sample)) << sample;
    }
}

} // namespace

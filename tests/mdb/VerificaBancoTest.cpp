// The deep check on the sample databases and on damaged copies of them, made here: the same
// verdicts on every system.
#include "mdb/VerificaBanco.h"

#include "support/DamagedDatabases.h"
#include "support/TestFiles.h"
#include "system/FileStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

std::string describe(const TResultadoBanco& r)
{
    switch (r.estado) {
    case TEstadoBanco::Integro:
        return "ok " + r.versao + ", " + std::to_string(r.tabelas) + " tables, " +
               std::to_string(r.linhas) + " rows" + (r.nota.empty() ? "" : ", note: " + r.nota);
    case TEstadoBanco::Criptografado:
        return "encrypted " + r.versao;
    case TEstadoBanco::NaoVerificado:
        return "not checked: " + r.motivo;
    case TEstadoBanco::Danificado:
        break;
    }
    return "damaged: " + r.motivo;
}

TEST(VerificaBanco, EverySampleReadsWhole)
{
    NEEDS_SAMPLES();
    struct Case
    {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"ace-access2019-extdate.accdb", "ok ACE 17, 1 tables, 9 rows"},
        {"ace12-access2007-test.accdb", "ok ACE 12, 4 tables, 2 rows"},
        {"ace14-access2010-test.accdb", "ok ACE 14, 4 tables, 2 rows"},
        {"ace14-encrypted.accdb", "encrypted ACE 14"},
        {"jet3-access97-indexcodes.mdb", "ok Jet 3, 29 tables, 1536 rows"},
        {"jet3-access97-small.mdb", "ok Jet 3, 4 tables, 2 rows"},
        {"jet4-access2003-repetitive.mdb", "ok Jet 4, 4 tables, 2 rows"},
        {"jet4-adox-minimal.mdb", "ok Jet 4, 0 tables, 0 rows"},
        {"jet4-encrypted-rc4.mdb", "ok Jet 4, 1 tables, 2 rows"}, // scrambled, and readable
        {"jet4-epiinfo-ecoli.mdb", "ok Jet 4, 26 tables, 1367 rows"},
        {"jet4-epiinfo-h1n1-longform.mdb", "ok Jet 4, 70 tables, 8869 rows"},
        {"jet4-epiinfo-sample.mdb", "ok Jet 4, 93 tables, 10825 rows"},
    };
    for (const Case& c : cases) {
        const TResultadoBanco r = VerificaBanco(deepCheckSample(c.file));
        EXPECT_EQ(describe(r), c.expected) << c.file;
    }
    // Any sample, these and those added later: the catalog and the system's other tables are
    // read too, though not counted.
    for (const std::string& path : deepCheckSamples()) {
        const TResultadoBanco r = VerificaBanco(path);
        if (r.estado != TEstadoBanco::Integro)
            continue;
        ASSERT_FALSE(r.lidas.empty()) << path;
        EXPECT_EQ(r.lidas.front().nome, "MSysObjects") << path;
        EXPECT_GT(r.lidas.front().lidas, 0) << path;
    }
}

// What the library meets past its buffer decides how it fails on a map of garbage: on Linux it
// dies of SIGSEGV, under Wine it warns of the map's type. Damaged either way.
#ifdef _WIN32
const char* const kWhenTheLibraryCrashes = "damaged: ";
#else
const char* const kWhenTheLibraryCrashes =
    "damaged: the library crashed reading it: Segmentation fault";
#endif

// Index pages: in the Epi Info sample, the table ADDFull (defined on page 15) has an index tree
// of an intermediate page, 26, over leaves 27 to 31, and a leaf added after them, 32, which only
// its neighbour names; page 26's first entry ends at its byte 542 with the page below it, 27,
// in four bytes, most significant first. In the Jet 3 sample, Table1's first index is page 50
// over leaf 51. In the ACE 14 sample, Table1's leaf 77 names, at its byte 4, the page of its
// table's definition, 74; Table2 is defined on page 79.
constexpr std::size_t kAddFullBelowRoot = 26 * 4096 + 538;
constexpr std::size_t kAceTable1LeafOwner = 77 * 4096 + 4;

TEST(VerificaBanco, DamagedCopiesAreDamagedAndSayWhyStaleCountsAreNot)
{
    NEEDS_SAMPLES();
    const Bytes epi = sample("jet4-epiinfo-sample.mdb");
    const Bytes jet3 = sample("jet3-access97-indexcodes.mdb");
    const Bytes minimal = sample("jet4-adox-minimal.mdb");
    const Bytes ace = sample("ace14-access2010-test.accdb");
    const Bytes encrypted = sample("ace14-encrypted.accdb");
    const Bytes jet3Small = sample("jet3-access97-small.mdb");
    const Bytes aceDescription(encrypted.begin() + kAceEncryption,
                               encrypted.begin() + kAceEncryptionEnd);
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* expected; // the start of describe()
    };
    const Case cases[] = {
        // The catalog's own usage map names the pages that the copy lost.
        {"cut to 40%", cutToShare(epi, 0.4),
         "damaged: table MSysObjects: its usage map: page 870, past the end (358 pages)"},
        {"cut to 95%: tables silently missing", cutToShare(epi, 0.95),
         "damaged: table MSysObjects: its usage map: page 870, past the end (852 pages)"},
        {"cut inside a page", cutTo(epi, epi.size() - 100),
         "damaged: its 3674012 bytes are not a whole number of 4096-byte pages"},
        {"no user tables, cut in half", cutTo(minimal, minimal.size() / 2),
         "damaged: table MSysObjects: its usage map: page 14, past the end (8 pages)"},
        {"a Jet 3 data page zeroed: rows missing", withPageFilled(jet3, 47, 2048, 0),
         "damaged: table Table1: 167 rows read, its definition counts 275 (rows missing)"},
        {"the long values' pages zeroed", withLongValuePagesZeroed(epi),
         "damaged: table MSysObjects: row 4, column LvProp: its long value: page 865 is not a "
         "long-value page"},
        // Pages that only indexes name, from above or only beside (a leaf added after the
        // tree's last), and trees that name the wrong pages.
        {"an index's intermediate page zeroed", withPageFilled(epi, 26, 4096, 0),
         "damaged: table ADDFull: its index PrimaryKey: page 26 is not an index page"},
        {"a leaf past the index's tree zeroed", withPageFilled(epi, 32, 4096, 0),
         "damaged: table ADDFull: its index PrimaryKey: page 32 is not an index page"},
        {"a Jet 3 index leaf zeroed", withPageFilled(jet3, 51, 2048, 0),
         "damaged: table Table1: its index DataIndex: page 51 is not an index page"},
        {"an index leaf of another table", withBytes(ace, kAceTable1LeafOwner, {79, 0, 0, 0}),
         "damaged: table Table1: its index B: page 77 belongs to another table (defined on page "
         "79)"},
        {"an index that goes round", withBytes(epi, kAddFullBelowRoot, {0, 0, 0, 26}),
         "damaged: table ADDFull: its index PrimaryKey: its tree reaches page 26 twice"},
        {"an index page past the end", withBytes(epi, kAddFullBelowRoot, {0, 0, 4, 0}),
         "damaged: table ADDFull: its index PrimaryKey: page 1024, past the end (897 pages)"},
        {"every row of the catalog refused", withEveryCatalogRowRefused(epi),
         "damaged: table MSysObjects: 17 rows read, its definition counts 130 (rows missing)"},
        {"a row count raised: a row missing", withTable1Counting(jet3Small, 3),
         "damaged: table Table1: 2 rows read, its definition counts 3 (rows missing)"},
        {"a row count lowered: stale, and sound", withTable1Counting(jet3Small, 1),
         "ok Jet 3, 4 tables, 2 rows, note: table Table1 counts 1 row, 2 read"},
        {"first page zeroed", withPageFilled(epi, 0, 4096, 0),
         "damaged: it does not start like an Access database"},
        {"a version no engine writes", withByte(epi, 0x14, 7),
         "damaged: no engine writes version 7"},
        {"the library crashes", makesTheLibraryCrash(minimal), kWhenTheLibraryCrashes},
        // What the header says about encryption decides only what a failure to read means.
        {"ACE: a header that says encrypted, over pages that are not",
         withBytes(ace, kAceEncryption, aceDescription), "ok ACE 14, 4 tables, 2 rows"},
        {"ACE encrypted, its header's description cleared",
         withBytes(encrypted, kAceEncryption, Bytes(aceDescription.size(), 0)),
         "damaged: its catalog does not read: Unable to read table MSysObjects"},
        {"ACE encrypted, its header's description damaged",
         withByte(encrypted, kAceEncryption + 2, 9),
         "damaged: its catalog does not read: Unable to read table MSysObjects"},
        {"16 KiB of zeros behind an ACE signature",
         withBytes(Bytes(16384), 0, Bytes(ace.begin(), ace.begin() + 0x42)),
         "damaged: its catalog does not read: Unable to read table MSysObjects"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / "copy.mdb", c.bytes);
        const std::string got = describe(VerificaBanco(dir / "copy.mdb"));
        EXPECT_EQ(got.rfind(c.expected, 0), 0u) << c.what << ": " << got;
    }
}

TEST(VerificaBanco, AnEndlessLoopInTheLibraryEndsAtItsProcessorLimit)
{
    NEEDS_SAMPLES();
    TempDir dir;
    writeFile(dir / "loops.accdb",
              withPropertyRecordOfLengthZero(sample("ace12-access2007-test.accdb")));
    // Room enough in memory that the processor limit, not the memory limit, ends it.
    const TResultadoBanco r = VerificaBanco(dir / "loops.accdb", {2s, 10min, 4ull << 30});
    EXPECT_EQ(describe(r),
              "damaged: the library did not finish reading it in 2 s of processor time");
    // And the next check is made as ever.
    EXPECT_EQ(describe(VerificaBanco(deepCheckSample("jet3-access97-small.mdb"))),
              "ok Jet 3, 4 tables, 2 rows");
}

#ifdef _WIN32
// The copy is a file that the system deletes with its last handle: until then its folder lists
// it. There is one way to make it.
constexpr bool kCopyListed = true;
const bool kHiddenName[] = {false};
#else
// The copy has no name, or a hidden one that is removed at once: no folder ever lists it. The
// file system without unnamed files is what the test switch makes of any.
constexpr bool kCopyListed = false;
const bool kHiddenName[] = {false, true};
#endif

// The test switch that makes copies the hidden-name way, set while this lives (POSIX).
class HiddenNamesOnly
{
public:
    explicit HiddenNamesOnly(bool on) : m_on(on)
    {
#ifndef _WIN32
        if (m_on)
            setenv("TVL_TEST_NO_TMPFILE", "1", 1);
#endif
    }
    ~HiddenNamesOnly()
    {
#ifndef _WIN32
        if (m_on)
            unsetenv("TVL_TEST_NO_TMPFILE");
#endif
    }

private:
    bool m_on;
};

// Made as the backup expands, in pieces of 1,024 bytes; read back byte for byte.
TEST(TCopiaParaVerificar, ChecksACopyThatLeavesNothingBehindAndGivesItBack)
{
    NEEDS_SAMPLES();
    const Bytes data = sample("jet3-access97-small.mdb");
    for (const bool hidden : kHiddenName) {
        SCOPED_TRACE(hidden ? "a hidden name, removed at once" : "as the system makes it");
        const HiddenNamesOnly hiddenOnly(hidden);
        TempDir dir;
        {
            TCopiaParaVerificar copy(dir.path());
            for (std::size_t at = 0; at < data.size(); at += 1024)
                copy.Recebe(data.data() + at, std::min<std::size_t>(1024, data.size() - at));
            EXPECT_EQ(describe(copy.Verifica()), "ok Jet 3, 4 tables, 2 rows");
            EXPECT_EQ(dir.list().size(), kCopyListed ? 1u : 0u);
            TStream* back = copy.Copia();
            ASSERT_NE(back, nullptr);
            Bytes read(data.size() + 1);
            EXPECT_EQ(back->ReadFull(read.data(), read.size()), data.size());
            read.resize(data.size());
            EXPECT_EQ(read, data);
        }
        EXPECT_TRUE(dir.list().empty());
    }
}

// What does not start like an Access database is never copied: a folder that cannot take a file
// makes no difference to it, and makes one to a database.
TEST(TCopiaParaVerificar, CopiesNothingButAnAccessDatabase)
{
    NEEDS_SAMPLES();
    TempDir dir;
    const std::string missing = dir / "missing";
    const Bytes zeros(1 << 20);
    TCopiaParaVerificar notAccess(missing);
    notAccess.Recebe(zeros.data(), zeros.size());
    EXPECT_EQ(notAccess.Copia(), nullptr);

    const Bytes data = sample("jet3-access97-small.mdb");
    TCopiaParaVerificar access(missing);
    access.Recebe(data.data(), data.size());
    EXPECT_EQ(describe(access.Verifica()), "not checked: cannot make a copy in " + missing + ": " +
                                               systemText(Fault::PathNotFound));
}

} // namespace

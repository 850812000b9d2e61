// The deep check on the sample databases and on damaged copies of them, made here.
#include "mdb/VerificaBanco.h"

#include "support/TestFiles.h"
#include "system/UnnamedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// The sample of that name.
std::string samplePath(const std::string& name)
{
    for (const std::string& path : sampleDatabases())
        if (path.size() > name.size() &&
            path.compare(path.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
            return path;
    throw std::runtime_error("no sample database " + name);
}

Bytes sample(const std::string& name)
{
    return readFile(samplePath(name));
}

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

// What mdbtools' own mdb-tables lists: the user tables, one a line.
int mdbTablesCount(const std::string& path)
{
    FILE* p = popen(("mdb-tables -1 '" + path + "' 2>/dev/null").c_str(), "r");
    if (!p)
        return -1;
    int lines = 0;
    for (int c; (c = std::fgetc(p)) != EOF;)
        lines += c == '\n';
    return pclose(p) == 0 ? lines : -1;
}

TEST(VerificaBanco, EverySampleReadsWholeWithTheTablesMdbToolsLists)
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
        const TResultadoBanco r = VerificaBanco(samplePath(c.file));
        EXPECT_EQ(describe(r), c.expected) << c.file;
    }
    // Any sample, these and those added later, against mdbtools' own listing; the catalog and
    // the system's other tables are read too, though not counted.
    for (const std::string& path : sampleDatabases()) {
        const TResultadoBanco r = VerificaBanco(path);
        if (r.estado != TEstadoBanco::Integro)
            continue;
        EXPECT_EQ(r.tabelas, mdbTablesCount(path))
            << path << " (mdb-tables comes with mdbtools: scripts/install-deps.sh)";
        ASSERT_FALSE(r.lidas.empty()) << path;
        EXPECT_EQ(r.lidas.front().nome, "MSysObjects") << path;
        EXPECT_GT(r.lidas.front().lidas, 0) << path;
    }
}

Bytes withByte(Bytes b, std::size_t at, unsigned char value)
{
    b.at(at) = value;
    return b;
}

Bytes withBytes(Bytes b, std::size_t at, const Bytes& value)
{
    std::copy(value.begin(), value.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

Bytes cutTo(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

// The whole pages of the first `share` of the file.
Bytes cutToShare(const Bytes& b, double share)
{
    return cutTo(b, static_cast<std::size_t>(b.size() * share) / 4096 * 4096);
}

Bytes withPageFilled(Bytes b, std::size_t page, std::size_t pageSize, unsigned char value)
{
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(page * pageSize), pageSize, value);
    return b;
}

std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
           static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

// Long values (memo, OLE) live on data pages marked "LVAL" where another data page names the
// table that it belongs to: every one of them zeroed.
Bytes withLongValuePagesZeroed(Bytes b)
{
    for (std::size_t at = 0; at + 4096 <= b.size(); at += 4096)
        if (b[at] == 0x01 && std::memcmp(&b[at + 4], "LVAL", 4) == 0)
            std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), 4096, 0);
    return b;
}

// In a Jet 4 file, the catalog's rows are on the data pages of the table defined on page 2; each
// row starts with its number of columns. An impossible number makes the library refuse every
// row, with a warning each.
Bytes withEveryCatalogRowRefused(Bytes b)
{
    for (std::size_t at = 0; at + 4096 <= b.size(); at += 4096) {
        if (b[at] != 0x01 || le32(b, at + 4) != 2)
            continue;
        const std::size_t rows = b[at + 12] | b[at + 13] << 8;
        for (std::size_t i = 0; i < rows; ++i) {
            const std::size_t offset = b[at + 14 + 2 * i] | b[at + 15 + 2 * i] << 8;
            if ((offset & 0xC000) == 0)
                b[at + (offset & 0x1FFF)] = b[at + (offset & 0x1FFF) + 1] = 0xFF;
        }
    }
    return b;
}

// The row count that a Jet 3 table's definition keeps, at byte 12 of its page: Table1 of the
// small Access 97 sample, defined on page 29, which holds 2 rows.
Bytes withTable1Counting(Bytes jet3Small, unsigned char rows)
{
    constexpr std::size_t kCount = 29 * 2048 + 12;
    if (jet3Small.at(29 * 2048) != 0x02 || le32(jet3Small, kCount) != 2)
        throw std::runtime_error("Table1 is not where it was");
    return withByte(std::move(jet3Small), kCount, rows);
}

// Object properties are kept as a block that starts "MR2\0" (ACE, Jet 4) and goes on in records
// that each start with their length. The second record of the first block here gets length 0:
// the library's parser then reads that record for ever, allocating as it goes.
Bytes withPropertyRecordOfLengthZero(Bytes b)
{
    const char mr2[] = "MR2";
    const auto block = std::search(b.begin(), b.end(), mr2, mr2 + 4);
    if (block == b.end())
        throw std::runtime_error("no MR2 block");
    const std::size_t first = static_cast<std::size_t>(block - b.begin()) + 4;
    const std::size_t second = first + (b[first] | b[first + 1] << 8 | b[first + 2] << 16);
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(second), 4, 0);
    return b;
}

// In a Jet 4 or ACE file, page 2 holds the definition of the catalog table, and its byte 0x37
// the row of the catalog's page usage map. Pointing it at a row that is not there sends the
// library through a map of garbage, where it dies of SIGSEGV.
constexpr std::size_t kCatalogUsageMapRow = 2 * 4096 + 0x37;

// An encrypted ACE header describes its encryption from byte 0x299 to 0x62A; 0x29B holds the
// major version of that description.
constexpr std::size_t kAceEncryption = 0x299;
constexpr std::size_t kAceEncryptionEnd = 0x62A;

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
        {"the library crashes", withByte(minimal, kCatalogUsageMapRow, 0xFF),
         "damaged: the library crashed reading it: Segmentation fault"},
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
}

// $TMPDIR's stand-in for the file system without unnamed files, set while this lives.
class NamedFilesOnly
{
public:
    NamedFilesOnly() { setenv("TVL_TEST_NO_TMPFILE", "1", 1); }
    ~NamedFilesOnly() { unsetenv("TVL_TEST_NO_TMPFILE"); }
};

// Made as the backup expands, in pieces of 1,024 bytes; read back byte for byte.
TEST(TCopiaParaVerificar, ChecksAnUnnamedCopyThatLeavesNothingBehindAndGivesItBack)
{
    NEEDS_SAMPLES();
    const Bytes data = sample("jet3-access97-small.mdb");
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "a hidden name, removed at once" : "no name");
        std::unique_ptr<NamedFilesOnly> namedOnly(named ? new NamedFilesOnly : nullptr);
        TempDir dir;
        TCopiaParaVerificar copy(dir.path());
        for (std::size_t at = 0; at < data.size(); at += 1024)
            copy.Recebe(data.data() + at, std::min<std::size_t>(1024, data.size() - at));
        EXPECT_TRUE(dir.list().empty());
        EXPECT_EQ(describe(copy.Verifica()), "ok Jet 3, 4 tables, 2 rows");
        TStream* back = copy.Copia();
        ASSERT_NE(back, nullptr);
        Bytes read(data.size() + 1);
        EXPECT_EQ(back->ReadFull(read.data(), read.size()), data.size());
        read.resize(data.size());
        EXPECT_EQ(read, data);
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
    EXPECT_EQ(describe(access.Verifica()),
              "not checked: cannot make a copy in " + missing + ": " + std::strerror(ENOENT));
}

// A tmpfs of 64 KiB over a folder of the test, when this process may mount one (root outside a
// container, usually).
class TinyDisk
{
public:
    explicit TinyDisk(const std::string& folder) : m_folder(folder)
    {
        mkdir(folder.c_str(), 0755);
        m_mounted = mount("tvl-tiny-disk", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                          "size=64k,mode=0755") == 0;
        m_why = m_mounted ? "" : std::strerror(errno);
    }
    ~TinyDisk()
    {
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }

private:
    std::string m_folder;
    bool m_mounted;
    std::string m_why;
};

TEST(TCopiaParaVerificar, WithoutRoomTheCheckIsNotMadeAndSaysHowMuchWasNeeded)
{
    NEEDS_SAMPLES();
    TempDir dir;
    TinyDisk disk(dir / "disk");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs could be mounted (" << disk.why() << "): this needs root";
    const Bytes data = sample("jet4-epiinfo-ecoli.mdb");
    TCopiaParaVerificar copy(dir / "disk");
    for (std::size_t at = 0; at < data.size(); at += 1024)
        copy.Recebe(data.data() + at, std::min<std::size_t>(1024, data.size() - at));
    EXPECT_EQ(describe(copy.Verifica()), "not checked: no room for a copy of " +
                                             std::to_string(data.size()) + " bytes in " +
                                             dir / "disk");
    EXPECT_EQ(copy.Copia(), nullptr);
}

} // namespace

// The deep check on the sample databases and on damaged copies of them, made here.
#include "mdb/VerificaBanco.h"

#include "support/TestFiles.h"
#include "system/UnnamedFile.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The sample of that name.
std::string sample(const std::string& name)
{
    for (const std::string& path : sampleDatabases())
        if (path.size() > name.size() &&
            path.compare(path.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
            return path;
    throw std::runtime_error("no sample database " + name);
}

std::string describe(const TResultadoBanco& r)
{
    switch (r.estado) {
    case TEstadoBanco::Integro:
        return "ok " + r.versao + ", " + std::to_string(r.tabelas) + " tables, " +
               std::to_string(r.linhas) + " rows";
    case TEstadoBanco::Criptografado:
        return "encrypted " + r.versao;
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
        const TResultadoBanco r = VerificaBanco(sample(c.file));
        EXPECT_EQ(describe(r), c.expected) << c.file;
    }
    // Any sample, these and those added later, against mdbtools' own listing.
    for (const std::string& path : sampleDatabases()) {
        const TResultadoBanco r = VerificaBanco(path);
        if (r.estado == TEstadoBanco::Integro) {
            EXPECT_EQ(r.tabelas, mdbTablesCount(path))
                << path << " (mdb-tables comes with mdbtools: scripts/install-deps.sh)";
        }
    }
}

Bytes withByte(Bytes b, std::size_t at, unsigned char value)
{
    b.at(at) = value;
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

TEST(VerificaBanco, DamagedCopiesAreDamagedDatabasesAndSayWhy)
{
    NEEDS_SAMPLES();
    const Bytes epi = readFile(sample("jet4-epiinfo-sample.mdb"));
    const Bytes jet3 = readFile(sample("jet3-access97-indexcodes.mdb"));
    const Bytes minimal = readFile(sample("jet4-adox-minimal.mdb"));
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* reason; // the start of motivo
    };
    const Case cases[] = {
        {"cut to 40%", cutToShare(epi, 0.4), "table EstriolAndBirthweight does not read"},
        {"cut to 95%: tables silently missing", cutToShare(epi, 0.95),
         "it refers to pages past its end: offset "},
        {"cut inside a page", cutTo(epi, epi.size() - 100),
         "its 3674012 bytes are not a whole number of 4096-byte pages"},
        {"a Jet 3 data page zeroed: rows missing", withPageFilled(jet3, 47, 2048, 0),
         "table Table1: 167 rows read, its definition counts 275"},
        {"first page zeroed", withPageFilled(epi, 0, 4096, 0),
         "it does not start like an Access database"},
        {"a version no engine writes", withByte(epi, 0x14, 7), "no engine writes version 7"},
        {"the library crashes", withByte(minimal, kCatalogUsageMapRow, 0xFF),
         "the library crashed reading it: Segmentation fault"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / "copy.mdb", c.bytes);
        const TResultadoBanco r = VerificaBanco(dir / "copy.mdb");
        EXPECT_EQ(r.estado, TEstadoBanco::Danificado) << c.what << ": " << describe(r);
        EXPECT_EQ(r.motivo.rfind(c.reason, 0), 0u) << c.what << ": " << r.motivo;
    }
}

TEST(VerificaBanco, AnEndlessLoopInTheLibraryEndsAtTheTimeLimit)
{
    NEEDS_SAMPLES();
    TempDir dir;
    writeFile(dir / "loops.accdb",
              withPropertyRecordOfLengthZero(readFile(sample("ace12-access2007-test.accdb"))));
    // Room enough in memory that the clock, not the memory limit, ends it.
    const TResultadoBanco r = VerificaBanco(dir / "loops.accdb", {2s, 4ull << 30});
    EXPECT_EQ(describe(r), "damaged: the library did not finish reading it in 2 s");
}

TEST(VerificaBanco, ReadsAnUnnamedFileThatLeavesNothingBehind)
{
    NEEDS_SAMPLES();
    TempDir dir;
    {
        TUnnamedFileStream copy(dir.path());
        const Bytes data = readFile(sample("jet3-access97-small.mdb"));
        copy.Write(data.data(), data.size());
        EXPECT_TRUE(dir.list().empty());
        EXPECT_EQ(describe(VerificaBanco(copy.ProcPath())), "ok Jet 3, 4 tables, 2 rows");
        copy.Seek(4); // and it reads back
        unsigned char name[15];
        copy.ReadBuffer(name, sizeof name);
        EXPECT_EQ(std::string(name, name + sizeof name), "Standard Jet DB");
    }
    EXPECT_TRUE(dir.list().empty());
}

} // namespace

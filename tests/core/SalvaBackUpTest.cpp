// What a backup cut short still holds: exactly the database's first whole pages, whatever its
// tail holds after the cut, and nothing at all of a backup with any other fault.
#include "core/SalvaBackUp.h"

#include "support/TestFiles.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <gtest/gtest.h>

namespace {

// A database of that many pages whose pages look like pages: types 1 to 4 in turn, each followed
// by its 1 (and "VC" for a Jet 3 table definition), over contents that compress like records.
Bytes pagesLike(std::size_t pages, unsigned char version, std::uint32_t seed = 1)
{
    const std::size_t size = version == 0 ? 2048 : 4096;
    Bytes data = accessLike(pages * size, version, seed);
    for (std::size_t p = 1; p < pages; ++p) {
        unsigned char* page = &data[p * size];
        page[0] = static_cast<unsigned char>(1 + p % 4);
        page[1] = 1;
        page[2] = 'V';
        page[3] = 'C';
    }
    return data;
}

// A destination in memory.
class Memory : public TDestinationStream
{
public:
    void Write(const void* buffer, std::size_t count) override
    {
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        written.insert(written.end(), bytes, bytes + count);
    }
    std::int64_t Position() override { return static_cast<std::int64_t>(written.size()); }
    void Commit() override { committed = true; }

    Bytes written;
    bool committed = false;
};

struct Salvaged
{
    TCorte corte;
    Bytes bytes;
};

Salvaged salvage(const Bytes& backup)
{
    TempDir dir;
    writeFile(dir / "b.Tvl", backup);
    TFileStream file(dir / "b.Tvl", TFileMode::OpenRead);
    Salvaged s{ExaminaCorte(file), {}};
    if (s.corte.BytesMantidos() > 0) {
        Memory out;
        SalvaCorte(file, s.corte, out);
        EXPECT_TRUE(out.committed);
        s.bytes = out.written;
    }
    return s;
}

Bytes prefix(const Bytes& b, std::size_t n)
{
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(SalvaBackUp, KeepsExactlyTheWholePagesBeforeTheCutWhateverZerosFollowIt)
{
    for (const unsigned char version : {0, 1, 3}) {
        const Bytes data = pagesLike(200, version);
        const std::size_t page = version == 0 ? 2048 : 4096;
        const Bytes backup = zlibCompress(data, 9);
        for (const double share : {0.02, 0.25, 0.5, 0.75, 0.9, 0.99}) {
            const auto cut = static_cast<std::size_t>(backup.size() * share);
            // As cut, and as a copy that died after its file had been extended to the full size.
            for (const std::size_t zeros : {std::size_t(0), backup.size() - cut}) {
                SCOPED_TRACE("version " + std::to_string(version) + ", cut at " +
                             std::to_string(share) + ", " + std::to_string(zeros) + " zeros");
                Bytes cutBackup = prefix(backup, cut);
                cutBackup.resize(cut + zeros);
                const Salvaged s = salvage(cutBackup);
                EXPECT_FALSE(s.corte.inteiro);
                EXPECT_GE(s.corte.zerosNoFim, zeros);
                EXPECT_EQ(s.corte.tamanhoPagina, page);
                EXPECT_EQ(s.corte.paginasInteiras, s.corte.expandidos / page);
                EXPECT_EQ(s.corte.paginasMantidas, s.corte.paginasInteiras);
                EXPECT_GT(s.corte.paginasMantidas, 0u);
                EXPECT_LT(s.corte.expandidos, data.size());
                EXPECT_EQ(s.bytes, prefix(data, s.corte.BytesMantidos()));
            }
        }
    }
}

// Pages that do not look like pages of the format, at the end of what is kept, are left out:
// bytes that came from no page of the database.
TEST(SalvaBackUp, LeavesOutTheLastPagesThatDoNotLookLikePages)
{
    Bytes data = pagesLike(40, 1);
    const auto at = [](std::size_t page) { return static_cast<std::ptrdiff_t>(page * 4096); };
    std::fill(data.begin() + at(30), data.begin() + at(32), 0); // zeroed
    data[at(34)] = 0x07;                                        // no such type
    data[at(35) + 1] = 0x00;                                    // no 1 after its type
    // Only its checksum cut: every page is whole, and those that are none stay among the rest.
    Bytes backup = zlibCompress(data, 9);
    Salvaged s = salvage(prefix(backup, backup.size() - 1));
    EXPECT_EQ(s.corte.paginasInteiras, 40u);
    EXPECT_EQ(s.corte.paginasMantidas, 40u);
    EXPECT_EQ(s.bytes, data);

    // Cut after page 35: 34 and 35, at the end, go.
    backup = zlibCompress(prefix(data, 36 * 4096), 9);
    s = salvage(prefix(backup, backup.size() - 1));
    EXPECT_EQ(s.corte.paginasInteiras, 36u);
    EXPECT_EQ(s.corte.paginasMantidas, 34u);
    EXPECT_TRUE(s.corte.paginasConferidas);
    EXPECT_EQ(s.bytes, prefix(data, 34 * 4096));

    // A Jet 3 table definition without its "VC" is none.
    Bytes jet3 = pagesLike(11, 0);
    jet3[10 * 2048 + 2] = 'X';
    ASSERT_EQ(jet3[10 * 2048], 0x03);
    jet3[10 * 2048] = 0x02;
    s = salvage(prefix(zlibCompress(jet3, 9), zlibCompress(jet3, 9).size() - 1));
    EXPECT_EQ(s.corte.paginasInteiras, 11u);
    EXPECT_EQ(s.corte.paginasMantidas, 10u);

    // Encoded pages cannot be looked at: all are kept.
    Bytes scrambled = randomBytes(20 * 4096);
    std::copy_n(pagesLike(1, 1).begin(), 0x3E, scrambled.begin());
    s = salvage(prefix(zlibCompress(scrambled, 9), zlibCompress(scrambled, 9).size() - 100));
    EXPECT_TRUE(s.corte.formato.criptografado);
    EXPECT_FALSE(s.corte.paginasConferidas);
    EXPECT_EQ(s.corte.paginasMantidas, s.corte.paginasInteiras);
    EXPECT_EQ(s.bytes, prefix(scrambled, s.corte.BytesMantidos()));
}

TEST(SalvaBackUp, AWholeStreamHasNothingToSalvageAndOtherFaultsKeepNothing)
{
    const Bytes data = pagesLike(30, 1);
    Bytes backup = zlibCompress(data, 9);
    Salvaged s = salvage(backup);
    EXPECT_TRUE(s.corte.inteiro);
    EXPECT_EQ(s.corte.BytesMantidos(), 0u);
    backup.resize(backup.size() + 5000); // zeros after its end
    EXPECT_TRUE(salvage(backup).corte.inteiro);

    // Less than a page, or not a database: nothing to keep.
    EXPECT_EQ(salvage(prefix(backup, 10)).corte.BytesMantidos(), 0u);
    s = salvage(prefix(zlibCompress(databaseLike(50000), 9), 2000));
    EXPECT_FALSE(s.corte.formato.access);
    EXPECT_EQ(s.corte.BytesMantidos(), 0u);
    EXPECT_EQ(salvage(Bytes(300)).corte.expandidos, 0u); // zeros only: an empty backup

    struct Case
    {
        const char* what;
        Bytes backup;
        TCompressionFault fault;
    };
    // The first block's type, after the two bytes of the header, made the one that no block has.
    Bytes badBlock = prefix(zlibCompress(data, 9), zlibCompress(data, 9).size() / 2);
    badBlock[2] |= 0x06;
    Bytes badChecksum = zlibCompress(data, 9);
    badChecksum.back() ^= 1;
    const Case cases[] = {
        {"damaged inside, and cut", badBlock, TCompressionFault::Data},
        {"a wrong checksum", badChecksum, TCompressionFault::Checksum},
        {"no zlib stream", databaseLike(5000), TCompressionFault::Header},
        {"a preset dictionary", withDictionary(data), TCompressionFault::Header},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir / "b.Tvl", c.backup);
        TFileStream file(dir / "b.Tvl", TFileMode::OpenRead);
        try {
            ExaminaCorte(file);
            ADD_FAILURE() << c.what << ": no fault";
        } catch (const ECompressionError& e) {
            EXPECT_EQ(e.Fault(), c.fault) << c.what << ": " << e.Detail();
        }
    }
}

} // namespace

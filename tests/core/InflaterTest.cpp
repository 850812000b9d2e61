// Every inflater of the build against the same streams, each read in pieces and expanded into
// rooms of many sizes: the same bytes, the same verdict (class, message and zlib's words), the
// same count of bytes after the stream.
#include "core/Inflater.h"

#include "core/ZLibStreams.h"
#include "support/MemoryStream.h"
#include "support/TestFiles.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <zlib.h>

namespace {

using F = TCompressionFault;

struct Result
{
    Bytes expanded;          // when it ended
    std::int64_t after = -1; // bytes after the stream, when it ended
    std::string error;       // "Error (detail)" when it failed
    F fault = F::Data;       // its kind, when it failed
};

Result expand(TInflaterKind kind, const Bytes& bytes, std::size_t piece, std::size_t room)
{
    TMemoryStream source(bytes, piece);
    const auto inflater = NewInflater(source, kind);
    Result r;
    Bytes out(room);
    try {
        for (std::size_t n; (n = inflater->Inflate(out.data(), room)) > 0;)
            r.expanded.insert(r.expanded.end(), out.begin(), out.begin() + n);
        r.after = static_cast<std::int64_t>(inflater->Unused()) + source.Size() - source.Position();
    } catch (const ECompressionError& e) {
        r = {{}, -1, e.Message() + " (" + e.Detail() + ")", e.Fault()};
        // The fault stays: ISA-L itself could carry on past it.
        try {
            inflater->Inflate(out.data(), room);
            ADD_FAILURE() << "no fault the second time";
        } catch (const ECompressionError& again) {
            EXPECT_EQ(again.Detail(), e.Detail());
            EXPECT_EQ(again.Fault(), e.Fault());
        }
    }
    return r;
}

const char* name(TInflaterKind kind)
{
    return kind == TInflaterKind::ZLib ? "zlib" : "ISA-L";
}

// Whole, one byte at a time, a few bytes (the 4-byte dictionary id split), and the file's pieces;
// rooms of one byte, of a page and of the decompressor's buffer.
const std::size_t kPieces[] = {std::numeric_limits<std::size_t>::max(), 1, 2, 5, 7, 65536};
const std::size_t kRooms[] = {1, 4096, 256 * 1024};

const Bytes& data()
{
    static const Bytes d = databaseLike(50000);
    return d;
}

const Bytes& stream()
{
    static const Bytes s = zlibCompress(data(), 9);
    return s;
}

Bytes join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes cut(const Bytes& b, std::size_t size)
{
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes withLastByteFlipped(Bytes b)
{
    b.back() ^= 1;
    return b;
}

// The stream with another first byte (method and window), and a header check that fits it.
Bytes withFirstByte(Bytes b, unsigned char cmf, bool dictionary = false)
{
    b[0] = cmf;
    b[1] = static_cast<unsigned char>((b[1] & 0xC0) | (dictionary ? 0x20 : 0));
    b[1] = static_cast<unsigned char>(b[1] + (31 - (cmf * 256 + b[1]) % 31) % 31);
    return b;
}

// The deflate data of a stream made with a preset dictionary, behind a header without one: its
// first matches reach back before the start.
Bytes reachingBeforeTheStart()
{
    Bytes b = withDictionary(join({'Z', 'o', 'r', 'v', 'a', 'n', 'a'}, data()));
    b.erase(b.begin() + 2, b.begin() + 6); // the dictionary's id
    b[1] = 0xDA;
    return b;
}

// A dynamic block's header whose code of code lengths has no codes at all (and 316 lengths to
// read with it), then `zeros` zero bytes: zlib reads one bit for each length before it refuses
// the block, ISA-L refuses it at once.
Bytes emptyCodeOfCodeLengths(std::size_t zeros)
{
    return join({0x78, 0xDA, 0xED, 0x1D, 0x00, 0x00}, Bytes(zeros, 0));
}

struct Case
{
    const char* name;
    Bytes bytes;
    Result expected;
};

class Verdicts : public ::testing::TestWithParam<Case>
{
};

TEST_P(Verdicts, AreTheSameFromEveryInflaterWhateverThePiecesAndRooms)
{
    const Case& c = GetParam();
    for (const TInflaterKind kind : InflaterKinds())
        for (const std::size_t piece : kPieces)
            for (const std::size_t room : kRooms) {
                const Result r = expand(kind, c.bytes, piece, room);
                EXPECT_EQ(r.error, c.expected.error)
                    << name(kind) << ", pieces of " << piece << ", rooms of " << room;
                EXPECT_EQ(r.fault, c.expected.fault) << name(kind);
                EXPECT_EQ(r.expanded, c.expected.expanded) << name(kind);
                EXPECT_EQ(r.after, c.expected.after) << name(kind);
            }
}

Result ends(const Bytes& expanded, std::int64_t after = 0)
{
    return {expanded, after, {}};
}

Result fails(F fault, const std::string& detail)
{
    return {{}, -1, "Error (" + detail + ")", fault};
}

const Bytes kEmptyStream = {0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};

INSTANTIATE_TEST_SUITE_P(
    Streams, Verdicts,
    ::testing::Values(
        Case{"Whole", stream(), ends(data())}, Case{"Empty", kEmptyStream, ends({})},
        Case{"OneByteAfter", join(stream(), {0}), ends(data(), 1)},
        Case{"EightBytesAfter", join(stream(), Bytes(8, 0xAA)), ends(data(), 8)},
        Case{"AnotherStreamAfter", join(stream(), kEmptyStream), ends(data(), 8)},
        // The header announces a 256-byte window; the data reaches back 32 KiB, which zlib
        // allows.
        Case{"SmallerWindowAnnounced", withFirstByte(stream(), 0x08), ends(data())},
        Case{"NoBytes", {}, fails(F::Truncated, "unexpected end of file")},
        Case{"OneByte", {0x78}, fails(F::Truncated, "unexpected end of file")},
        Case{"HeaderOnly", {0x78, 0xDA}, fails(F::Truncated, "unexpected end of file")},
        Case{"CutMidStream", cut(stream(), stream().size() / 2),
             fails(F::Truncated, "unexpected end of file")},
        Case{"CutBeforeTheChecksum", cut(stream(), stream().size() - 4),
             fails(F::Truncated, "unexpected end of file")},
        Case{"CutInTheChecksum", cut(stream(), stream().size() - 1),
             fails(F::Truncated, "unexpected end of file")},
        Case{"WrongHeaderCheck", join({0x78, 0xDB}, Bytes(stream().begin() + 2, stream().end())),
             fails(F::Header, "incorrect header check")},
        Case{"Gzip",
             {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x03, 0x00},
             fails(F::Header, "incorrect header check")},
        Case{"NotDeflate", withFirstByte(stream(), 0x77),
             fails(F::Header, "unknown compression method")},
        Case{"Window64K", withFirstByte(stream(), 0x88), fails(F::Header, "invalid window size")},
        Case{"DictionaryAndWindow64K", withFirstByte(withDictionary(data()), 0x88, true),
             fails(F::Header, "invalid window size")},
        Case{"PresetDictionary", withDictionary(data()),
             fails(F::Header, "needs a preset dictionary")},
        Case{"CutInTheDictionaryId", cut(withDictionary(data()), 5),
             fails(F::Truncated, "unexpected end of file")},
        Case{"WrongChecksum", withLastByteFlipped(stream()),
             fails(F::Checksum, "incorrect data check")},
        Case{"BlockType3", {0x78, 0x9C, 0x07}, fails(F::Data, "invalid block type")},
        Case{"DistanceTooFarBack", reachingBeforeTheStart(),
             fails(F::Data, "invalid distance too far back")},
        // A literal, then a match reaching before the start, all of whose bits inflate has taken
        // when a one-byte room is full: the fault, not the end of the input.
        Case{"FaultInAMatchThatDidNotFit",
             {0x78, 0xDA, 0x3A, 0x08, 0x14, 0x78},
             fails(F::Data, "invalid distance too far back")},
        // zlib would refuse the block once it had read 316 more bits; there are fewer.
        Case{"EmptyCodeOfCodeLengthsCut", emptyCodeOfCodeLengths(39),
             fails(F::Truncated, "unexpected end of file")},
        // A fixed block whose input ends 7 bits into the 8-bit code of symbol 286, which is
        // none: ISA-L can tell from those 7 bits, zlib reads 8.
        Case{"CutInACodeOfNoSymbol",
             {0x78, 0xDA, 0x53, 0x2F, 0xFF, 0xB7, 0xD0, 0xE3, 0xFD, 0x3A, 0x1F, 0xFF, 0xFF, 0xFF,
              0x3B, 0xC6},
             fails(F::Truncated, "unexpected end of file")},
        // A fault in a block's header this close to the end of the input: ISA-L gives zlib's
        // own words.
        Case{"StoredBlockLengthsAtTheEnd",
             {0x78, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00},
             fails(F::Data, "invalid stored block lengths")}),
    [](const auto& info) { return std::string(info.param.name); });

// A source that cannot be read again (a pipe) with a fault in its last bits, where only zlib can
// tell whether the fault or the end comes first: a fault all the same, in ISA-L's words.
TEST(Inflaters, AFaultAtTheEndOfAPipeIsAFaultStill)
{
    const Bytes bytes = {0x78, 0xDA, 0x53, 0x2F, 0xFF, 0xB7, 0xD0, 0xE3,
                         0xFD, 0x3A, 0x1F, 0xFF, 0xFF, 0xFF, 0x3B, 0xC6};
    for (const TInflaterKind kind : InflaterKinds()) {
        TMemoryStream pipe(bytes, 5, false);
        const auto inflater = NewInflater(pipe, kind);
        Bytes out(4096);
        try {
            while (inflater->Inflate(out.data(), out.size()) > 0) {
            }
            ADD_FAILURE() << name(kind) << " took it";
        } catch (const ECompressionError& e) {
            const bool zlib = kind == TInflaterKind::ZLib;
            EXPECT_EQ(e.Detail(),
                      zlib ? "unexpected end of file" : "invalid literal/length or distance code");
            EXPECT_EQ(e.Fault(), zlib ? F::Truncated : F::Data);
        }
    }
}

// A pipe that goes on after the stream's end (a megabyte of it) is read to its end, and every
// byte after the stream counted, however far each inflater had read ahead.
TEST(Inflaters, EveryByteAfterTheEndOfAPipeIsCounted)
{
    Bytes bytes = zlibCompress(databaseLike(300000), 9);
    bytes.resize(bytes.size() + 1000000, 0x5A);
    for (const TInflaterKind kind : InflaterKinds()) {
        SCOPED_TRACE(name(kind));
        TMemoryStream pipe(bytes, 4096, false);
        TDecompressionStream stream(pipe, kind);
        Bytes out(65536);
        while (stream.Read(out.data(), out.size()) > 0) {
        }
        EXPECT_EQ(stream.BytesAfterEnd(), 1000000);
    }
}

// Faults inside the compressed data: ISA-L names them more coarsely.
struct DataFault
{
    const char* name;
    Bytes bytes;
    const char* zlibWords;
    const char* isalWords;
};

class DataFaults : public ::testing::TestWithParam<DataFault>
{
};

TEST_P(DataFaults, AreErrorsFromEveryInflater)
{
    const DataFault& f = GetParam();
    for (const TInflaterKind kind : InflaterKinds())
        for (const std::size_t piece : kPieces) {
            const auto words = kind == TInflaterKind::ZLib ? f.zlibWords : f.isalWords;
            const Result r = expand(kind, f.bytes, piece, 4096);
            EXPECT_EQ(r.error, std::string("Error (") + words + ")")
                << name(kind) << ", pieces of " << piece;
            EXPECT_EQ(r.fault, F::Data) << name(kind);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DataFaults,
    ::testing::Values(
        // A stored block whose length is not matched by its complement.
        DataFault{"StoredBlockLengths",
                  join({0x78, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00}, Bytes(1000, 0)),
                  "invalid stored block lengths", "invalid block type"},
        // A fixed block: 'A', then a match whose distance symbol is 30.
        DataFault{
            "DistanceSymbol30",
            join({0x78, 0xDA, 0x73, 0x04, 0x3E, 0x00, 0x02, 0x8E, 0x01, 0x05}, Bytes(1000, 0)),
            "invalid distance code", "invalid literal/length or distance code"},
        // Just enough bits left for zlib to find the fault too.
        DataFault{"EmptyCodeOfCodeLengths", emptyCodeOfCodeLengths(40),
                  "invalid code -- missing end-of-block", "invalid block type"}),
    [](const auto& info) { return std::string(info.param.name); });

// Blocks whose Huffman codes leave codes unused, as no sound encoder writes them: zlib refuses
// them, ISA-L decodes them, and what it expands still has to match the stream's Adler-32.
TEST(IncompleteHuffmanCodes, ZlibRefusesThemAndIsalDecodesThem)
{
    const struct
    {
        Bytes bytes;
        const char* zlibWords;
    } streams[] = {
        {{0x78, 0xDA, 0x05, 0xC0, 0x01, 0x09, 0x00, 0x00, 0x00, 0x00,
          0xA0, 0x6C, 0xF6, 0x2F, 0x25, 0x10, 0x02, 0x8E, 0x01, 0x05},
         "invalid code lengths set"},
        {{0x78, 0xDA, 0x05, 0x80, 0x01, 0x05, 0x00, 0x00, 0x00, 0x80,
          0xB6, 0xF5, 0xFF, 0x54, 0x00, 0x04, 0x02, 0x8E, 0x01, 0x05},
         "invalid literal/lengths set"},
        {{0x78, 0xDA, 0x05, 0xC1, 0x81, 0x05, 0x00, 0x00, 0x00, 0xC0, 0xA0,
          0xDB, 0xFA, 0xFF, 0xA9, 0x06, 0x02, 0x02, 0x8E, 0x01, 0x05},
         "invalid distances set"},
    };
    for (const auto& s : streams) {
        EXPECT_EQ(expand(TInflaterKind::ZLib, s.bytes, 1000, 1000).error,
                  std::string("Error (") + s.zlibWords + ")");
        for (const TInflaterKind kind : InflaterKinds()) {
            if (kind == TInflaterKind::ZLib)
                continue;
            EXPECT_EQ(expand(kind, s.bytes, 1000, 1000).expanded, (Bytes{'A', 'A', 'A', 'A'}));
            const Result flipped = expand(kind, withLastByteFlipped(s.bytes), 1000, 1000);
            EXPECT_EQ(flipped.error, "Error (incorrect data check)");
            EXPECT_EQ(flipped.fault, F::Checksum);
        }
    }
}

TEST(Inflaters, TheDefaultIsIsalWhereTheBuildHasIt)
{
#ifdef TVL_ISAL
    EXPECT_EQ(DefaultInflater(), TInflaterKind::Isal);
    EXPECT_EQ(InflaterName(TInflaterKind::Isal).rfind("ISA-L 2.", 0), 0u);
#else
    EXPECT_EQ(DefaultInflater(), TInflaterKind::ZLib);
    TMemoryStream source(kEmptyStream, 1);
    EXPECT_THROW(NewInflater(source, TInflaterKind::Isal), std::invalid_argument);
#endif
    EXPECT_EQ(InflaterName(TInflaterKind::ZLib), std::string("zlib ") + zlibVersion());
}

} // namespace

// Restores arbitrary bytes as if they were a backup, and lets zlib's own inflate judge: bytes
// that start with one whole zlib stream must restore to exactly what zlib expands them to;
// anything else must fail with ECompressionError ("Error") and leave the folder as it was, a
// database already there included. The one exception is ISA-L's, where the build expands with
// it: a block whose Huffman codes are incomplete, which zlib refuses, decoded into bytes whose
// Adler-32 the stream carries (core/Inflater.h). Crashes, hangs and leaks are caught by libFuzzer
// and the sanitizers.
#include "FuzzSupport.h"
#include "core/CopiaBackUp.h"
#include "core/ZLibStreams.h"
#include "system/Exceptions.h"

#include <algorithm>

namespace {

const Bytes kOld = {'O', 'L', 'D'};
// Past this, an input costs milliseconds and crosses no buffer boundary (the codec's 64 KiB and
// 256 KiB, the file's 256 KiB) that a smaller one does not: it is left out of the corpus, or the
// corpus fills with such inputs and the run slows to a crawl.
constexpr std::size_t kLargestExpansion = 1 << 20;

// What a restore of the input must give: whether it succeeds, and then the bytes.
struct Expected
{
    bool whole;
    Bytes expanded;
};

bool IsPrefix(const Bytes& a, const Bytes& b)
{
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Through the decompressor alone, with the input and the reads in pieces of sizes that vary
// with the input, so that every buffer boundary gets crossed somewhere.
Expected ThroughTheStream(const std::uint8_t* data, std::size_t size, const ZlibReading& zlib)
{
    const std::uint32_t mix = Mix(data, size);
    TMemoryStream source(Bytes(data, data + size), 1 + mix % 70000);
    TDecompressionStream stream(source);
    Bytes buffer(1 + (mix >> 16) % 5000);
    Bytes out;
    bool failed = false;
    try {
        for (std::size_t n; (n = stream.Read(buffer.data(), buffer.size())) > 0;)
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        FUZZ_CHECK(stream.Read(buffer.data(), buffer.size()) == 0); // and 0 it stays
    } catch (const ECompressionError& e) {
        FUZZ_CHECK(e.Message() == "Error");
        failed = true;
    }
    const bool incompleteCode = !zlib.whole && RefusedForAnIncompleteCode(data, size, zlib.detail);
    if (zlib.whole) {
        FUZZ_CHECK(!failed);
        FUZZ_CHECK(out == zlib.expanded);
        FUZZ_CHECK(stream.TotalIn() == zlib.used);
        FUZZ_CHECK(stream.BytesAfterEnd() == static_cast<std::int64_t>(size - zlib.used));
    } else if (!failed) {
        // Decoded where zlib refused: ISA-L's incomplete codes, vouched for by the checksum.
        FUZZ_CHECK(DefaultInflater() == TInflaterKind::Isal && incompleteCode);
        FUZZ_CHECK(IsPrefix(zlib.expanded, out));
        FUZZ_CHECK(ChecksumMatches(data, stream.TotalIn(), out));
        FUZZ_CHECK(stream.BytesAfterEnd() == static_cast<std::int64_t>(size - stream.TotalIn()));
    } else {
        // What was handed out before the fault is what zlib produced too (and with ISA-L past
        // an incomplete code, what it decoded there).
        FUZZ_CHECK(IsPrefix(out, zlib.expanded) ||
                   (incompleteCode && IsPrefix(zlib.expanded, out)));
        FUZZ_CHECK(stream.TotalIn() <= size);
    }
    return {!failed, failed ? Bytes{} : out};
}

// Through the copy routine, from a file into a file, with or without a database of the same
// name already there.
void ThroughTheCopy(const std::uint8_t* data, std::size_t size, const Expected& expected)
{
    static const ScratchFolder folder;
    const std::string backUp = folder / "a.Tvl";
    const std::string banco = folder / "Zorvana a.mdb";
    const bool replacing = Mix(data, size) & 1;
    WriteFile(backUp, data, size);
    if (replacing)
        WriteFile(banco, kOld.data(), kOld.size());

    bool failed = false;
    try {
        RestauraBackUp(banco, backUp);
    } catch (const ECompressionError&) {
        failed = true;
    }
    FUZZ_CHECK(failed == !expected.whole);
    if (!failed)
        FUZZ_CHECK(ReadFile(banco) == expected.expanded);
    else if (replacing)
        FUZZ_CHECK(ReadFile(banco) == kOld);
    // No temporary file is left, and a failure creates nothing.
    const bool bancoThere = !failed || replacing;
    FUZZ_CHECK(folder.List() == (bancoThere ? std::vector<std::string>{"Zorvana a.mdb", "a.Tvl"}
                                            : std::vector<std::string>{"a.Tvl"}));
    FUZZ_CHECK(ReadFile(backUp) == Bytes(data, data + size)); // the backup is only read
    folder.Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ZlibReading zlib = ZlibExpand(data, size, kLargestExpansion);
    if (zlib.tooLarge)
        return -1;
    ThroughTheCopy(data, size, ThroughTheStream(data, size, zlib));
    return 0;
}

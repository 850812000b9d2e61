// Expands every input with both inflaters, zlib's and ISA-L's, and fails on any difference in
// the bytes they hand out (where both fail, neither may hand out more than zlib expands before
// the fault), in their verdict (the class and message of the error, the kind of the fault, and
// the detail: zlib's exact words for a fault of the header, a preset dictionary, a stream cut
// short and a wrong checksum; any words for a fault inside the compressed data), or in the count
// of bytes after the stream.
// Both read the input in the same pieces and expand into the same rooms, of sizes chosen from the
// input, so that every split point gets crossed somewhere. A failure stays: the next call must
// raise the same.
//
// One difference is accepted, and only where the fuzzer has made sure of it itself: zlib refused
// a dynamic block because one of its Huffman codes is incomplete ("invalid code lengths set",
// "invalid literal/lengths set", "invalid distances set": the header read here, at the block
// where zlib stopped, has a code with unused codes and none over-subscribed), and ISA-L, which
// decodes such codes, handed out everything zlib did and then either failed too, or ended with
// an Adler-32 that matches all it handed out.
#include "FuzzSupport.h"
#include "core/Inflater.h"
#include "system/Exceptions.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <zlib.h>

namespace {

// Past this much output an input costs milliseconds and crosses no boundary that a smaller one
// does not: an input that zlib expands further is left out of the corpus. ISA-L, which may decode
// on where zlib stops (see above), is stopped at four times as much.
constexpr std::size_t kLimit = 1 << 17;
constexpr std::size_t kLargestRoom = 1 << 17;

// Feeds libFuzzer outcomes it cannot see in the uninstrumented libraries: which faults each
// inflater found, and how far into the input and the output.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t gOutcomes[1 << 12];

void Count(std::size_t feature)
{
    std::uint8_t& counter = gOutcomes[feature % sizeof gOutcomes];
    if (counter < 255)
        ++counter;
}

unsigned Log2(std::size_t n)
{
    unsigned bits = 0;
    for (; n > 0; n >>= 1)
        ++bits;
    return bits;
}

// splitmix64: the piece and room sizes, a new sequence for every input.
class Rng
{
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t operator()()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t m_state;
};

// Mostly tiny, sometimes around the inflaters' own buffers, sometimes large.
std::size_t PickSize(Rng& rng, std::size_t small, std::size_t medium, std::size_t large)
{
    switch (rng() % 4) {
    case 0:
        return 1 + rng() % small;
    case 1:
        return 1 + rng() % medium;
    case 2:
        return 1 + rng() % large;
    default:
        return large;
    }
}

// The input, handed out in pieces of varying size.
class TPiecesStream : public TStream
{
public:
    TPiecesStream(const std::uint8_t* data, std::size_t size, std::uint64_t seed)
        : m_data(data), m_size(size), m_rng(seed)
    {
    }
    std::size_t Read(void* buffer, std::size_t count) override
    {
        const std::size_t piece = PickSize(m_rng, 8, 600, 70000);
        const std::size_t n = std::min({count, piece, m_size - m_position});
        std::copy_n(m_data + m_position, n, static_cast<std::uint8_t*>(buffer));
        m_position += n;
        return n;
    }
    void Write(const void*, std::size_t) override { FUZZ_CHECK(!"written"); }
    std::int64_t Size() override { return static_cast<std::int64_t>(m_size); }
    std::int64_t Position() override { return static_cast<std::int64_t>(m_position); }
    bool CanSeek() const override { return true; }
    void Seek(std::int64_t position) override { m_position = static_cast<std::size_t>(position); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    Rng m_rng;
};

struct Outcome
{
    Bytes out;           // all it handed out; what a failed call wrote is dropped, as callers do
    bool cut = false;    // stopped at its limit
    bool failed = false; // ECompressionError
    std::string detail;
    TCompressionFault fault = TCompressionFault::Data;
    std::int64_t used = 0;   // bytes of the input the stream took, as far as it got
    std::int64_t after = -1; // bytes after the stream, once it has ended
};

// The kind that zlib's exact words stand for.
TCompressionFault KindOfWords(const std::string& detail)
{
    if (detail == "unexpected end of file")
        return TCompressionFault::Truncated;
    if (detail == "incorrect data check")
        return TCompressionFault::Checksum;
    for (const char* header : {"incorrect header check", "unknown compression method",
                               "invalid window size", "needs a preset dictionary"})
        if (detail == header)
            return TCompressionFault::Header;
    return TCompressionFault::Data;
}

Outcome Expand(TInflaterKind kind, const std::uint8_t* data, std::size_t size, std::uint64_t seed,
               std::size_t limit)
{
    static Bytes buffer(kLargestRoom);
    Outcome o;
    TPiecesStream source(data, size, seed);
    Rng rooms(~seed);
    const auto inflater = NewInflater(source, kind);
    try {
        for (;;) {
            const std::size_t room = PickSize(rooms, 16, 5000, kLargestRoom);
            const std::size_t n = inflater->Inflate(buffer.data(), room);
            o.out.insert(o.out.end(), buffer.begin(), buffer.begin() + n);
            if (n < room)
                break;
            if (o.out.size() >= limit) {
                o.cut = true;
                return o;
            }
        }
        FUZZ_CHECK(inflater->Ended());
        FUZZ_CHECK(inflater->Inflate(buffer.data(), 1) == 0); // and 0 it stays
        o.after = static_cast<std::int64_t>(inflater->Unused()) + source.Size() - source.Position();
    } catch (const ECompressionError& e) {
        FUZZ_CHECK(e.Message() == "Error");
        o.failed = true;
        o.detail = e.Detail();
        o.fault = e.Fault();
        FUZZ_CHECK(o.fault == KindOfWords(o.detail));
        // It stays failed, with the same words and kind.
        bool again = false;
        try {
            inflater->Inflate(buffer.data(), 1);
        } catch (const ECompressionError& later) {
            again = later.Detail() == o.detail && later.Fault() == o.fault;
        }
        FUZZ_CHECK(again);
    }
    o.used = source.Position() - static_cast<std::int64_t>(inflater->Unused());
    return o;
}

// The details that must be the same words from both; any other is a fault in the data.
std::string DetailClass(const Outcome& o)
{
    if (!o.failed)
        return {};
    for (const char* exact :
         {"incorrect header check", "unknown compression method", "invalid window size",
          "needs a preset dictionary", "unexpected end of file", "incorrect data check"})
        if (o.detail == exact)
            return o.detail;
    return "invalid data";
}

bool IsPrefix(const Bytes& a, const Bytes& b)
{
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Where both fail, each may find the fault after a different share of the output (ISA-L decodes
// ahead into a buffer of its own): neither may hand out anything but what zlib expands, with the
// whole input at hand, before the fault.
bool Same(const std::uint8_t* data, std::size_t size, const Outcome& zlib, const Outcome& isal)
{
    if (zlib.cut != isal.cut || zlib.failed != isal.failed ||
        DetailClass(zlib) != DetailClass(isal) || zlib.fault != isal.fault ||
        zlib.after != isal.after)
        return false;
    if (!zlib.failed)
        return zlib.out == isal.out;
    const Bytes beforeTheFault = ZlibExpand(data, size, 4 * kLimit).expanded;
    return IsPrefix(zlib.out, beforeTheFault) && IsPrefix(isal.out, beforeTheFault);
}

bool AcceptedDifference(const std::uint8_t* data, std::size_t size, const Outcome& zlib,
                        const Outcome& isal)
{
    if (!zlib.failed || !RefusedForAnIncompleteCode(data, size, zlib.detail))
        return false;
    // Up to the block zlib refused, both handed out the same.
    if (!IsPrefix(zlib.out, isal.out) && !(isal.failed && IsPrefix(isal.out, zlib.out)))
        return false;
    if (isal.failed || isal.cut)
        return true;
    // It ended: the stream's own Adler-32 vouches for all it handed out.
    return ChecksumMatches(data, static_cast<std::size_t>(isal.used), isal.out);
}

void Print(const char* name, const Outcome& o)
{
    std::fprintf(stderr, "%s: %zu bytes out%s, %s%s (kind %d), %lld used, %lld after\n", name,
                 o.out.size(), o.cut ? " (cut)" : "", o.failed ? "failed: " : "ended",
                 o.detail.c_str(), static_cast<int>(o.fault), static_cast<long long>(o.used),
                 static_cast<long long>(o.after));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint64_t seed = Mix(data, size);
    const Outcome zlib = Expand(TInflaterKind::ZLib, data, size, seed, kLimit);
    if (zlib.cut)
        return -1;
    const Outcome isal = Expand(TInflaterKind::Isal, data, size, seed, 4 * kLimit);

    const std::hash<std::string> hash;
    Count(hash(zlib.detail) * 31 + hash(isal.detail));
    Count(hash(zlib.detail) * 64 + Log2(static_cast<std::size_t>(zlib.used)));
    Count(hash(isal.detail) * 64 + Log2(isal.out.size()) + 32);

    if (!Same(data, size, zlib, isal) && !AcceptedDifference(data, size, zlib, isal)) {
        Print("zlib", zlib);
        Print("ISA-L", isal);
        FUZZ_CHECK(!"the inflaters differ");
    }
    return 0;
}

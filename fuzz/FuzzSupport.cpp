#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

void FuzzCheckFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

// inflate with the whole input at hand: the plainest possible use of zlib, to judge ours by.
ZlibReading ZlibExpand(const std::uint8_t* data, std::size_t size, std::size_t limit)
{
    ZlibReading r;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    unsigned char out[65536];
    int ret;
    do {
        z.next_out = out;
        z.avail_out = sizeof out;
        ret = inflate(&z, Z_NO_FLUSH);
        r.expanded.insert(r.expanded.end(), out, out + (sizeof out - z.avail_out));
    } while (ret == Z_OK && r.expanded.size() <= limit); // Z_BUF_ERROR: the input ran out
    r.tooLarge = ret == Z_OK;
    r.whole = ret == Z_STREAM_END;
    if (ret == Z_DATA_ERROR && z.msg)
        r.detail = z.msg;
    r.used = z.total_in;
    inflateEnd(&z);
    return r;
}

Bytes ZlibCompress(const std::uint8_t* data, std::size_t size, int level)
{
    uLongf length = compressBound(static_cast<uLong>(size));
    Bytes out(length);
    if (compress2(out.data(), &length, data, static_cast<uLong>(size), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(length);
    return out;
}

namespace {

// Reads a deflate stream bit by bit, least significant first.
class BitReader
{
public:
    BitReader(const std::uint8_t* data, std::size_t size, std::size_t bit)
        : m_data(data), m_bits(size * 8), m_bit(bit)
    {
    }
    bool Ok() const { return m_ok; }
    unsigned Bits(unsigned n)
    {
        unsigned value = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (m_bit >= m_bits) {
                m_ok = false;
                return 0;
            }
            value |= ((m_data[m_bit / 8] >> (m_bit % 8)) & 1u) << i;
            ++m_bit;
        }
        return value;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_bits;
    std::size_t m_bit;
    bool m_ok = true;
};

// Whether code lengths make a code that zlib refuses as incomplete: some codes unused, none
// over-subscribed. zlib lets a code of lengths, unlike the code of code lengths, be a single code
// of one bit.
bool Incomplete(const unsigned* lengths, unsigned n, bool codeOfCodeLengths)
{
    unsigned count[16] = {};
    unsigned longest = 0;
    for (unsigned i = 0; i < n; ++i) {
        ++count[lengths[i]];
        longest = std::max(longest, lengths[i]);
    }
    if (longest == 0)
        return false; // no codes at all: zlib takes that
    long left = 1;
    for (unsigned len = 1; len <= 15; ++len) {
        left = left * 2 - count[len];
        if (left < 0)
            return false; // over-subscribed
    }
    return left > 0 && (codeOfCodeLengths || longest != 1);
}

// Decodes one symbol of a canonical Huffman code given by its lengths; -1 for a code not in it.
int Decode(BitReader& in, const unsigned* lengths, unsigned n)
{
    unsigned count[16] = {};
    for (unsigned i = 0; i < n; ++i)
        ++count[lengths[i]];
    count[0] = 0;
    int code = 0, first = 0;
    for (unsigned len = 1; len <= 15; ++len) {
        code |= static_cast<int>(in.Bits(1));
        if (!in.Ok())
            return -1;
        if (code - static_cast<int>(count[len]) < first) {
            // the (code - first)-th symbol of this length
            int k = code - first;
            for (unsigned s = 0; s < n; ++s)
                if (lengths[s] == len && k-- == 0)
                    return static_cast<int>(s);
        }
        first = (first + static_cast<int>(count[len])) << 1;
        code <<= 1;
    }
    return -1;
}

// zlib's own run up to its failure, stopping at every block: the bit where the last block it
// began starts, and the words it failed with.
bool LastBlockZlibBegan(const std::uint8_t* data, std::size_t size, std::size_t& bit,
                        std::string& detail)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    Bytes out(65536);
    bool found = false;
    int ret;
    do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        ret = inflate(&z, Z_BLOCK);
        // 128: stopped at the start of a block (or of the trailer); the low bits are those of
        // the last byte it took that are not used yet.
        if (ret == Z_OK && (z.data_type & 128)) {
            bit = z.total_in * 8 - (z.data_type & 63);
            found = true;
        }
    } while (ret == Z_OK);
    detail = z.msg ? z.msg : "";
    inflateEnd(&z);
    return found && ret == Z_DATA_ERROR;
}

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace

// Whether zlib refused the block it stopped in for the incompleteness of the code it named.
bool RefusedForAnIncompleteCode(const std::uint8_t* data, std::size_t size,
                                const std::string& zlibDetail)
{
    enum
    {
        CodeLengths,
        LiteralLengths,
        Distances
    } which;
    if (zlibDetail == "invalid code lengths set")
        which = CodeLengths;
    else if (zlibDetail == "invalid literal/lengths set")
        which = LiteralLengths;
    else if (zlibDetail == "invalid distances set")
        which = Distances;
    else
        return false;

    std::size_t bit = 0;
    std::string detail;
    if (!LastBlockZlibBegan(data, size, bit, detail) || detail != zlibDetail)
        return false;
    BitReader in(data, size, bit);
    in.Bits(1);          // BFINAL
    if (in.Bits(2) != 2) // dynamic Huffman codes
        return false;
    const unsigned nlen = in.Bits(5) + 257;
    const unsigned ndist = in.Bits(5) + 1;
    const unsigned ncode = in.Bits(4) + 4;
    static const unsigned order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    unsigned codeLengths[19] = {};
    for (unsigned i = 0; i < ncode; ++i)
        codeLengths[order[i]] = in.Bits(3);
    if (!in.Ok())
        return false;
    if (which == CodeLengths)
        return Incomplete(codeLengths, 19, true);

    unsigned lengths[286 + 30] = {};
    for (unsigned i = 0; i < nlen + ndist;) {
        const int symbol = Decode(in, codeLengths, 19);
        unsigned repeat = 0, value = 0;
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<unsigned>(symbol);
            continue;
        }
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + in.Bits(2);
        } else if (symbol == 17) {
            repeat = 3 + in.Bits(3);
        } else {
            repeat = 11 + in.Bits(7);
        }
        if (!in.Ok() || i + repeat > nlen + ndist)
            return false;
        while (repeat-- > 0)
            lengths[i++] = value;
    }
    if (lengths[256] == 0)
        return false; // zlib would have said "missing end-of-block" first
    if (which == LiteralLengths)
        return Incomplete(lengths, nlen, false);
    return Incomplete(lengths + nlen, ndist, false);
}

bool ChecksumMatches(const std::uint8_t* data, std::size_t used, const Bytes& expanded)
{
    return used >= 6 &&
           BigEndian32(data + used - 4) ==
               adler32(adler32(0, nullptr, 0), expanded.data(), static_cast<uInt>(expanded.size()));
}

std::uint32_t Mix(const std::uint8_t* data, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(size)) ^ size);
}

ScratchFolder::ScratchFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tvl-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = pattern + "/";
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::vector<std::string> ScratchFolder::List() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ScratchFolder::Clear() const
{
    for (const auto& entry : fs::directory_iterator(m_path))
        fs::remove_all(entry.path());
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

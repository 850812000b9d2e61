// zlib streams over a file stream: a compressor that writes into one and a decompressor that
// reads from one. Both free zlib's state on every path. zlib's faults raise ECompressionError
// ("Error"), with zlib's own description as its detail.
#pragma once

#include "core/Inflater.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TStream;
struct z_stream_s;

// Compresses into a zlib stream (RFC 1950) at the given level, window bits 15, memory level 8 and
// the default strategy. Output reaches the destination in 65,536-byte pieces.
class TCompressionStream
{
public:
    TCompressionStream(TStream& destination, int level);
    ~TCompressionStream();
    TCompressionStream(const TCompressionStream&) = delete;
    TCompressionStream& operator=(const TCompressionStream&) = delete;

    // Consumes the whole block.
    void Write(const void* buffer, std::size_t count);
    // Writes the rest of the stream and its Adler-32 trailer. Without it the stream is left
    // unfinished, as it should be when the copy failed.
    void Finish();

private:
    void Deflate(int flush);

    TStream& m_destination;
    std::unique_ptr<z_stream_s> m_zstream;
    std::vector<unsigned char> m_out;
};

// Expands one zlib stream, with ISA-L's inflater where the build has it and zlib's otherwise
// (Inflater.h), or with the one given. The stream must be whole: input that ends before the
// stream does, a preset dictionary and a wrong checksum are all faults. Bytes after the end are
// not expanded. Expanded bytes are handed out only from pieces that the inflater expanded without
// a fault.
class TDecompressionStream
{
public:
    explicit TDecompressionStream(TStream& source, TInflaterKind inflater = DefaultInflater());
    ~TDecompressionStream();
    TDecompressionStream(const TDecompressionStream&) = delete;
    TDecompressionStream& operator=(const TDecompressionStream&) = delete;

    // Expands up to count bytes; returns how many, and 0 for good once the stream has ended.
    std::size_t Read(void* buffer, std::size_t count);
    // How many bytes of the source the inflater has consumed so far, in 64 bits (zlib's own count
    // is 32 bits wide on Windows, ISA-L's everywhere). It moves once per refill of the expanded
    // bytes, not at every read.
    std::uint64_t TotalIn() const { return m_inflater->TotalIn(); }
    // After the end: how many bytes of the source follow the stream. A source whose size is not
    // known before its end (a pipe) is read to its end to count them, and raises what its reads
    // raise.
    std::int64_t BytesAfterEnd();

private:
    void Inflate();

    TStream& m_source;
    std::unique_ptr<TInflater> m_inflater;
    std::vector<unsigned char> m_out; // expanded bytes waiting to be read
    std::size_t m_outStart = 0;
    std::size_t m_outEnd = 0;
};

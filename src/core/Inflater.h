// The inflaters behind TDecompressionStream: zlib's, the reference, and where the build has it
// (TVL_ISAL), ISA-L's, which expands about twice as fast. On every input both give the same bytes
// and the same verdict: ECompressionError ("Error"), whose Fault() is the kind of the fault and
// whose detail is zlib's own words for a fault of the header ("incorrect header check", "unknown
// compression method", "invalid window size"), a preset dictionary ("needs a preset
// dictionary"), a stream cut short ("unexpected end of file") and a wrong checksum ("incorrect
// data check"). For faults inside the compressed data ISA-L knows less than zlib, and says
// "invalid block type", "invalid literal/length or distance code" or "invalid distance too far
// back" where zlib may name the fault more closely. Read from a pipe, which cannot be read again,
// a fault within the last few dozen bytes of the source may be named with those words where zlib
// says "unexpected end of file" (a Data fault where zlib's is Truncated).
//
// One difference remains: ISA-L decodes blocks whose Huffman codes are incomplete (some codes
// unused), which zlib refuses as "invalid code lengths set", "invalid literal/lengths set" or
// "invalid distances set". No sound encoder writes them, and what ISA-L expands from such a
// stream must still match its Adler-32, so nothing but what the checksum vouches for is restored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class TStream;

enum class TInflaterKind
{
    ZLib,
    Isal,
};

// Expands one zlib stream read from a source.
class TInflater
{
public:
    virtual ~TInflater() = default;

    // Expands into out until it holds room bytes (room > 0) or the stream has ended, and returns
    // how many it holds: fewer than room only at the end, and 0 once ended. Reads the source in
    // pieces of up to 65,536 bytes as it needs them. Raises ECompressionError when the source
    // does not start with one whole zlib stream without a preset dictionary; what out holds then
    // is not to be used. After any failure every later call raises the same again.
    std::size_t Inflate(unsigned char* out, std::size_t room);
    bool Ended() const { return m_ended; }
    // The bytes read from the source that the stream has not used: after the end, those of them
    // that follow it.
    virtual std::size_t Unused() const = 0;
    // How many bytes of the source the stream had used when Inflate last succeeded. (After a
    // fault ISA-L's counts tell nothing.)
    std::uint64_t TotalIn() const { return m_totalIn; }

protected:
    // Inflate without the failure kept: sets m_ended at the end.
    virtual std::size_t Expand(unsigned char* out, std::size_t room) = 0;

    bool m_ended = false;
    std::uint64_t m_read = 0; // bytes read from the source

private:
    std::exception_ptr m_failure;
    std::uint64_t m_totalIn = 0;
};

// What this build has, the reference (zlib) first.
std::vector<TInflaterKind> InflaterKinds();
// ISA-L where the build has it, zlib otherwise.
TInflaterKind DefaultInflater();
// The library and its version, e.g. "zlib 1.2.13".
std::string InflaterName(TInflaterKind kind);
// Raises std::invalid_argument for a kind this build does not have.
std::unique_ptr<TInflater> NewInflater(TStream& source, TInflaterKind kind = DefaultInflater());

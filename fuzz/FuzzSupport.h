// Helpers shared by the fuzz targets: zlib's own reading of a stream and a scratch folder for the
// copy routine. Their stream in memory is the tests' (support/MemoryStream.h).
#pragma once

#include "support/MemoryStream.h"

#include <cstdint>
#include <string>
#include <vector>

// A property that does not hold ends the run as a crash, which libFuzzer keeps as an artifact.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? (void)0 : FuzzCheckFailed(#condition, __FILE__, __LINE__))
[[noreturn]] void FuzzCheckFailed(const char* condition, const char* file, int line);

// What zlib itself makes of bytes that may or may not be a zlib stream.
struct ZlibReading
{
    bool whole = false;    // they start with one complete, valid stream without a preset dictionary
    bool tooLarge = false; // inflate stopped at the limit, so whole tells nothing
    Bytes expanded;        // all that inflate produced, up to the end, the fault or the limit
    std::size_t used = 0;  // how many bytes the stream took; the rest follow it
    std::string detail;    // zlib's words for a fault in the data
};
ZlibReading ZlibExpand(const std::uint8_t* data, std::size_t size, std::size_t limit);

// ISA-L's one difference from zlib (core/Inflater.h) is that it decodes blocks whose Huffman
// codes are incomplete. Whether zlib refused data for that: its words name a code ("invalid code
// lengths set", "invalid literal/lengths set", "invalid distances set"), and that code, read here
// from the header of the block where zlib stopped, has unused codes and is not over-subscribed.
bool RefusedForAnIncompleteCode(const std::uint8_t* data, std::size_t size,
                                const std::string& zlibDetail);
// Whether the stream that takes the first `used` bytes of data ends with the Adler-32 of expanded.
bool ChecksumMatches(const std::uint8_t* data, std::size_t used, const Bytes& expanded);
// One zlib stream of the data at the given level, with zlib's other defaults.
Bytes ZlibCompress(const std::uint8_t* data, std::size_t size, int level);

// A number that changes with every input, to pick piece sizes from.
std::uint32_t Mix(const std::uint8_t* data, std::size_t size);

// A folder of its own under $TMPDIR (or /tmp) for the life of the process, removed at its end.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string operator/(const char* name) const { return m_path + name; }
    // The names of the entries in it, sorted.
    std::vector<std::string> List() const;
    // Removes everything in it, ready for the next input.
    void Clear() const;

private:
    std::string m_path;
};

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);

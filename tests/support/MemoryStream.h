// A stream over bytes in memory, for the tests and the fuzz targets.
#pragma once

#include "system/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Each read hands out at most `piece` bytes, so that a decompressor meets its input in pieces of
// every size, not only in the 65,536-byte reads a file gives it. Without `canSeek` it stands for a
// pipe: its size is unknown (0) and it cannot be read again. A write appends.
class TMemoryStream : public TStream
{
public:
    explicit TMemoryStream(Bytes bytes = {},
                           std::size_t piece = std::numeric_limits<std::size_t>::max(),
                           bool canSeek = true);

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Size() override;
    std::int64_t Position() override { return static_cast<std::int64_t>(m_position); }
    bool CanSeek() const override { return m_canSeek; }
    // Raises std::logic_error on a pipe: whoever seeks should have asked CanSeek.
    void Seek(std::int64_t position) override;
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    std::size_t m_piece;
    bool m_canSeek;
    std::size_t m_position = 0;
};

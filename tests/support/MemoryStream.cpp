/*
 * Keeps a stream's contents in one byte vector with one position, which reads, writes and seeks
 * share.
 */
#include "support/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

TMemoryStream::TMemoryStream(Bytes bytes, std::size_t piece, bool canSeek)
    : m_bytes(std::move(bytes)), m_piece(piece), m_canSeek(canSeek)
{
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
    // The smallest of the three wins: with piece 4 and 10 bytes, reads of 8 give 4, 4, 2, then 0
    // at the end.
    const std::size_t n = std::min({count, m_piece, m_bytes.size() - m_position});
    if (n > 0)
        std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // Appends wherever the position stands and leaves it at the end, so reading back needs a Seek
    // first.
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    m_position = m_bytes.size();
}

std::int64_t TMemoryStream::Size()
{
    return m_canSeek ? static_cast<std::int64_t>(m_bytes.size()) : 0;
}

void TMemoryStream::Seek(std::int64_t position)
{
    if (!m_canSeek)
        throw std::logic_error("a seek on a stream that cannot seek");
    m_position = static_cast<std::size_t>(position);
}

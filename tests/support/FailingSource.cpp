/*
 * Serves bytes from memory up to a set position and raises EReadError from there on, so that a
 * test chooses where its input breaks.
 */
#include "support/FailingSource.h"

#include "system/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

FailingSource::FailingSource(Bytes bytes, std::size_t failAt)
    : m_bytes(std::move(bytes)), m_failAt(failAt)
{
}

std::size_t FailingSource::Read(void* buffer, std::size_t count)
{
    if (m_position >= m_failAt)
        throw EReadError(std::strerror(EIO));
    // A read across failAt comes back short and the next one raises: with 20 bytes and failAt 10,
    // reads of 8 give 8, 2, then the error.
    const std::size_t n = std::min({count, m_failAt - m_position, m_bytes.size() - m_position});
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return n;
}

void FailingSource::Write(const void*, std::size_t)
{
    throw EWriteError("read only");
}

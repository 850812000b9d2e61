// The parts of the file streams that are the same on every system.
#include "system/FileStream.h"

#include "system/Exceptions.h"
#include "system/Paths.h"

#include <cstdio>
#include <cstring>

namespace {
// Big enough that the many small writes of a restore cost few system calls, small enough to
// keep memory flat.
constexpr std::size_t kWriteBufferSize = 256 * 1024;
} // namespace

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = Read(bytes + done, count - done);
        if (n == 0)
            throw EReadError("the file ended early");
        done += n;
    }
}

TAtomicFileStream::TAtomicFileStream(const std::string& fileName)
    : m_fileName(ExpandFileName(fileName)), m_target(-1)
{
    HoldTarget();
    try {
        m_temp = std::make_unique<TFileStream>(m_fileName, TFileMode::CreateTempBeside);
    } catch (...) {
        ReleaseTarget();
        throw;
    }
    m_buffer.resize(kWriteBufferSize);
}

TAtomicFileStream::~TAtomicFileStream()
{
    if (!m_committed && m_temp) {
        const std::string temp = m_temp->FileName();
        m_temp.reset();
        std::remove(temp.c_str());
    }
    ReleaseTarget();
}

std::size_t TAtomicFileStream::Read(void*, std::size_t)
{
    throw EReadError("the file is open for writing only");
}

void TAtomicFileStream::Write(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (count >= m_buffer.size()) {
        FlushBuffer();
        m_temp->Write(bytes, count);
        return;
    }
    if (count > m_buffer.size() - m_buffered)
        FlushBuffer();
    std::memcpy(m_buffer.data() + m_buffered, bytes, count);
    m_buffered += count;
}

void TAtomicFileStream::Seek(std::int64_t)
{
    throw EWriteError("the file is written from start to end");
}

std::int64_t TAtomicFileStream::Position()
{
    return m_temp->Position() + static_cast<std::int64_t>(m_buffered);
}

void TAtomicFileStream::FlushBuffer()
{
    if (m_buffered == 0)
        return;
    m_temp->Write(m_buffer.data(), m_buffered);
    m_buffered = 0;
}

void TAtomicFileStream::Commit()
{
    FlushBuffer();
    m_temp->FlushToDisk();
    m_temp->Close();
    ReplaceTarget();
    m_committed = true;
    m_temp.reset();
    ReleaseTarget();
}

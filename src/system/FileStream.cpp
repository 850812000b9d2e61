// The parts of the file streams that are the same on every system.
#include "system/FileStream.h"

#include "system/Exceptions.h"
#include "system/Paths.h"

#include <cstring>

const char* const kNotARegularFile = "Not a regular file";
const char* const kSameFileAsSource = "It is the file being read";

namespace {

// Big enough that the many small writes of a restore cost few system calls, small enough to
// keep memory flat.
constexpr std::size_t kWriteBufferSize = 256 * 1024;

// Gathers small writes into buffer and hands them to out in large ones; a write as large as
// the buffer goes straight through.
void Gather(TFileStream& out, std::vector<unsigned char>& buffer, std::size_t& buffered,
            const void* bytes, std::size_t count)
{
    if (count > buffer.size() - buffered && buffered > 0) {
        out.Write(buffer.data(), buffered);
        buffered = 0;
    }
    if (count >= buffer.size()) {
        out.Write(bytes, count);
        return;
    }
    std::memcpy(buffer.data() + buffered, bytes, count);
    buffered += count;
}

} // namespace

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
    if (ReadFull(buffer, count) < count)
        throw EReadError("the file ended early");
}

std::size_t TStream::ReadFull(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = Read(bytes + done, count - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void TStream::Seek(std::int64_t)
{
    throw EReadError("it is read from start to end");
}

std::size_t TDestinationStream::Read(void*, std::size_t)
{
    throw EReadError("the file is open for writing only");
}

// The name is kept as given, not made absolute: a short name in a folder whose own path is
// longer than the system takes (PATH_MAX) must still work.
TAtomicFileStream::TAtomicFileStream(const std::string& fileName, TIfExists ifExists,
                                     const TFileStream* source)
    : m_fileName(fileName), m_ifExists(ifExists), m_target(-1)
{
    HoldTarget(source);
    try {
        CreateTemp();
    } catch (...) {
        ReleaseTarget();
        throw;
    }
    m_buffer.resize(kWriteBufferSize);
}

TAtomicFileStream::~TAtomicFileStream()
{
    if (!m_committed)
        DiscardTemp();
    ReleaseTarget();
}

void TAtomicFileStream::Write(const void* buffer, std::size_t count)
{
    Gather(*m_temp, m_buffer, m_buffered, buffer, count);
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
    ClaimName();
    m_committed = true;
    ReleaseTarget();
}

TStandardOutputStream::TStandardOutputStream(const TFileStream* source)
    : TStandardOutputStream(TFileStream::StandardOutput(), source)
{
}

TStandardOutputStream::TStandardOutputStream(std::unique_ptr<TFileStream> out,
                                             const TFileStream* source)
    : m_out(std::move(out))
{
    if (source && source->IsSameFile(*m_out))
        throw EFCreateError(m_out->FileName(), kSameFileAsSource);
    m_buffer.resize(kWriteBufferSize);
}

void TStandardOutputStream::Write(const void* buffer, std::size_t count)
{
    Gather(*m_out, m_buffer, m_buffered, buffer, count);
}

std::int64_t TStandardOutputStream::Position()
{
    return m_out->Position() + static_cast<std::int64_t>(m_buffered);
}

void TStandardOutputStream::Commit()
{
    if (m_buffered > 0)
        m_out->Write(m_buffer.data(), m_buffered);
    m_buffered = 0;
    m_out->Close();
}

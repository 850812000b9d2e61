// A source whose reads fail with EIO after some bytes, as a failing disk or a dropped network
// share gives them. No local file system produces that on demand, so this one fault goes through
// a stream that fails the way TFileStream reports a failed read.
#pragma once

#include "support/TestFiles.h"
#include "system/FileStream.h"

class FailingSource : public TStream
{
public:
    // Hands out bytes up to failAt, then raises EReadError with the system's words for EIO.
    FailingSource(Bytes bytes, std::size_t failAt);

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void*, std::size_t) override; // read only: raises EWriteError
    std::int64_t Size() override { return static_cast<std::int64_t>(m_bytes.size()); }
    std::int64_t Position() override { return static_cast<std::int64_t>(m_position); }
    bool CanSeek() const override { return true; }
    void Seek(std::int64_t position) override { m_position = static_cast<std::size_t>(position); }

private:
    Bytes m_bytes;
    std::size_t m_failAt;
    std::size_t m_position = 0;
};

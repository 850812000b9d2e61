// A file without a name, for bytes that must never be left behind: no folder ever lists it, so it
// is gone once closed, however the program ends (a crash, a kill, a power cut). POSIX only.
#pragma once

#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <string>

// The folder took no more: it is full, or the user's quota is.
class ENoRoom : public EWriteError
{
public:
    using EWriteError::EWriteError;
};

// $TMPDIR, else /tmp.
std::string TemporaryFolder();

class TUnnamedFileStream : public TStream
{
public:
    // On disk in folder (empty: TemporaryFolder()), never in memory: without a name (O_TMPFILE)
    // where the file system can make one, else under a hidden name that is removed at once.
    // Raises EFCreateError naming the folder.
    explicit TUnnamedFileStream(const std::string& folder = {});
    ~TUnnamedFileStream() override;
    TUnnamedFileStream(const TUnnamedFileStream&) = delete;
    TUnnamedFileStream& operator=(const TUnnamedFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    // Raises ENoRoom when the folder takes no more, EWriteError for any other failure.
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Size() override;
    std::int64_t Position() override { return m_position; }
    bool CanSeek() const override { return true; }
    void Seek(std::int64_t position) override;

    // The descriptor, for a child process that this one forks to read the file: it shares the
    // open file, and reads it at its own offsets (mmap, pread) rather than move this one's.
    int Descriptor() const { return m_fd; }

private:
    int m_fd;
    std::int64_t m_position = 0;
};

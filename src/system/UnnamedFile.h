// A file without a name, for bytes that must never be left behind: no folder ever lists it, so it
// is gone once closed, however the program ends (a crash, a kill, a power cut). POSIX only.
#pragma once

#include "system/FileStream.h"

#include <string>

class TUnnamedFileStream : public TStream
{
public:
    // In folder (empty: $TMPDIR, else /tmp) on a file system that can hold a file without a
    // name (O_TMPFILE), else in memory. Raises EFCreateError naming the folder.
    explicit TUnnamedFileStream(const std::string& folder = {});
    ~TUnnamedFileStream() override;
    TUnnamedFileStream(const TUnnamedFileStream&) = delete;
    TUnnamedFileStream& operator=(const TUnnamedFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Size() override;
    std::int64_t Position() override { return m_position; }
    bool CanSeek() const override { return true; }
    void Seek(std::int64_t position) override;

    // A name by which this process, and a child it forks, can open the file anew while this
    // stream lives ("/proc/self/fd/N"): for a library that takes only a file name.
    std::string ProcPath() const;

private:
    int m_fd;
    std::int64_t m_position = 0;
};

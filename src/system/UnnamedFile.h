// A file for bytes that must never be left behind, gone once closed however the program ends. On
// POSIX it has no name: no folder ever lists it, and not even a power cut leaves it. On Windows it
// is a file that the system deletes when its last handle closes (a crash, the task manager, a
// closed console), which no other program can open meanwhile.
#pragma once

#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <cstdint>
#include <string>

// The folder took no more: it is full, or the user's quota is.
class ENoRoom : public EWriteError
{
public:
    using EWriteError::EWriteError;
};

// $TMPDIR, else /tmp; on Windows the user's temporary folder (%TMP%, %TEMP%, ...), in the
// program's text, which may not hold every character of its name.
std::string TemporaryFolder();

class TUnnamedFileStream : public TStream
{
public:
    // On disk in folder (empty: TemporaryFolder(), by its own name on Windows, whatever characters
    // it holds), never in memory: on POSIX without a name (O_TMPFILE) where the file system can
    // make one, else under a hidden name that is removed at once. Raises EFCreateError naming the
    // folder.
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

    // The descriptor (POSIX) or handle (Windows), for a child process that reads the file: on
    // POSIX it shares the open file, and reads it at its own offsets (mmap, pread); on Windows it
    // gets a handle of its own, and the next Read here must Seek first.
    std::intptr_t Handle() const { return m_handle; }

private:
    std::intptr_t m_handle;
    std::int64_t m_position = 0;
};

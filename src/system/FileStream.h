// File streams. Every stream holds its file exclusively for its whole life (no other opener may
// read or write it meanwhile), and closes it on every path, errors included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A sequence of bytes that can be read or written.
class TStream
{
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many, 0 only at the end. Raises EReadError when the
    // system fails.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes all count bytes or raises EWriteError.
    virtual void Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Size() = 0;
    virtual std::int64_t Position() = 0;
    // Moves to a position from the start, so that the next read or write happens there.
    virtual void Seek(std::int64_t position) = 0;

    // Reads exactly count bytes; raises EReadError ("Stream read error") when fewer are there.
    void ReadBuffer(void* buffer, std::size_t count);
};

enum class TFileMode
{
    OpenRead,         // an existing file, for reading
    CreateTempBeside, // a new file with a unique temporary name in the folder of the name given
};

class TFileStream : public TStream
{
public:
    // Raises EFOpenError (OpenRead) or EFCreateError (CreateTempBeside) naming the given file's
    // full path and the system's description of the failure, e.g. when another process holds it.
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Size() override;
    std::int64_t Position() override { return m_position; }
    // Raises EReadError when the system fails.
    void Seek(std::int64_t position) override;

    // Makes sure everything written so far has reached the disk; raises EWriteError.
    void FlushToDisk();
    // The full path of the file that is open: for CreateTempBeside, the temporary name.
    const std::string& FileName() const { return m_fileName; }
    // Closes the file now rather than at destruction; raises EWriteError if the system fails.
    void Close();

private:
    std::string m_fileName;
    std::intptr_t m_handle; // the system's file handle or descriptor; -1 once closed
    std::int64_t m_position = 0;
};

// Writes a new version of a file without ever leaving a half-written one under its name: the
// bytes go to a temporary file beside it, and Commit() puts that file in place in one step.
// Without Commit() (an error, a cancel) the temporary file is removed and a file that already
// had the name stays exactly as it was.
class TAtomicFileStream : public TStream
{
public:
    // Raises EFCreateError naming fileName when the folder takes no new file or when another
    // process holds the existing file. Nothing is written before this succeeds.
    explicit TAtomicFileStream(const std::string& fileName);
    ~TAtomicFileStream() override;
    TAtomicFileStream(const TAtomicFileStream&) = delete;
    TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override; // not supported: raises EReadError
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Size() override { return Position(); }
    std::int64_t Position() override;
    void Seek(std::int64_t position) override; // not supported: raises EWriteError

    // Writes out what is buffered, flushes it to disk and replaces the file. Raises EWriteError
    // or EFCreateError; on failure the old file stays as it was.
    void Commit();

private:
    void FlushBuffer();
    // Per system: hold the existing file against other openers, let it go, and put the
    // temporary file in its place.
    void HoldTarget();
    void ReleaseTarget() noexcept;
    void ReplaceTarget();

    std::string m_fileName;
    std::intptr_t m_target;              // the file being replaced, held while we work
    std::unique_ptr<TFileStream> m_temp; // the new contents
    std::vector<unsigned char> m_buffer; // writes are gathered here: the callers write small pieces
    std::size_t m_buffered = 0;
    bool m_committed = false;
};

// File streams. Every stream holds its file for its whole life, and closes it on every path,
// errors included: a stream that writes holds it alone (no other opener may read or write it
// meanwhile); one that reads lets other readers in and keeps writers out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFolder;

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
    // The size in bytes as far as it is known now: a file on disk its length, a stream being
    // written the bytes written so far. 0 means that the size is not known, not only an empty
    // file: a pipe, a FIFO, a device or standard input gives 0, and is read to its end to learn
    // it. Raises EReadError where the system fails.
    virtual std::int64_t Size() = 0;
    // How many bytes lie before the next one read or written: those read or written since the
    // stream was opened, or since the last Seek. A pipe counts what was read of it so far. Raises
    // nothing.
    virtual std::int64_t Position() = 0;
    // Whether Seek can move it: a file on disk can, a pipe, a device or a file being written
    // from start to end cannot.
    virtual bool CanSeek() const { return false; }
    // Moves to a position from the start, so that the next read happens there. Raises
    // EReadError where the system fails, and where CanSeek() is false.
    virtual void Seek(std::int64_t position);

    // Reads exactly count bytes; raises EReadError ("Stream read error") when fewer are there.
    void ReadBuffer(void* buffer, std::size_t count);
    // Reads count bytes, fewer only at the end; returns how many. A pipe hands out what it has
    // at each read, so one read is not enough to fill a buffer.
    std::size_t ReadFull(void* buffer, std::size_t count);
};

// The words of the failures that the file streams name beyond the system's own.
extern const char* const kNotARegularFile;  // "Not a regular file"
extern const char* const kSameFileAsSource; // "It is the file being read"

enum class TFileMode
{
    OpenRead,    // an existing regular file, for reading
    OpenReadAny, // an existing file of any kind but a folder (a pipe, a FIFO, a device), for
                 // reading
};

// What becomes of a file that already has the name of a new one.
enum class TIfExists
{
    Replace, // the new file takes its place
    Fail,    // the new file is not written (EFileExists); a dangling symbolic link counts too
};

class TFileStream : public TStream
{
public:
    // Raises EFOpenError naming the file's full path and the system's description of the
    // failure, e.g. when another process holds it, or "Not a regular file" (OpenRead). Opening
    // never waits: a FIFO that no process has open for writing is refused at once ("No process
    // is writing to it") rather than read as empty.
    TFileStream(const std::string& fileName, TFileMode mode);
    // The file name of folder, reached through the folder's handle (Folders.h). Errors name the
    // folder's path joined with name.
    TFileStream(const TFolder& folder, const std::string& name, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // The process's standard input or output ("-" on a command line), neither locked nor
    // closed: the stream has a copy of its own. Its FileName() is "-".
    static std::unique_ptr<TFileStream> StandardInput();
    static std::unique_ptr<TFileStream> StandardOutput();
    // Another of the process's open descriptors (DescriptorNamed), the same way, named name.
    // Raises EFCreateError when it is not open.
    static std::unique_ptr<TFileStream> OfDescriptor(int descriptor, const std::string& name);

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    // The size of a regular file; 0 for anything else (a pipe, a device), whose size is not known
    // before it has been read to its end.
    std::int64_t Size() override;
    std::int64_t Position() override { return m_position; }
    bool CanSeek() const override { return IsRegular(); }
    void Seek(std::int64_t position) override;

    // A regular file, rather than a pipe, a FIFO or a device.
    bool IsRegular() const;
    // Whether path names this very file (through another name or a link too).
    bool IsFile(const std::string& path) const;
    // Whether other has this very file open.
    bool IsSameFile(const TFileStream& other) const;
    // Makes sure everything written so far has reached the disk; raises EWriteError.
    void FlushToDisk();
    // The full path of the file that is open.
    const std::string& FileName() const { return m_fileName; }
    // The system's descriptor (POSIX) or handle (Windows), for a child process that reads it.
    std::intptr_t Handle() const { return m_handle; }
    // Closes the file now rather than at destruction; raises EWriteError if the system fails.
    void Close();

private:
    friend class TAtomicFileStream;
    // Takes over a handle that is open already.
    TFileStream(std::intptr_t handle, std::string fileName);

    std::string m_fileName;
    std::string m_name;     // as the program named it, which errors give (m_fileName is in full)
    std::intptr_t m_handle; // the system's file handle or descriptor; -1 once closed
    std::int64_t m_position = 0;
    int m_readAhead = -1; // a byte read before the first Read (opening a FIFO), or -1
};

// Where a copy writes: the bytes become final only with Commit(), once the copy is whole.
class TDestinationStream : public TStream
{
public:
    std::size_t Read(void* buffer, std::size_t count) override; // write only: raises EReadError
    std::int64_t Size() override { return Position(); }
    // Writes out what is still held, and makes the whole final. Raises EWriteError, or
    // EFCreateError when the new file cannot take its name.
    virtual void Commit() = 0;
    // After Commit: what the new file could not keep of the one it replaced, each in words
    // ("its owner (Operation not permitted)"); empty when it kept everything or replaced nothing.
    virtual std::vector<std::string> NotKept() const { return {}; }
};

// The descriptor that path names when it leads to one of the process's open descriptors rather
// than to a file: /dev/stdout, /dev/stdin, /dev/fd/N, /proc/self/fd/N, or a symbolic link to one
// of them. -1 for any other name, and always on Windows.
int DescriptorNamed(const std::string& path);

// Writes a new version of a file without ever leaving a half-written one under its name, nor
// anything else beside it: the bytes go to a new file in the same folder that has no name yet
// (or, where the file system cannot do that, a hidden temporary name that is removed on every
// failure and by every signal that ends the program, SIGKILL aside), and Commit() gives it its
// name in one step. Without Commit() (an error, a cancel) a file that already had the name stays
// exactly as it was. Replacing, a symbolic link is followed: the file it leads to is replaced,
// in its own folder, and the link stays.
class TAtomicFileStream : public TDestinationStream
{
public:
    // Raises EFCreateError naming fileName when the folder takes no new file, when another
    // process holds the existing file, when something other than a regular file has the name
    // ("Not a regular file"; a folder: the system's "Is a directory"), when the name is that of
    // source, the file being copied, and EFileExists when the name is taken and ifExists is Fail.
    // Nothing is written before this succeeds.
    TAtomicFileStream(const std::string& fileName, TIfExists ifExists,
                      const TFileStream* source = nullptr);
    ~TAtomicFileStream() override;
    TAtomicFileStream(const TAtomicFileStream&) = delete;
    TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Position() override;

    // Writes out what is buffered, flushes it to disk and gives the new file its name. Raises
    // EWriteError, EFCreateError, or EFileExists when ifExists is Fail and the name has been
    // taken meanwhile; on failure the old file stays as it was and the new one is gone.
    void Commit() override;
    std::vector<std::string> NotKept() const override { return m_notKept; }
    const std::string& FileName() const { return m_fileName; }

private:
    void FlushBuffer();
    // Per system: look at what has the name now, and hold an existing file against other
    // openers; make the new file; let the old one go; put the new one in place; remove it.
    void HoldTarget(const TFileStream* source);
    void CreateTemp();
    void ReleaseTarget() noexcept;
    void ClaimName();
    void DiscardTemp() noexcept;

    std::string m_fileName;
    TIfExists m_ifExists;
    std::intptr_t m_target;              // the file being replaced, held while we work
    std::unique_ptr<TFileStream> m_temp; // the new contents
    std::string m_tempName;              // empty while the new file has no name
    std::intptr_t m_folder = -1;         // POSIX: the folder where the new file goes, open
    std::string m_name;                  // POSIX: its name there
    std::vector<std::string> m_notKept;
    std::vector<unsigned char> m_buffer; // writes are gathered here: the callers write small pieces
    std::size_t m_buffered = 0;
    bool m_committed = false;
};

// The process's standard output as the destination of a copy ("-o -"), or another descriptor
// that it has open: the bytes go out as they come, in large writes. Nothing can be taken back, so
// a failure shows only as an error.
class TStandardOutputStream : public TDestinationStream
{
public:
    // Raises EFCreateError when standard output is source, the file being copied.
    explicit TStandardOutputStream(const TFileStream* source = nullptr);
    // The same over out, a descriptor that is open already (TFileStream::OfDescriptor).
    TStandardOutputStream(std::unique_ptr<TFileStream> out, const TFileStream* source);
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Position() override;
    void Commit() override;

private:
    std::unique_ptr<TFileStream> m_out;
    std::vector<unsigned char> m_buffer;
    std::size_t m_buffered = 0;
};

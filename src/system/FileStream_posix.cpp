// File streams on POSIX. A file is held by an advisory lock (flock, FileLock_posix.h) for the
// stream's life: a writer's keeps out every other program that asks for a lock, as this one
// does; a reader's keeps out writers and lets other readers in. How a new file is made and named
// is in AtomicFileStream_posix.cpp.
#include "system/Exceptions.h"
#include "system/FileLock_posix.h"
#include "system/FileStream.h"
#include "system/Folders.h"
#include "system/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// --- Opening and creating ----------------------------------------------------------------------

const char* const kNoWriter = "No process is writing to it";

// Why a file that is open for reading (still without waiting) is not to be read, or nothing. A
// FIFO's first byte, if it had one already, goes to readAhead.
std::string Refusal(int fd, TFileMode mode, int& readAhead)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return SysErrorMessage(errno);
    if (S_ISDIR(st.st_mode)) // a folder opens for reading here, unlike on other systems
        return SysErrorMessage(EISDIR);
    if (S_ISREG(st.st_mode))
        return TryLockShared(fd) ? "" : kLockedByAnother;
    if (mode == TFileMode::OpenRead)
        return kNotARegularFile;
    if (S_ISFIFO(st.st_mode)) {
        // No process has it open for writing: it reads as empty at once (0). With a writer it
        // has nothing yet (EAGAIN), or data, whose first byte is kept.
        unsigned char first;
        const ssize_t n = read(fd, &first, 1);
        if (n == 0)
            return kNoWriter;
        if (n == 1)
            readAhead = first;
    }
    return "";
}

// Opens name, in folder (or AT_FDCWD), for reading; errors show shownName, and are about the file
// named. A FIFO's first byte, if it had one already, goes to readAhead.
int OpenForReading(int folder, const std::string& name, const std::string& shownName,
                   const std::string& named, TFileMode mode, int& readAhead)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer, possibly for ever; reads must wait
    // for the data, so the flag goes again once the file is open.
    int fd;
    do
        fd = openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw EFOpenError(shownName, SysErrorMessage(errno), named);
    std::string why = Refusal(fd, mode, readAhead);
    if (why.empty() && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        why = SysErrorMessage(errno);
    if (!why.empty()) {
        close(fd);
        throw EFOpenError(shownName, why, named);
    }
    return fd;
}

// A copy of a standard descriptor, numbered above the three, that the stream may close.
int CopyOf(int fd)
{
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// Early writeback. A new file is flushed whole (fsync) before it takes its name; left alone, the
// kernel would write most of it only then, and on a restore that flush took a tenth of the time.
// Asked to start writing back each 8 MiB as soon as they are written, the disk works while the
// backup is being expanded, and the flush finds little left to do. Only a hint: it neither waits
// for the disk nor reports its errors (the fsync does both), and where the system does not have
// it nothing changes.
void StartWriteback(int fd, std::int64_t writtenBefore, std::int64_t writtenNow)
{
#ifdef SYNC_FILE_RANGE_WRITE
    constexpr std::int64_t kStep = 8 << 20;
    const std::int64_t from = writtenBefore / kStep * kStep;
    const std::int64_t to = writtenNow / kStep * kStep;
    if (to > from)
        sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)writtenBefore, (void)writtenNow;
#endif
}

} // namespace

// --- TFileStream -------------------------------------------------------------------------------

// The name is opened as it was given: made absolute, a short name in a folder whose own path is
// longer than PATH_MAX could not be opened. Messages give the full path.
TFileStream::TFileStream(const std::string& fileName, TFileMode mode)
    : m_fileName(ExpandFileName(fileName)), m_name(fileName)
{
    m_handle = OpenForReading(AT_FDCWD, fileName, m_fileName, m_name, mode, m_readAhead);
}

TFileStream::TFileStream(const TFolder& folder, const std::string& name, TFileMode mode)
    : m_fileName(ExpandFileName(folder.PathOf(name))), m_name(folder.PathOf(name))
{
    m_handle = OpenForReading(static_cast<int>(folder.Handle()), name, m_fileName, m_name, mode,
                              m_readAhead);
}

TFileStream::TFileStream(std::intptr_t handle, std::string fileName)
    : m_fileName(std::move(fileName)), m_name(m_fileName), m_handle(handle)
{
}

std::unique_ptr<TFileStream> TFileStream::StandardInput()
{
    const int fd = CopyOf(STDIN_FILENO);
    if (fd < 0)
        throw EFOpenError("-", SysErrorMessage(errno));
    return std::unique_ptr<TFileStream>(new TFileStream(fd, "-"));
}

std::unique_ptr<TFileStream> TFileStream::StandardOutput()
{
    const int fd = CopyOf(STDOUT_FILENO);
    if (fd < 0)
        throw EFCreateError("-", SysErrorMessage(errno));
    return std::unique_ptr<TFileStream>(new TFileStream(fd, "-"));
}

std::unique_ptr<TFileStream> TFileStream::OfDescriptor(int descriptor, const std::string& name)
{
    const int fd = CopyOf(descriptor);
    if (fd < 0)
        throw EFCreateError(name, SysErrorMessage(errno));
    return std::unique_ptr<TFileStream>(new TFileStream(fd, name));
}

TFileStream::~TFileStream()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle)); // nothing to do about a failure here
}

void TFileStream::Close()
{
    const int fd = static_cast<int>(m_handle);
    m_handle = -1;
    // close() may report a delayed write error (NFS); it must not be lost. Never retry it.
    if (::close(fd) != 0 && errno != EINTR)
        throw EWriteError(SysErrorMessage(errno), m_name);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    if (m_readAhead >= 0 && count > 0) {
        *static_cast<unsigned char*>(buffer) = static_cast<unsigned char>(m_readAhead);
        m_readAhead = -1;
        ++m_position;
        return 1;
    }
    ssize_t n;
    do
        n = ::read(static_cast<int>(m_handle), buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        throw EReadError(SysErrorMessage(errno), m_name);
    m_position += n;
    return static_cast<std::size_t>(n);
}

void TFileStream::Write(const void* buffer, std::size_t count)
{
    const std::int64_t before = m_position;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t n = ::write(static_cast<int>(m_handle), bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EWriteError(SysErrorMessage(n < 0 ? errno : ENOSPC), m_name);
        bytes += n;
        count -= static_cast<std::size_t>(n);
        m_position += n;
    }
    StartWriteback(static_cast<int>(m_handle), before, m_position);
}

void TFileStream::Seek(std::int64_t position)
{
    if (lseek(static_cast<int>(m_handle), position, SEEK_SET) < 0)
        throw EReadError(SysErrorMessage(errno), m_name);
    m_position = position;
}

std::int64_t TFileStream::Size()
{
    struct stat st;
    if (fstat(static_cast<int>(m_handle), &st) != 0)
        throw EReadError(SysErrorMessage(errno), m_name);
    return S_ISREG(st.st_mode) ? st.st_size : 0;
}

bool TFileStream::IsRegular() const
{
    struct stat st;
    return fstat(static_cast<int>(m_handle), &st) == 0 && S_ISREG(st.st_mode);
}

bool TFileStream::IsFile(const std::string& path) const
{
    struct stat mine, theirs;
    return fstat(static_cast<int>(m_handle), &mine) == 0 && stat(path.c_str(), &theirs) == 0 &&
           SameFile(mine, theirs);
}

bool TFileStream::IsSameFile(const TFileStream& other) const
{
    struct stat mine, theirs;
    return fstat(static_cast<int>(m_handle), &mine) == 0 &&
           fstat(static_cast<int>(other.m_handle), &theirs) == 0 && SameFile(mine, theirs);
}

void TFileStream::FlushToDisk()
{
    if (fsync(static_cast<int>(m_handle)) != 0)
        throw EWriteError(SysErrorMessage(errno), m_name);
}

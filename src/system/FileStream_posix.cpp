// File streams on POSIX. "Exclusively" is an advisory lock (flock) held for the stream's life:
// it keeps out every other program that asks for the lock, as this one does.
#include "system/Exceptions.h"
#include "system/FileStream.h"
#include "system/Paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// flock's EWOULDBLOCK reads "Resource temporarily unavailable", which tells a user nothing.
const char* const kLockedByAnother = "The file is locked by another process";

// Takes the lock without waiting. Only a lock held elsewhere is a failure: a file system that
// has no locks at all (some network and FUSE mounts) still lets the copy run.
bool TryLock(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    return errno != EWOULDBLOCK;
}

int OpenForReading(const std::string& fileName)
{
    int fd;
    do
        fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw EFOpenError(fileName, SysErrorMessage(errno));
    // A folder opens for reading here, unlike on other systems; refuse it now, not at the first
    // read.
    struct stat st;
    const int code = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (code != 0) {
        close(fd);
        throw EFOpenError(fileName, SysErrorMessage(code));
    }
    if (!TryLock(fd)) {
        close(fd);
        throw EFOpenError(fileName, kLockedByAnother);
    }
    return fd;
}

// A hidden, unique name in the folder of fileName, so that the final rename never crosses file
// systems. Returns the descriptor and sets tempName.
int CreateTempBeside(const std::string& fileName, std::string& tempName)
{
    static std::mt19937 random{std::random_device{}()};
    const std::string folder = ExtractFilePath(fileName);
    int code = EEXIST;
    for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        tempName = folder + ".tvl-" + suffix + ".tmp";
        const int fd =
            open(tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            TryLock(fd); // nobody else knows the name yet
            return fd;
        }
        code = errno;
    }
    throw EFCreateError(fileName, SysErrorMessage(code));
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

TFileStream::TFileStream(const std::string& fileName, TFileMode mode)
    : m_fileName(ExpandFileName(fileName))
{
    if (mode == TFileMode::OpenRead) {
        m_handle = OpenForReading(m_fileName);
    } else {
        const std::string target = m_fileName;
        m_handle = CreateTempBeside(target, m_fileName);
    }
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
        throw EWriteError(SysErrorMessage(errno));
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    ssize_t n;
    do
        n = ::read(static_cast<int>(m_handle), buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        throw EReadError(SysErrorMessage(errno));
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
            throw EWriteError(SysErrorMessage(n < 0 ? errno : ENOSPC));
        bytes += n;
        count -= static_cast<std::size_t>(n);
        m_position += n;
    }
    StartWriteback(static_cast<int>(m_handle), before, m_position);
}

void TFileStream::Seek(std::int64_t position)
{
    if (lseek(static_cast<int>(m_handle), position, SEEK_SET) < 0)
        throw EReadError(SysErrorMessage(errno));
    m_position = position;
}

std::int64_t TFileStream::Size()
{
    struct stat st;
    if (fstat(static_cast<int>(m_handle), &st) != 0)
        throw EReadError(SysErrorMessage(errno));
    return st.st_size;
}

void TFileStream::FlushToDisk()
{
    if (fsync(static_cast<int>(m_handle)) != 0)
        throw EWriteError(SysErrorMessage(errno));
}

void TAtomicFileStream::HoldTarget()
{
    // Opening for writing changes nothing in the file, but fails as creating it would: a
    // folder in its place, a read-only file of another user.
    const int fd = open(m_fileName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return; // nothing to replace
        throw EFCreateError(m_fileName, SysErrorMessage(errno));
    }
    if (!TryLock(fd)) {
        close(fd);
        throw EFCreateError(m_fileName, kLockedByAnother);
    }
    m_target = fd;
}

void TAtomicFileStream::ReleaseTarget() noexcept
{
    if (m_target >= 0)
        close(static_cast<int>(m_target));
    m_target = -1;
}

void TAtomicFileStream::ReplaceTarget()
{
    const std::string& temp = m_temp->FileName();
    // The new file keeps the permissions of the one it replaces, as an overwrite would.
    struct stat st;
    if (m_target >= 0 && fstat(static_cast<int>(m_target), &st) == 0)
        chmod(temp.c_str(), st.st_mode & 07777);
    if (rename(temp.c_str(), m_fileName.c_str()) != 0)
        throw EFCreateError(m_fileName, SysErrorMessage(errno));
    // Make the rename itself durable. Some file systems cannot sync a folder (EINVAL); the data
    // is already on disk then, and only the name could be lost in a power cut.
    const int dir = open(ExtractFilePath(m_fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

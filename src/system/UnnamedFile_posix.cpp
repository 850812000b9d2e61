#include "system/Exceptions.h"
#include "system/Paths.h"
#include "system/UnnamedFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

int CreateUnnamed(const std::string& folder)
{
    int fd;
    do
        fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files says so in one of these ways; a missing or
    // unwritable folder is the user's to know about.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throw EFCreateError(folder, SysErrorMessage(errno));
    fd = memfd_create("tvl", MFD_CLOEXEC);
    if (fd < 0)
        throw EFCreateError(folder, SysErrorMessage(errno));
    return fd;
}

} // namespace

TUnnamedFileStream::TUnnamedFileStream(const std::string& folder)
    : m_fd(CreateUnnamed(folder.empty() ? TempFolder() : folder))
{
}

TUnnamedFileStream::~TUnnamedFileStream()
{
    close(m_fd);
}

std::size_t TUnnamedFileStream::Read(void* buffer, std::size_t count)
{
    ssize_t n;
    do
        n = read(m_fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        throw EReadError(SysErrorMessage(errno));
    m_position += n;
    return static_cast<std::size_t>(n);
}

void TUnnamedFileStream::Write(const void* buffer, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t n = write(m_fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EWriteError(SysErrorMessage(n < 0 ? errno : ENOSPC));
        bytes += n;
        count -= static_cast<std::size_t>(n);
        m_position += n;
    }
}

void TUnnamedFileStream::Seek(std::int64_t position)
{
    if (lseek(m_fd, position, SEEK_SET) < 0)
        throw EReadError(SysErrorMessage(errno));
    m_position = position;
}

std::int64_t TUnnamedFileStream::Size()
{
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        throw EReadError(SysErrorMessage(errno));
    return st.st_size;
}

std::string TUnnamedFileStream::ProcPath() const
{
    return "/proc/self/fd/" + std::to_string(m_fd);
}

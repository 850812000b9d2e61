#include "system/Exceptions.h"
#include "system/Paths.h"
#include "system/UnnamedFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set (to anything) by tests: files are made the named way, as on a file system that cannot make
// a file without a name.
const char* const kNoUnnamedFilesVariable = "TVL_TEST_NO_TMPFILE";

// A file under a hidden, unique name in folder, removed as soon as it is open: it is then
// unnamed like the others, and only a kill between the two steps could leave it behind.
int CreateHiddenAndRemove(const std::string& folder)
{
    static std::mt19937 random{std::random_device{}()};
    int code = EEXIST;
    for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "/.tvl-%08x.tmp", static_cast<unsigned>(random()));
        const std::string path = folder + name;
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            unlink(path.c_str());
            return fd;
        }
        code = errno;
    }
    throw EFCreateError(folder, SysErrorMessage(code));
}

int CreateUnnamed(const std::string& folder)
{
    const char* named = std::getenv(kNoUnnamedFilesVariable);
    if (named && *named)
        return CreateHiddenAndRemove(folder);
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
    return CreateHiddenAndRemove(folder);
}

} // namespace

std::string TemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

TUnnamedFileStream::TUnnamedFileStream(const std::string& folder)
    : m_fd(CreateUnnamed(folder.empty() ? TemporaryFolder() : folder))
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
        if (n <= 0) {
            // A write that takes nothing has no room either.
            const int code = n < 0 ? errno : ENOSPC;
            if (code == ENOSPC || code == EDQUOT)
                throw ENoRoom(SysErrorMessage(code));
            throw EWriteError(SysErrorMessage(code));
        }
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

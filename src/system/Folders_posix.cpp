#include "system/Exceptions.h"
#include "system/FileStream.h"
#include "system/Folders.h"
#include "system/Paths.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

bool DirectoryExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

TLocalTime LocalTime(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

// The entry name of the folder fd, as opening it would find it: through a link, what it leads
// to. A link that cannot be followed (it leads nowhere, or round in a loop) is described by the
// link itself, with why. False for a name that has gone meanwhile.
bool Entry(int fd, const char* name, TFileEntry& entry)
{
    entry = {name, 0, {}, {}};
    struct stat st;
    if (fstatat(fd, name, &st, 0) != 0) {
        entry.problem = SysErrorMessage(errno);
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
    } else if (S_ISDIR(st.st_mode)) {
        entry.problem = SysErrorMessage(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        entry.problem = kNotARegularFile;
    } else {
        entry.size = static_cast<std::uint64_t>(st.st_size);
    }
    entry.modified = LocalTime(st.st_mtime);
    return true;
}

} // namespace

TFolder::TFolder(const std::string& path) : m_path(path)
{
    const int fd =
        open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw EFOpenError(path, SysErrorMessage(errno));
    m_handle = fd;
}

TFolder::~TFolder()
{
    close(static_cast<int>(m_handle));
}

std::vector<TFileEntry> TFolder::Entries() const
{
    // A descriptor of its own, read from the start, which closedir closes.
    const int fd = openat(static_cast<int>(m_handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* opened = fd < 0 ? nullptr : fdopendir(fd);
    if (!opened) {
        const int code = errno;
        if (fd >= 0)
            close(fd);
        throw EFOpenError(m_path, SysErrorMessage(code));
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, closedir);
    std::vector<TFileEntry> entries;
    for (;;) {
        // readdir tells its end from its failure only by errno, which nothing else may have set.
        errno = 0;
        const dirent* e = readdir(dir.get());
        if (!e)
            break;
        TFileEntry entry;
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
            Entry(fd, e->d_name, entry))
            entries.push_back(std::move(entry));
    }
    if (errno != 0)
        throw EFOpenError(m_path, SysErrorMessage(errno));
    return entries;
}

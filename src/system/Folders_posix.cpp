#include "system/Exceptions.h"
#include "system/Folders.h"
#include "system/Paths.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

bool DirectoryExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<TFileEntry> ListFiles(const std::string& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir)
        throw EFOpenError(folder, SysErrorMessage(errno));
    std::vector<TFileEntry> files;
    errno = 0;
    while (const dirent* e = readdir(dir.get())) {
        struct stat st;
        // Follows links, as opening the file would; a name that went away meanwhile is skipped.
        if (fstatat(dirfd(dir.get()), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        std::tm local{};
        localtime_r(&st.st_mtime, &local);
        files.push_back({e->d_name,
                         static_cast<std::uint64_t>(st.st_size),
                         {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec}});
        errno = 0;
    }
    if (errno != 0)
        throw EFOpenError(folder, SysErrorMessage(errno));
    return files;
}

#include "system/Exceptions.h"
#include "system/Folders.h"
#include "system/Paths.h"

#include <windows.h>

bool DirectoryExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<TFileEntry> ListFiles(const std::string& folder)
{
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':')
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    std::vector<TFileEntry> files;
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND && DirectoryExists(folder))
            return files; // a drive's root folder without a single entry
        throw EFOpenError(folder, SysErrorMessage(static_cast<int>(code)));
    }
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        FILETIME local;
        SYSTEMTIME t{};
        FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
        FileTimeToSystemTime(&local, &t);
        files.push_back(
            {found.cFileName,
             (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow,
             {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}});
    } while (FindNextFileA(search, &found));
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES)
        throw EFOpenError(folder, SysErrorMessage(static_cast<int>(code)));
    return files;
}

/*
 * Lists a folder through the Win32 find calls in the ANSI code page. Entries turns the stored path
 * into a wildcard pattern, walks the matches into TFileEntry values with local times, and raises
 * EFOpenError if the walk cannot start or breaks off.
 */
#include "system/Exceptions.h"
#include "system/Folders.h"
#include "system/Paths.h"

#include <windows.h>

bool DirectoryExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TFolder::TFolder(const std::string& path) : m_path(path) {}

TFolder::~TFolder() = default;

std::vector<TFileEntry> TFolder::Entries() const
{
    std::string pattern = m_path;
    // "C:\data" becomes "C:\data\*", while "C:" becomes "C:*", since a backslash there would turn
    // the drive's current folder into its root.
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':')
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    std::vector<TFileEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND && DirectoryExists(m_path))
            return entries; // a drive's root folder without a single entry
        throw EFOpenError(m_path, SysErrorMessage(static_cast<int>(code)));
    }
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        FILETIME local;
        SYSTEMTIME t{};
        FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
        FileTimeToSystemTime(&local, &t);
        // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32;
        // high 1 and low 5 give 4294967301.
        TFileEntry entry{name,
                         (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) |
                             found.nFileSizeLow,
                         {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond},
                         {}};
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // What opening it as a file would say.
            entry.size = 0;
            entry.problem = SysErrorMessage(ERROR_ACCESS_DENIED);
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileA(search, &found));
    // Read before FindClose, which may overwrite it. FindNextFileA returns false both at the end
    // and on failure, and only this code tells them apart.
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES)
        throw EFOpenError(m_path, SysErrorMessage(static_cast<int>(code)));
    return entries;
}

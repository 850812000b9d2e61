// What a folder holds, in the platform's own path syntax and text encoding (Paths.h).
#pragma once

#include "system/Paths.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

// A moment in the system's local time, as a clock on the wall shows it.
struct TLocalTime
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    auto Tied() const { return std::tie(year, month, day, hour, minute, second); }
    bool operator<(const TLocalTime& o) const { return Tied() < o.Tied(); }
    bool operator==(const TLocalTime& o) const { return Tied() == o.Tied(); }
};

struct TFileEntry
{
    std::string name; // without the folder
    std::uint64_t size = 0;
    TLocalTime modified;
    // Why it cannot be opened as a file, in the system's words: a folder, a link that leads
    // nowhere, a FIFO or a device ("Not a regular file"). Empty for a regular file.
    std::string problem;
};

bool DirectoryExists(const std::string& path);

// A folder held open for as long as this lives. Its entries are listed, and its files opened
// (TFileStream), through that one handle where the system has one (POSIX): they are those of the
// folder that was opened, even if it has been renamed since, and a path too long for the system
// to take whole (past PATH_MAX) is no obstacle.
class TFolder
{
public:
    // "" is the current folder. Raises EFOpenError naming the folder when it cannot be opened;
    // on Windows, when it is first listed.
    explicit TFolder(const std::string& path);
    ~TFolder();
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    // Every entry but "." and "..", in no particular order. Raises EFOpenError naming the folder
    // when it cannot be read; an entry that cannot be looked at is no failure, it says why.
    std::vector<TFileEntry> Entries() const;
    // The folder as it was given.
    const std::string& Path() const { return m_path; }
    // The path of its entry name, in the terms the folder was given in: the name alone for "".
    std::string PathOf(const std::string& name) const
    {
        if (m_path.empty() || ExtractFilePath(m_path) == m_path)
            return m_path + name;
        return m_path + PathDelimiter() + name;
    }
    // Its descriptor on POSIX; -1 on Windows, where files are opened by their paths.
    std::intptr_t Handle() const { return m_handle; }

private:
    std::string m_path;
    std::intptr_t m_handle = -1;
};

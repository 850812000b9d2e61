// What a folder holds, in the platform's own path syntax and text encoding (Paths.h).
#pragma once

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
};

bool DirectoryExists(const std::string& path);
// The files in a folder (not its folders), in no particular order. Raises EFOpenError naming the
// folder when it cannot be read.
std::vector<TFileEntry> ListFiles(const std::string& folder);

/*
 * Implements the path helpers for POSIX, where '/' is the one separator and text is UTF-8. The
 * name functions work on the string alone; the others ask the system, and ForceDirectories reports
 * its failures as EFCreateError.
 */
#include "system/Exceptions.h"
#include "system/Paths.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::string ExtractFilePath(const std::string& path)
{
    const auto cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string ExtractFileName(const std::string& path)
{
    const auto cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ExpandFileName(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    std::string cwd(4096, '\0');
    // ERANGE means the buffer is too small, so it doubles from 4096 until the folder fits.
    while (!getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE)
            return path; // no current folder to speak of: the name as given is the best we have
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    // The root folder already ends with a slash.
    if (cwd.back() != '/')
        cwd += '/';
    return cwd + path;
}

char PathDelimiter()
{
    return '/';
}

// UTF-8: a character starts at every byte that is not a continuation byte (10xxxxxx).
static bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t CharLength(const std::string& text)
{
    std::size_t count = 0;
    for (char c : text)
        count += IsContinuation(c) ? 0 : 1;
    return count;
}

std::string DropLastChars(const std::string& text, std::size_t count)
{
    std::size_t end = text.size();
    for (std::size_t dropped = 0; dropped < count && end > 0; ++dropped) {
        // Steps back over continuation bytes to the character's first byte: dropping one from "aé"
        // (61 C3 A9) moves end from 3 to 1.
        do
            --end;
        while (end > 0 && IsContinuation(text[end]));
    }
    return text.substr(0, end);
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // stat follows links, so a dangling link counts as missing, and anything but a folder counts
    // as a file.
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void ForceDirectories(const std::string& folder)
{
    std::string partial;
    std::size_t start = 0;
    // "a/b" makes "a", then "a/b". A leading slash gives an empty part, which is skipped.
    while (start <= folder.size()) {
        auto slash = folder.find('/', start);
        if (slash == std::string::npos)
            slash = folder.size();
        partial = folder.substr(0, slash);
        start = slash + 1;
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            throw EFCreateError(ExpandFileName(folder), SysErrorMessage(errno), folder);
    }
    // EEXIST above may also mean a plain file of that name, so the final path is checked here. An
    // empty folder name makes nothing and fails here too.
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        throw EFCreateError(ExpandFileName(folder), SysErrorMessage(errno), folder);
    if (!S_ISDIR(st.st_mode))
        throw EFCreateError(ExpandFileName(folder), SysErrorMessage(ENOTDIR), folder);
}

std::string SysErrorMessage(int code)
{
    return std::strerror(code);
}

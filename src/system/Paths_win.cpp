// Paths on Windows: backslashes, drive letters, and text in the ANSI code page, where a
// character is one byte or, in the double-byte code pages of East Asia, a lead byte and a trail
// byte.
#include "system/Exceptions.h"
#include "system/Folders.h"
#include "system/Paths.h"

#include <vector>
#include <windows.h>

namespace {

// The separators that end a folder part: the backslash, and the colon of a drive ("C:abc").
// A forward slash is not one, as the system's own path rules read them.
std::size_t LastSeparator(const std::string& path)
{
    // Walk forward: in a double-byte code page a trail byte may equal '\\'.
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size())
            ++i;
        else if (path[i] == '\\' || path[i] == ':')
            last = i;
    }
    return last;
}

// Where each character of the text starts.
std::vector<std::size_t> CharStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        starts.push_back(i);
        if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size())
            ++i;
    }
    return starts;
}

std::string WithoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

} // namespace

std::string ExtractFilePath(const std::string& path)
{
    const auto cut = LastSeparator(path);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string ExtractFileName(const std::string& path)
{
    const auto cut = LastSeparator(path);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ExpandFileName(const std::string& path)
{
    if (path.empty())
        return path;
    std::string full(MAX_PATH, '\0');
    DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n);
        n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size())
        return path; // the name as given is the best we have
    full.resize(n);
    return full;
}

char PathDelimiter()
{
    return '\\';
}

std::size_t CharLength(const std::string& text)
{
    return CharStarts(text).size();
}

std::string DropLastChars(const std::string& text, std::size_t count)
{
    const auto starts = CharStarts(text);
    if (count >= starts.size())
        return std::string();
    return text.substr(0, starts[starts.size() - count]);
}

bool FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// Makes dir, a full path, and its missing parents; errors are about the folder named.
void MakeFolders(const std::string& dir, const std::string& named)
{
    // A drive or share root, or what is already there, needs nothing.
    if (DirectoryExists(dir) || ExtractFilePath(dir) == dir || ExtractFilePath(dir).empty())
        return;
    MakeFolders(ExtractFilePath(dir), named);
    if (!CreateDirectoryA(dir.c_str(), nullptr)) {
        const DWORD code = GetLastError();
        // Another program may have made it meanwhile; a file of that name is still a failure.
        if (code != ERROR_ALREADY_EXISTS || !DirectoryExists(dir))
            throw EFCreateError(dir, SysErrorMessage(static_cast<int>(code)), named);
    }
}

} // namespace

void ForceDirectories(const std::string& folder)
{
    MakeFolders(WithoutTrailingSeparator(ExpandFileName(folder)), folder);
}

std::string SysErrorMessage(int code)
{
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (n == 0)
        return "System error " + std::to_string(static_cast<unsigned long>(code));
    std::string message(text, n);
    LocalFree(text);
    // The system ends its descriptions with a line break, which has no place inside a message.
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n'))
        message.pop_back();
    return message;
}

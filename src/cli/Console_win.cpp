#include "cli/Console.h"
#include "system/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <windows.h>

namespace {

// Whether the handle is a console, which takes characters rather than bytes.
bool IsConsole(DWORD which)
{
    DWORD mode;
    const HANDLE handle = GetStdHandle(which);
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Writes to a console handle as characters. False when the console does not take them.
bool WriteConsole(DWORD which, const std::string& text, UINT codePage)
{
    if (text.empty())
        return true;
    const int n =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    DWORD written;
    return WriteConsoleW(GetStdHandle(which), wide.data(), static_cast<DWORD>(wide.size()),
                         &written, nullptr);
}

// Writes to a console as characters, elsewhere as bytes. Returns "" or why it failed.
std::string Write(DWORD which, FILE* stream, const std::string& text, UINT codePage)
{
    // Whatever went through the C library first, CLI11's help for one.
    if (std::fflush(stream) != 0)
        return std::strerror(errno);
    if (IsConsole(which))
        return WriteConsole(which, text, codePage)
                   ? ""
                   : SysErrorMessage(static_cast<int>(GetLastError()));
    std::fwrite(text.data(), 1, text.size(), stream);
    if (std::fflush(stream) != 0 || std::ferror(stream))
        return std::strerror(errno);
    return "";
}

} // namespace

void WriteOut(const std::string& text, TTextEncoding encoding)
{
    const std::string failure =
        Write(STD_OUTPUT_HANDLE, stdout, text, encoding == TTextEncoding::Utf8 ? CP_UTF8 : CP_ACP);
    if (!failure.empty())
        throw EOutputError(failure);
}

void FlushOut()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw EOutputError(std::strerror(errno));
}

void WriteErr(const std::string& text)
{
    Write(STD_ERROR_HANDLE, stderr, text, CP_ACP);
}

bool StderrIsTerminal()
{
    return IsConsole(STD_ERROR_HANDLE);
}

bool StdoutIsTerminal()
{
    return IsConsole(STD_OUTPUT_HANDLE);
}

std::size_t DisplayWidth(const std::string& text)
{
    return CharLength(text);
}

std::size_t CharacterAt(const std::string&, std::size_t)
{
    return 1; // a single-byte code page
}

std::string ProgramTextToUtf8(const std::string& text)
{
    if (text.empty())
        return text;
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(), m, nullptr, nullptr);
    return utf8;
}

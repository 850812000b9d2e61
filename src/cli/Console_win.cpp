#include "cli/Console.h"
#include "system/Paths.h"

#include <cstdio>
#include <windows.h>

namespace {

// Writes to a console handle as characters; false when the handle is no console.
bool WriteConsole(DWORD which, const std::string& text, UINT codePage)
{
    const HANDLE handle = GetStdHandle(which);
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return false;
    if (text.empty())
        return true;
    const int n =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    DWORD written;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void Write(DWORD which, FILE* stream, const std::string& text, UINT codePage)
{
    std::fflush(stream); // whatever went through the C library first, CLI11's help for one
    if (!WriteConsole(which, text, codePage)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
}

} // namespace

void WriteOut(const std::string& text, TTextEncoding encoding)
{
    Write(STD_OUTPUT_HANDLE, stdout, text, encoding == TTextEncoding::Utf8 ? CP_UTF8 : CP_ACP);
}

void WriteErr(const std::string& text)
{
    Write(STD_ERROR_HANDLE, stderr, text, CP_ACP);
}

bool StderrIsTerminal()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool StdoutIsTerminal()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::size_t DisplayWidth(const std::string& text)
{
    return CharLength(text);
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

/*
 * Converts between the ANSI code page, UTF-8 and UTF-16. Text going from one byte encoding to the
 * other passes through UTF-16, as in Windows-1252 where E9 becomes U+00E9 and then C3 A9.
 */
#include "system/Text_win.h"

#include <windows.h>

namespace {

std::wstring Wide(const std::string& text, UINT codePage)
{
    // The system call treats a zero length as an error, so empty text returns early.
    if (text.empty())
        return {};
    // The first call only measures. Passing the length explicitly keeps embedded NULs and leaves
    // no terminator in the count.
    const int n =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage)
{
    if (wide.empty())
        return {};
    // UTF-8 takes no flags; the ANSI code page takes no best fit.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
    return text;
}

} // namespace

std::string Utf8FromProgramText(const std::string& text)
{
    return Narrow(Wide(text, CP_ACP), CP_UTF8);
}

std::string ProgramTextFromUtf8(const std::string& utf8)
{
    return Narrow(Wide(utf8, CP_UTF8), CP_ACP);
}

std::string ProgramTextFromWide(const std::wstring& wide)
{
    return Narrow(wide, CP_ACP);
}

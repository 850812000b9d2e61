// The program's text on Windows is in the ANSI code page; a C library's is UTF-8, the system's
// names are UTF-16. Where text goes from one to another, a character that the ANSI code page
// lacks shows as "?", never as a look-alike (no best fit: "Łódź" must not become "Lodz", another
// name). Windows only.
#pragma once

#include <string>

std::string Utf8FromProgramText(const std::string& text);
std::string ProgramTextFromUtf8(const std::string& utf8);
std::string ProgramTextFromWide(const std::wstring& wide);

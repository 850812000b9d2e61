// Where the command line's text goes: stdout and stderr, as bytes to a file or a pipe, and as
// the characters they mean to a console. On Windows the program's text is in the ANSI code page
// (Windows-1252 here) and the console's in another (850 in Brazil): there text for a console
// goes through the wide console API, so an accented name shows as it is.
#pragma once

#include <string>

enum class TTextEncoding
{
    Program, // the program's own: UTF-8 on Linux, the ANSI code page on Windows
    Utf8,    // UTF-8 everywhere (JSON)
};

void WriteOut(const std::string& text, TTextEncoding encoding = TTextEncoding::Program);
void WriteErr(const std::string& text);

// Whether stderr is a terminal or console that a progress bar can redraw.
bool StderrIsTerminal();
// Whether stdout is a terminal or console, where binary data must not go.
bool StdoutIsTerminal();
// How many characters the text shows as (its code points, not its bytes).
std::size_t DisplayWidth(const std::string& text);
// The program's text in UTF-8. On Linux, where a file name may hold any bytes, a byte that is no
// part of a UTF-8 character becomes U+FFFD.
std::string ProgramTextToUtf8(const std::string& text);

// Where the command line's text goes: stdout and stderr, as bytes to a file or a pipe, and as
// the characters they mean to a console. On Windows the program's text is in the ANSI code page
// (Windows-1252 here) and the console's in another (850 in Brazil): there text for a console
// goes through the wide console API, so an accented name shows as it is.
#pragma once

#include "system/Exceptions.h"

#include <string>

enum class TTextEncoding
{
    Program, // the program's own: UTF-8 on Linux, the ANSI code page on Windows
    Utf8,    // UTF-8 everywhere (JSON)
};

// Standard output took no more: a full disk, a closed standard output, or a pipe that no one
// reads any longer where SIGPIPE is ignored (as services run). What was to be said is lost, so
// the command stops there and fails; RunTvl reports it.
class EOutputError : public Exception
{
public:
    explicit EOutputError(std::string detail) : Exception("cannot write", std::move(detail)) {}
};

// Writes to standard output; raises EOutputError when it does not take the text.
void WriteOut(const std::string& text, TTextEncoding encoding = TTextEncoding::Program);
// Pushes out what a library wrote to standard output through the C library (the option parser's
// help); raises EOutputError when it does not take it.
void FlushOut();
// Writes to standard error. Its failures go unreported: there is nowhere left to report them.
void WriteErr(const std::string& text);

// Whether stderr is a terminal or console that a progress bar can redraw.
bool StderrIsTerminal();
// Whether stdout is a terminal or console, where binary data must not go.
bool StdoutIsTerminal();
// How many characters the text shows as (its code points, not its bytes).
std::size_t DisplayWidth(const std::string& text);
// How many bytes the character that starts at text[at] takes; 0 when no character of the
// program's text starts there (on Linux, where a file name may hold any bytes: no UTF-8).
std::size_t CharacterAt(const std::string& text, std::size_t at);
// The program's text in UTF-8. On Linux, where a file name may hold any bytes, a byte that is no
// part of a UTF-8 character becomes U+FFFD.
std::string ProgramTextToUtf8(const std::string& text);

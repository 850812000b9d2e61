// Path and file-name helpers, in the platform's own path syntax and text encoding (UTF-8 on
// Linux, the ANSI code page on Windows).
#pragma once

#include <cstddef>
#include <string>

// The folder part of a path: everything up to and including its last separator (empty when
// there is none), so it ends with its separator.
std::string ExtractFilePath(const std::string& path);
// The name part of a path: everything after its last separator.
std::string ExtractFileName(const std::string& path);
// The path made absolute against the current folder; an absolute path is returned as it is.
std::string ExpandFileName(const std::string& path);
// The platform's path separator, to join a folder and a name.
char PathDelimiter();
// How many characters the text holds (not bytes).
std::size_t CharLength(const std::string& text);
// The text less its last count characters (whole characters, not bytes); empty when it has no
// more than count.
std::string DropLastChars(const std::string& text, std::size_t count);

bool FileExists(const std::string& path);
// Creates the folder and any missing parents; raises EFCreateError naming the folder.
void ForceDirectories(const std::string& folder);
// The system's description of its last failure (errno or GetLastError), e.g. "No such file or
// directory".
std::string SysErrorMessage(int code);

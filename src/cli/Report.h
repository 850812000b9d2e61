// What the command line says: every error in one shape, the states of backups and databases in
// words a user can act on, and sizes as people read them.
#pragma once

#include "core/ExaminaBackUp.h"

#include <cstdint>
#include <string>

class Exception;
struct TResultadoBanco;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// What happened, and the system's, zlib's or the library's own words for it.
struct TOcorrido
{
    std::string fato;
    std::string palavras;
};

// One line on stderr, the shape of every error: "tvl: SUBJECT: what happened (words)". The
// subject is what the user typed (a file, a folder, an option), or empty.
void ReportError(const std::string& subject, const TOcorrido& ocorrido);
// A failure as every command reports it, in that shape: the file is the one that e names
// (EStreamError::FileName), or subject, what the command works on, where e names none (a damaged
// backup, a file that ended sooner than its size said).
void ReportFailure(const std::string& subject, const Exception& e);
// "tvl: warning: SUBJECT: what"
void ReportWarning(const std::string& subject, const std::string& what);

// Text with names in it (of files, folders, tables) as the command line shows it, on a terminal
// or in a log: its control characters escaped as `ls -b` shows them ("\r", "\n", "\t", "\033"),
// and on Linux the bytes that are no UTF-8 and the C1 controls too ("\377"), so that no name can
// move the cursor, draw over a row or change the terminal. JSON has the names as they are.
std::string Shown(const std::string& text);

// An exception in those terms: "cannot open (No such file or directory)", "damaged backup
// (incorrect data check)"...
TOcorrido Describe(const Exception& e);
// A backup's state in those terms; "OK" with the database's version for a sound one.
TOcorrido Describe(const TExameBackUp& exame);
// What the deep check found: "damaged database (...)", "backup sound, database not checked
// inside (encrypted)"; "OK" for a sound one.
TOcorrido Describe(const TResultadoBanco& banco);
// "damaged backup (incorrect data check)", "OK"...
std::string InWords(const TOcorrido& ocorrido);

// "97.7 KiB, 100000 bytes"; "10 bytes"
std::string HumanSize(std::uint64_t bytes);
// "97.7 KiB"; "10 B"
std::string ShortSize(std::uint64_t bytes);

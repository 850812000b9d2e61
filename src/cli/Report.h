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
    std::string what;
    std::string words;
};

// One line on stderr, the shape of every error: "tvl: SUBJECT: what happened (words)". The
// subject is what the user typed (a file, a folder, an option), or empty.
void ReportError(const std::string& subject, const TOcorrido& ocorrido);
// "tvl: warning: SUBJECT: what"
void ReportWarning(const std::string& subject, const std::string& what);

// An exception in those terms: "cannot open (No such file or directory)", "damaged backup
// (incorrect data check)"...
TOcorrido Describe(const Exception& e);
// A backup's state in those terms; "OK" with the database's version for a sound one.
TOcorrido Describe(const TExameBackUp& exame);
// A database that the deep check found not sound: "damaged database (...)".
TOcorrido Describe(const TResultadoBanco& banco);
// "damaged backup (incorrect data check)", "OK"...
std::string InWords(const TOcorrido& ocorrido);

// "97.7 KiB, 100000 bytes"; "10 bytes"
std::string HumanSize(std::uint64_t bytes);
// "97.7 KiB"; "10 B"
std::string ShortSize(std::uint64_t bytes);

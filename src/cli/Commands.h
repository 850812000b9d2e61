// The commands of the command line, each in a file of its own (RestoreCommand.cpp...), and what
// they share (Commands.cpp). Each returns the exit status: 0 when all went well, 1 when
// something failed (kExitFailure), 2 for a usage error (kExitUsage).
#pragma once

#include "core/CopiaBackUp.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ProgressBar;

struct Options
{
    bool quiet = false;
    bool verbose = false;
    bool force = false;
    bool deep = false;
    bool noDeep = false;
    bool latest = false;
    bool json = false;
    std::string input;
    std::string output;
    std::vector<std::string> inputs;
};

// The folder of backups beside the point-of-sale program.
extern const char* const kPastaBackUp;

int Restore(const Options& o);
int Backup(const Options& o);
int Verify(const Options& o);
int List(const Options& o);
int Salvage(const Options& o);

// "BKP Tavrel" when the current folder has it, else the current folder ("").
std::string DefaultBackupFolder();
// A folder as messages name it: "." for the current one.
std::string FolderShown(const std::string& folder);

// "-": standard input where a command reads, standard output where it writes.
bool IsStandard(const std::string& name);
// "-", or a name of one of the process's descriptors (/dev/stdin, /dev/fd/N): a source with no
// name of its own to derive an output's name from, nor a folder to put it in.
bool NamesNoFile(const std::string& name);
// Whether the output that the command line names is standard output: "-", /dev/stdout...
bool WritesToStandardOutput(const std::string& name);
// The source that the command line names, opened whatever its kind: a pipe, a FIFO or a device
// is read to its end. "-" is standard input.
std::unique_ptr<TFileStream> OpenSource(const std::string& name);
// The destination that the command line names: "-" for standard output, and a name of one of
// the process's descriptors (/dev/stdout, /dev/fd/N) for that descriptor, written as it is. An
// existing file is replaced only with force (through a symbolic link, the file it leads to).
// Made once the source is open, so that a source that cannot be opened leaves the file system
// as it was; it must not be the source itself.
std::unique_ptr<TDestinationStream> CreateDestination(const std::string& name, bool force,
                                                      const TFileStream& source);

// With --verbose, says on stderr what the replaced output could not keep.
void ReportNotKept(const Options& o, const std::string& output,
                   const std::vector<std::string>& notKept);

// What a command's progress goes to: the bar, drawn only on a terminal and never with --quiet.
TProgresso ProgressTo(ProgressBar& bar);
bool ShowsProgress(const Options& o);

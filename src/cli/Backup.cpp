/*
 * Carries out one backup from the command line: it settles the output name, refuses an existing
 * file unless forced, runs FazBackUp under a progress bar and then tells the size. Failures are
 * reported where they are caught and become kExitFailure. An empty name from DefaultBackupName
 * means that its error has already been reported.
 */
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ProgressBar.h"
#include "cli/Report.h"
#include "system/Exceptions.h"
#include "system/Paths.h"

#include <ctime>

namespace {

// "BKP Tavrel/<YYYYMMDD - HHMMSS>.Tvl" beside the database, in the terms the user gave it.
std::string DefaultBackupName(const std::string& database)
{
    const std::time_t now = std::time(nullptr);
    // A stamp such as "20140217 - 221959" takes 17 characters and a terminating null.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d - %H%M%S", std::localtime(&now));
    const std::string folder = ExtractFilePath(database) + kPastaBackUp;
    try {
        ForceDirectories(folder);
    } catch (const Exception& e) {
        ReportError(folder, Describe(e));
        return {};
    }
    return folder + PathDelimiter() + stamp + ".Tvl";
}

} // namespace

int Backup(const Options& o)
{
    const std::string output = o.output.empty() ? DefaultBackupName(o.input) : o.output;
    if (output.empty())
        return kExitFailure;
    if (!o.force && FileExists(output)) {
        ReportError(output, {"already exists", "use --force to replace it"});
        return kExitFailure;
    }
    // The handlers are tried in order: creation and write errors must come before Exception, or
    // they would be reported against the input.
    try {
        ProgressBar bar("Backing up " + ExtractFileName(o.input), ShowsProgress(o));
        FazBackUp(o.input, output, ProgressTo(bar));
    } catch (const EFCreateError& e) {
        ReportError(output, Describe(e));
        return kExitFailure;
    } catch (const EWriteError& e) {
        ReportError(output, Describe(e));
        return kExitFailure;
    } catch (const Exception& e) {
        ReportError(o.input, Describe(e));
        return kExitFailure;
    }
    if (!o.quiet)
        WriteOut("Backed up " + o.input + " to " + output + " (" + HumanSize(FileSize(output)) +
                 ")\n");
    return 0;
}

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ProgressBar.h"
#include "cli/Report.h"
#include "system/Exceptions.h"
#include "system/Paths.h"

#include <ctime>
#include <memory>

namespace {

// "BKP Tavrel/<YYYYMMDD - HHMMSS>.Tvl" beside the database, in the terms the user gave it; for
// standard input ("-", /dev/stdin) and for a database that is no file in a folder (a FIFO, a
// device), in the current folder, never in the device's (/dev). Makes that folder: raises
// EFCreateError naming it.
std::string DefaultBackupName(const std::string& database, const TFileStream& source)
{
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d - %H%M%S", std::localtime(&now));
    const bool beside = source.IsRegular() && !NamesNoFile(database);
    const std::string folder = (beside ? ExtractFilePath(database) : "") + kPastaBackUp;
    ForceDirectories(folder);
    return folder + PathDelimiter() + stamp + ".Tvl";
}

} // namespace

int Backup(const Options& o)
{
    std::string output = o.output;
    std::uint64_t written = 0;
    std::vector<std::string> notKept;
    try {
        const std::unique_ptr<TFileStream> source = OpenSource(o.input);
        // The backup folder only once there is a database to back up.
        if (output.empty())
            output = DefaultBackupName(o.input, *source);
        const std::unique_ptr<TDestinationStream> destination =
            CreateDestination(output, o.force, *source);
        ProgressBar bar("Backing up " + ExtractFileName(o.input), ShowsProgress(o));
        written = FazBackUp(*source, *destination, ProgressTo(bar));
        notKept = destination->NotKept();
    } catch (const Exception& e) {
        ReportFailure(o.input, e);
        return kExitFailure;
    }
    // Standard output holds the backup itself: nothing else goes there.
    if (!o.quiet && !WritesToStandardOutput(output))
        WriteOut(Shown("Backed up " + o.input + " to " + output + " (" + HumanSize(written) + ")") +
                 "\n");
    ReportNotKept(o, output, notKept);
    return 0;
}

#include "cli/Tvl.h"

#include "cli/ProgressBar.h"
#include "core/CopiaBackUp.h"
#include "core/NomeRestaurado.h"
#include "core/VerificaBackUp.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"
#include "system/Paths.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
const char* const kPastaBackUp = "BKP Tavrel";

struct Options
{
    bool quiet = false;
    bool force = false;
    std::string input;
    std::string output;
    std::vector<std::string> inputs;
};

// A failure the user can act on, reported like the system's own errors.
class UsageProblem : public Exception
{
public:
    using Exception::Exception;
};

std::string HumanSize(std::uint64_t bytes)
{
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[64];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f %s, %llu bytes", value, units[unit],
                      static_cast<unsigned long long>(bytes));
    return text;
}

std::uint64_t FileSize(const std::string& path)
{
    TFileStream file(path, TFileMode::OpenRead);
    return static_cast<std::uint64_t>(file.Size());
}

// One line on stderr: the file concerned, unless the message already names it, then the
// message and any detail from the system or zlib.
void ReportError(const std::string& file, const Exception& e)
{
    const bool namesFile = dynamic_cast<const EFOpenError*>(&e) ||
                           dynamic_cast<const EFCreateError*>(&e) ||
                           dynamic_cast<const UsageProblem*>(&e);
    std::string line = "tvl: ";
    if (!namesFile)
        line += file + ": ";
    line += e.Message();
    if (!e.Detail().empty())
        line += " (" + e.Detail() + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
}

void RefuseToReplace(const std::string& path, bool force)
{
    if (!force && FileExists(path))
        throw UsageProblem(ExpandFileName(path) + " already exists; use --force to replace it");
}

TProgresso ProgressTo(ProgressBar& bar)
{
    return [&bar](std::uint64_t done, std::uint64_t total) { bar.Update(done, total); };
}

int Restore(const Options& o)
{
    const std::string output = o.output.empty() ? NomeRestaurado(o.input) : o.output;
    try {
        RefuseToReplace(output, o.force);
        {
            ProgressBar bar("Restoring " + ExtractFileName(o.input),
                            !o.quiet && StderrIsTerminal());
            RestauraBackUp(output, o.input, ProgressTo(bar));
        }
        if (!o.quiet)
            std::printf("Restored %s (%s)\n", ExpandFileName(output).c_str(),
                        HumanSize(FileSize(output)).c_str());
        return 0;
    } catch (const EWriteError& e) {
        ReportError(ExpandFileName(output), e);
    } catch (const Exception& e) {
        ReportError(ExpandFileName(o.input), e);
    }
    return kExitFailure;
}

std::string DefaultBackupName(const std::string& database)
{
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d - %H%M%S", std::localtime(&now));
    const std::string folder = ExtractFilePath(ExpandFileName(database)) + kPastaBackUp;
    ForceDirectories(folder);
    return folder + PathDelimiter() + stamp + ".Tvl";
}

int Backup(const Options& o)
{
    std::string output = o.output;
    try {
        if (output.empty())
            output = DefaultBackupName(o.input);
        RefuseToReplace(output, o.force);
        {
            ProgressBar bar("Backing up " + ExtractFileName(o.input),
                            !o.quiet && StderrIsTerminal());
            FazBackUp(o.input, output, ProgressTo(bar));
        }
        if (!o.quiet)
            std::printf("Backed up %s to %s (%s)\n", ExpandFileName(o.input).c_str(),
                        ExpandFileName(output).c_str(), HumanSize(FileSize(output)).c_str());
        return 0;
    } catch (const EWriteError& e) {
        ReportError(ExpandFileName(output), e);
    } catch (const Exception& e) {
        ReportError(ExpandFileName(o.input), e);
    }
    return kExitFailure;
}

int Verify(const Options& o)
{
    int status = 0;
    for (const std::string& backup : o.inputs) {
        try {
            TResultadoVerificacao r;
            {
                ProgressBar bar("Verifying " + ExtractFileName(backup),
                                !o.quiet && StderrIsTerminal());
                r = VerificaBackUp(backup, ProgressTo(bar));
            }
            if (o.quiet)
                continue;
            std::printf("%s: OK, database of %s\n", backup.c_str(),
                        HumanSize(r.tamanhoBanco).c_str());
            if (r.bytesAposFim > 0)
                std::fprintf(
                    stderr,
                    "tvl: warning: %s: %lld bytes after the end of the backup are ignored\n",
                    backup.c_str(), static_cast<long long>(r.bytesAposFim));
            if (!r.pareceAccess)
                std::fprintf(
                    stderr, "tvl: warning: %s: the restored file would not be an Access database\n",
                    backup.c_str());
        } catch (const Exception& e) {
            ReportError(ExpandFileName(backup), e);
            status = kExitFailure;
        }
    }
    return status;
}

} // namespace

int RunTvl(int argc, char** argv)
{
    CLI::App app{"Restores, makes and checks Zorvana backups (.Tvl files)", "tvl"};
    app.set_version_flag("--version", std::string("tvl ") + TVL_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    app.footer("Examples:\n"
               "  tvl restore \"BKP Tavrel/20140217 - 221959.Tvl\"\n"
               "      writes \"BKP Tavrel/Zorvana 20140217 - 221959.mdb\"\n"
               "  tvl restore backup.Tvl -o Zorvana.mdb --force\n"
               "  tvl backup Zorvana.mdb\n"
               "      writes \"BKP Tavrel/<date> - <time>.Tvl\" beside the database\n"
               "  tvl verify \"BKP Tavrel\"/*.Tvl\n"
               "\n"
               "Exit status: 0 success, 1 failure, 2 usage error.\n"
               "An existing file is replaced only with --force, and only once the new one is\n"
               "complete: a failed or interrupted command leaves it as it was.");

    Options o;
    app.add_flag("-q,--quiet", o.quiet, "Print nothing but errors");

    CLI::App* restore = app.add_subcommand("restore", "Expand a backup into a database file");
    restore->add_option("BACKUP", o.input, "The backup file (.Tvl)")->required();
    restore->add_option("-o,--output", o.output,
                        "The database file to write (default: \"Zorvana <name>.mdb\" beside "
                        "the backup)");
    restore->add_flag("-f,--force", o.force, "Replace the output file if it exists");

    CLI::App* backup = app.add_subcommand("backup", "Compress a database file into a backup");
    backup->add_option("DATABASE", o.input, "The database file (.mdb)")->required();
    backup->add_option("-o,--output", o.output,
                       "The backup file to write (default: \"BKP Tavrel/<YYYYMMDD - HHMMSS>.Tvl\" "
                       "beside the database)");
    backup->add_flag("-f,--force", o.force, "Replace the output file if it exists");

    CLI::App* verify =
        app.add_subcommand("verify", "Check that backups expand whole, writing nothing");
    verify->add_option("BACKUP", o.inputs, "The backup files (.Tvl)")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    }

    if (*restore)
        return Restore(o);
    if (*backup)
        return Backup(o);
    return Verify(o);
}

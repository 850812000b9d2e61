/*
 * Turns the command line into one Options and runs the command it names. RunTvl declares the five
 * subcommands, parses, refuses the combinations that the parser's own rules do not cover, and only
 * then calls the command, so a usage error ends with its own status before any command has
 * started. The subcommand objects serve throughout: they bind the options, name the command in an
 * error and select the function to run. Commands, help and version text run inside
 * ReportingOutputErrors, so that output that fails to get out turns into a failure status.
 */
#include "cli/Tvl.h"

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Report.h"
#include "core/Inflater.h"
#include "mdb/VerificaBanco.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#ifdef TVL_FILHO_MDB
#include "mdb/FilhoMdb_win.h"
#include "system/ChildProcess_win.h"
#endif

namespace {

// A usage error in the shape of every error, naming the command it concerns.
int UsageError(const CLI::App* command, const std::string& words)
{
    // Null when the error came before any command was recognised. The hint is then "see tvl
    // --help"; for restore it is "see tvl restore --help".
    const std::string name = command ? command->get_name() : "";
    ReportError(name,
                {"wrong usage, see tvl " + (name.empty() ? "" : name + " ") + "--help", words});
    return kExitUsage;
}

// Runs what writes to standard output. Standard output that takes no more is an error like any
// other, whatever was writing: what was to be said is lost.
int ReportingOutputErrors(const std::function<int()>& run)
{
    try {
        // The status waits for the flush, where buffered output may first meet a full disk or a
        // closed pipe. Returning it straight away would report success for text that never
        // arrived. Other exceptions than EOutputError pass through to the caller.
        const int status = run();
        FlushOut();
        return status;
    } catch (const EOutputError& e) {
        ReportError("standard output", {e.Message(), e.Detail()});
        return kExitFailure;
    }
}

} // namespace

int RunTvl(int argc, char** argv)
{
#ifdef TVL_FILHO_MDB
    // tvl.exe started by itself to read a database for the deep check: no command of a user's.
    if (IsChildCall(argc, argv))
        return ExecutaFilhoMdb(argc, argv);
#endif
    CLI::App app{"Restores, makes and checks Zorvana backups (.Tvl files)", "tvl"};
    // The version text has a second line naming the default inflater, which tells apart builds
    // that expand backups with different ones.
    app.set_version_flag("--version", std::string("tvl ") + TVL_VERSION +
                                          "\ninflater: " + InflaterName(DefaultInflater()));
    // Exactly one command. The dispatch at the end relies on it: what is none of the other four is
    // taken for verify, so a bare "tvl" must be stopped by the parser.
    app.require_subcommand(1);
    // Lets a subcommand pass an option it does not know up to the program, so that "tvl restore
    // b.Tvl -q" works although -q is declared only on app. Subcommands inherit this setting when
    // they are created, so it must come before the first add_subcommand.
    app.fallthrough();
    // Each command's help shows its own examples; the program's shows them all.
    const std::string restoreExamples =
        "  tvl restore \"BKP Tavrel/20140217 - 221959.Tvl\"\n"
        "      writes \"BKP Tavrel/Zorvana 20140217 - 221959.mdb\"\n"
        "  tvl restore --latest\n"
        "      restores the newest backup in \"BKP Tavrel\" whose database reads whole\n"
        "  tvl restore backup.Tvl -o Zorvana.mdb --force\n";
    const std::string backupExamples =
        "  tvl backup Zorvana.mdb\n"
        "      writes \"BKP Tavrel/<date> - <time>.Tvl\" beside the database\n";
    const std::string listExamples =
        "  tvl list --deep\n"
        "      the backups in \"BKP Tavrel\", newest first, and the state of each\n";
    const std::string verifyExamples = "  tvl verify \"BKP Tavrel\"/*.Tvl\n";
    const std::string salvageExamples =
        "  tvl salvage \"BKP Tavrel/20140217 - 221959.Tvl\"\n"
        "      what that backup, cut short, still holds: \"BKP Tavrel/Zorvana 20140217 -\n"
        "      221959 PARCIAL.mdb\", and which of its tables read whole\n";
    const std::string pipeBackup = "  ssh shop cat Zorvana.mdb | tvl backup - -o Zorvana.Tvl\n";
    const std::string pipeRestore = "  tvl restore backup.Tvl -o - | sha256sum\n";
    const std::string exitStatus = "Exit status: 0 success, 1 failure, 2 usage error.";
    const std::string replacing =
        "An existing file is replaced only with --force, and only once the new one is\n"
        "complete: a failed or interrupted command leaves it as it was. Through a symbolic\n"
        "link, --force replaces the file that the link leads to.";
    app.footer("Examples:\n" + restoreExamples + backupExamples + listExamples + verifyExamples +
               salvageExamples + pipeBackup + pipeRestore +
               "\n"
               "\"-\" is standard input as BACKUP or DATABASE, and standard output after -o.\n"
               "A backup of standard input goes to \"BKP Tavrel/<date> - <time>.Tvl\" in this\n"
               "folder; a restore of it needs -o. Pipes, FIFOs and devices are read to their end,\n"
               "and their default outputs go in this folder too.\n"
               "\n" +
               exitStatus + "\n" + replacing);

    // The options below are bound to these fields by reference, so o must live through the parsing
    // and the command. Several commands share a field, such as input or force, which is harmless
    // because only one of them is parsed in a run.
    Options o;
    app.add_flag("-q,--quiet", o.quiet, "Print nothing but errors");
    // Worded to stand alone for verify and list, and to be continued for restore.
    const std::string deepHelp = "Also read the database inside, every table to its last row";

    CLI::App* restore = app.add_subcommand("restore", "Expand a backup into a database file");
    restore->footer(
        "Examples:\n" + restoreExamples + pipeRestore +
        "\n"
        "\"-\" is standard input as BACKUP, and standard output after -o; a restore of\n"
        "standard input needs -o. Pipes, FIFOs and devices are read to their end, and\n"
        "their default outputs go in this folder.\n"
        "\n" +
        exitStatus + "\n" + replacing);
    // Not marked as required, since --latest can do without it; the check after the parsing asks
    // for it in the other case.
    restore->add_option("BACKUP", o.input,
                        "The backup file (.Tvl), - for standard input; with --latest, the folder "
                        "of backups (default: \"BKP Tavrel\" if here, else this folder)");
    restore->add_flag("--latest", o.latest,
                      "Restore the newest sound backup of the folder, passing over damaged ones; "
                      "it reads each database inside, where this build can, unless --no-deep");
    restore->add_flag("--deep", o.deep, deepHelp + ", and restore only a sound one");
    // A flag of its own rather than the absence of --deep: with --latest the databases are read by
    // default, and this turns that off.
    restore->add_flag("--no-deep", o.noDeep,
                      "With --latest: choose by the backups alone, without reading the databases");
    restore->add_option("-o,--output", o.output,
                        "The database file to write, - for standard output (default: "
                        "\"Zorvana <name>.mdb\" beside the backup)");
    restore->add_flag("-f,--force", o.force, "Replace the output file if it exists");
    const std::string verboseHelp = "Say what a replaced file could not keep (its owner, group, "
                                    "permissions, ACL or extended attributes)";
    restore->add_flag("-v,--verbose", o.verbose, verboseHelp);

    CLI::App* backup = app.add_subcommand("backup", "Compress a database file into a backup");
    backup->footer(
        "Examples:\n" + backupExamples + pipeBackup +
        "\n"
        "\"-\" is standard input as DATABASE, and standard output after -o. A backup of\n"
        "standard input goes to \"BKP Tavrel/<date> - <time>.Tvl\" in this folder, and so\n"
        "does a backup of a pipe, a FIFO or a device, read to its end.\n"
        "\n" +
        exitStatus + "\n" + replacing);
    // A single input, where verify and list fill the vector inputs instead.
    backup->add_option("DATABASE", o.input, "The database file (.mdb), - for standard input")
        ->required();
    backup->add_option("-o,--output", o.output,
                       "The backup file to write, - for standard output (default: \"BKP "
                       "Tavrel/<YYYYMMDD - HHMMSS>.Tvl\" beside the database)");
    backup->add_flag("-f,--force", o.force, "Replace the output file if it exists");
    backup->add_flag("-v,--verbose", o.verbose, verboseHelp);

    CLI::App* verify =
        app.add_subcommand("verify", "Check that backups expand whole, writing nothing");
    verify->footer("Examples:\n" + verifyExamples +
                   "  tvl verify --deep backup.Tvl\n"
                   "      also reads every table of the database inside, to its last row\n"
                   "  ssh shop cat backup.Tvl | tvl verify -\n"
                   "\n" +
                   exitStatus);
    // Takes one or more names, so a pattern that the shell expands can be given whole.
    verify->add_option("BACKUP", o.inputs, "The backup files (.Tvl), - for standard input")
        ->required();
    verify->add_flag("--deep", o.deep, deepHelp);

    CLI::App* list = app.add_subcommand(
        "list", "List the backups of folders, newest first, with their sizes and states");
    list->footer("Examples:\n" + listExamples +
                 "  tvl list --json \"BKP Tavrel\" old-backups\n"
                 "      both folders' backups, for a script\n"
                 "\n" +
                 exitStatus);
    // May stay empty, which leaves the choice of the default folder to the command.
    list->add_option("FOLDER", o.inputs,
                     "The folders (default: \"BKP Tavrel\" if here, else this folder)");
    list->add_flag("--deep", o.deep, deepHelp);
    list->add_flag("--json", o.json, "Print the list as JSON, for scripts");

    CLI::App* salvage = app.add_subcommand(
        "salvage", "Keep what a backup cut short still holds, and say which tables read whole");
    salvage->footer("Examples:\n" + salvageExamples +
                    "  tvl salvage --json backup.Tvl -o partial.mdb\n"
                    "      the same report as JSON, for a script\n"
                    "\n" +
                    exitStatus + "\n" + replacing);
    salvage->add_option("BACKUP", o.input, "The backup file (.Tvl) whose stream ends early")
        ->required();
    // Unlike the same option of restore and backup, this takes no "-": the file is read again for
    // the report, and a check below refuses what names no file.
    salvage->add_option("-o,--output", o.output,
                        "The partial database file to write (default: \"Zorvana <name> "
                        "PARCIAL.mdb\" beside the backup)");
    salvage->add_flag("-f,--force", o.force, "Replace the output file if it exists");
    salvage->add_flag("--json", o.json, "Print the report as JSON, for scripts");
    salvage->add_flag("-v,--verbose", o.verbose, verboseHelp);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // CLI11 throws for --help and --version as well, with a type derived from ParseError. It
        // has to be caught first, or asking for help would end as a usage error. The text is
        // printed by app.exit, which also gives the status.
        return ReportingOutputErrors([&] { return app.exit(e); }); // --help, --version
    } catch (const CLI::ParseError& e) {
        const CLI::App* command = nullptr;
        // A command counts as parsed once its name was met, even if its options then failed: "tvl
        // restore --bogus" names restore, while "tvl bogus" leaves null.
        for (const CLI::App* c : {restore, backup, verify, list, salvage})
            if (c->parsed())
                command = c;
        return UsageError(command, e.what());
    }

    // An App converts to true when its command was given. From here on the checks concern whole
    // combinations of options, which the declarations above do not express.
    if (*restore && !o.latest && o.input.empty())
        return UsageError(restore, "BACKUP is required");
    // Only restore declares --no-deep, so the command is known without asking.
    if (o.deep && o.noDeep)
        return UsageError(restore, "--deep and --no-deep exclude each other");
    // Of the commands, restore, salvage and backup declare --verbose; if it is neither of the
    // first two, it is backup.
    if (o.quiet && o.verbose)
        return UsageError(*restore   ? restore
                          : *salvage ? salvage
                                     : backup,
                          "--quiet and --verbose exclude each other");
    // Refused once, up front, for each command that takes --deep. A plain restore --latest is let
    // through, because it did not ask outright: it then chooses by the backups alone and says so.
    if (o.deep && !PodeVerificarBanco()) {
        ReportError("--deep", {"this build cannot look inside a database", "it has no libmdb"});
        return kExitUsage;
    }
    // The default output is named after the backup, and standard input has no name to build on.
    // "tvl restore -" stops here; "tvl restore - -o Zorvana.mdb" goes on.
    if (*restore && !o.latest && IsStandard(o.input) && o.output.empty())
        return UsageError(restore, "restoring standard input needs -o DATABASE (or -o -)");
    // The same need for an input that is given by name but still offers no file name to derive the
    // output from. With --latest the input is a folder, and the output is named after the backup
    // chosen in it.
    if (*restore && !o.latest && NamesNoFile(o.input) && o.output.empty())
        return UsageError(restore, "restoring " + o.input +
                                       ", which names no file, needs -o DATABASE (or -o -)");
    // Restore examines the backup first and expands it into the output afterwards, and standard
    // input is gone after the first pass.
    if (*restore && o.deep && IsStandard(o.input))
        return UsageError(restore, "--deep reads the backup twice, which standard input cannot "
                                   "give");
    // The source is read to examine the backup, again to find where it was cut, and again to copy
    // what is kept.
    if (*salvage && NamesNoFile(o.input))
        return UsageError(salvage, "salvage reads BACKUP more than once: it must name a file");
    // The report on the tables comes from opening the written file by its name, so there must be
    // one.
    if (*salvage && NamesNoFile(o.output))
        return UsageError(salvage, "salvage reads the file that it writes: -o must name a file");
    // Salvage needs no test here, as its output was just required to be a file. Redirected output
    // passes: "tvl restore b.Tvl -o - > z.mdb" is fine.
    if ((*restore || *backup) && WritesToStandardOutput(o.output) && StdoutIsTerminal())
        return UsageError(*restore ? restore : backup,
                          "will not write binary data to a terminal; redirect standard output "
                          "or name a file with -o");
    // The lambda may capture by reference, since it is run before this function returns.
    return ReportingOutputErrors([&] {
        if (*restore)
            return Restore(o);
        if (*backup)
            return Backup(o);
        if (*list)
            return List(o);
        if (*salvage)
            return Salvage(o);
        // Verify is what remains, as the parser let exactly one of the five commands through.
        return Verify(o);
    });
}

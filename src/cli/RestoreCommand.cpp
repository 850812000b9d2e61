#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Exame.h"
#include "cli/ProgressBar.h"
#include "cli/Report.h"
#include "core/ListaBackUps.h"
#include "core/NomeRestaurado.h"
#include "system/Exceptions.h"
#include "system/Paths.h"

#include <functional>

namespace {

// One line of what the command has to say: on standard output, unless that carries the
// database itself (-o -), where nothing else may go; then on standard error.
void Say(const Options& o, const std::string& line)
{
    if (WritesToStandardOutput(o.output))
        WriteErr(Shown(line) + "\n");
    else
        WriteOut(Shown(line) + "\n");
}

// "Zorvana <name>.mdb" beside the backup; for a backup that is no file in a folder (a FIFO, a
// device), in the current folder, as for standard input, never in the device's (/dev).
std::string DefaultDatabaseName(const std::string& backup, const TFileStream& source)
{
    return NomeRestauradoLinhaDeComando(source.IsRegular() ? backup : ExtractFileName(backup));
}

// Restores the backup, named backup in what the command says: where it was examined, the very
// bytes of exame (RestauraExame), else the backup that abre opens.
int RestoreOne(const Options& o, const std::string& backup, TExame* exame,
               const std::function<std::unique_ptr<TFileStream>()>& abre = {})
{
    std::string output = o.output;
    TResultadoExpansao r;
    std::vector<std::string> notKept;
    try {
        const std::unique_ptr<TFileStream> opened = exame ? nullptr : abre();
        TFileStream& source = exame ? *exame->origem : *opened;
        if (output.empty())
            output = DefaultDatabaseName(backup, source);
        const std::unique_ptr<TDestinationStream> destination =
            CreateDestination(output, o.force, source);
        ProgressBar bar("Restoring " + ExtractFileName(backup), ShowsProgress(o));
        r = exame ? RestauraExame(*exame, *destination, ProgressTo(bar))
                  : RestauraBackUp(*destination, source, ProgressTo(bar));
        notKept = destination->NotKept();
    } catch (const Exception& e) {
        ReportFailure(backup, e);
        return kExitFailure;
    }
    if (o.quiet)
        return 0;
    // Standard output holds the database itself: nothing else goes there.
    if (!WritesToStandardOutput(output))
        WriteOut(Shown("Restored " + output + " (" + HumanSize(r.tamanhoBanco) + ")") + "\n");
    ReportNotKept(o, output, notKept);
    if (r.bytesAposFim > 0)
        ReportWarning(backup, std::to_string(r.bytesAposFim) +
                                  " bytes after the end of the backup were left out");
    if (!r.formato.access)
        ReportWarning(output, "it is not an Access database");
    return 0;
}

// The newest backup of the folder that is sound (Exame.h), restored; the newer ones passed over
// are named with the reason. It looks inside each database where this build can: a database
// that was already damaged when the backup was made is no backup to restore.
int RestoreLatest(const Options& o)
{
    const bool olharDentro = !o.noDeep && PodeVerificarBanco();
    const std::string folder = o.input.empty() ? DefaultBackupFolder() : o.input;
    std::vector<TBackUpNaPasta> backUps;
    try {
        backUps = ListaBackUps(folder);
    } catch (const Exception& e) {
        ReportFailure(FolderShown(folder), e);
        return kExitFailure;
    }
    if (backUps.empty()) {
        ReportError(FolderShown(folder), {"no backups (.Tvl files) in this folder", ""});
        return kExitFailure;
    }
    for (const TBackUpNaPasta& b : backUps) {
        TExame exame;
        try {
            ProgressBar bar("Checking " + b.nome, ShowsProgress(o));
            exame = Examina(b, olharDentro, ProgressTo(bar));
        } catch (const Exception& e) {
            ReportFailure(b.arquivo, e);
            return kExitFailure;
        }
        if (!exame.Bom()) {
            if (!o.quiet)
                Say(o, "Passed over " + b.nome + ": " + InWords(exame.Falha()) +
                           (exame.backUp.estado == TEstadoBackUp::Incompleto
                                ? "; tvl salvage can recover what it still holds"
                                : ""));
            continue;
        }
        if (!o.quiet && !olharDentro && !o.noDeep)
            Say(o, "This build cannot look inside the databases: the choice rests on the backups "
                   "alone.");
        if (!o.quiet && exame.olhouDentro && !exame.Conferido())
            Say(o, "Chose " + b.nome + ", the newest backup in " + FolderShown(folder) +
                       " that is not damaged (" + exame.Resumo() + "); its database was not " +
                       "checked inside (" + exame.NaoConferido().palavras + ")");
        else if (!o.quiet)
            Say(o, "Chose " + b.nome + ", the newest sound backup in " + FolderShown(folder) +
                       " (" + exame.Resumo() + ")");
        return RestoreOne(o, b.arquivo, &exame);
    }
    ReportError(FolderShown(folder),
                {"no sound backup", std::to_string(backUps.size()) +
                                        (backUps.size() == 1 ? " backup" : " backups") +
                                        ", none sound"});
    return kExitFailure;
}

} // namespace

int Restore(const Options& o)
{
    if (o.latest)
        return RestoreLatest(o);
    if (o.deep) {
        TExame exame;
        try {
            ProgressBar bar("Checking " + ExtractFileName(o.input), ShowsProgress(o));
            exame = Examina(o.input, true, ProgressTo(bar));
        } catch (const Exception& e) {
            ReportFailure(o.input, e);
            return kExitFailure;
        }
        if (!exame.Bom()) {
            ReportError(o.input, exame.Falha());
            return kExitFailure;
        }
        // Asked to look inside and could not: no restore on that. Encrypted, nothing ever could.
        if (!exame.Conferido()) {
            if (exame.banco.estado != TEstadoBanco::Criptografado) {
                ReportError(o.input, exame.NaoConferido());
                return kExitFailure;
            }
            if (!o.quiet)
                ReportWarning(o.input, "its database was not checked inside (encrypted)");
        }
        return RestoreOne(o, o.input, &exame);
    }
    return RestoreOne(o, o.input, nullptr, [&o] { return OpenSource(o.input); });
}

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Exame.h"
#include "cli/ProgressBar.h"
#include "cli/Report.h"
#include "system/Exceptions.h"
#include "system/Paths.h"

namespace {

// One backup: a line on stdout when it is sound, an error when not; true when sound.
bool VerifyOne(const Options& o, const std::string& backup)
{
    TExame exame;
    try {
        ProgressBar bar("Verifying " + ExtractFileName(backup), ShowsProgress(o));
        exame = Examina(backup, o.deep, ProgressTo(bar));
    } catch (const Exception& e) {
        ReportFailure(backup, e);
        return false;
    }
    const TExameBackUp& b = exame.backUp;
    // Without --deep, a whole stream is a sound backup, whatever it holds (a warning says what);
    // with it, what it holds is the question.
    const bool whole = b.estado == TEstadoBackUp::OK || b.estado == TEstadoBackUp::NaoAccess;
    if (!whole || (o.deep && !exame.Bom())) {
        ReportError(backup, exame.Falha());
        return false;
    }
    // Asked to look inside and could not: that is no verdict. Encrypted, nothing ever could.
    const bool unchecked = exame.olhouDentro && !exame.Conferido();
    if (unchecked && exame.banco.estado != TEstadoBanco::Criptografado) {
        ReportError(backup, exame.NaoConferido());
        return false;
    }
    if (o.quiet)
        return true;
    std::string line = backup + (unchecked ? ": backup sound" : ": OK") + ", database of " +
                       HumanSize(b.tamanhoBanco);
    if (b.formato.access)
        line += " (" + exame.Resumo() + ")";
    if (unchecked)
        line += ", not checked inside (" + exame.NaoConferido().palavras + ")";
    WriteOut(Shown(line) + "\n");
    if (b.bytesAposFim > 0)
        ReportWarning(backup, std::to_string(b.bytesAposFim) +
                                  " bytes after the end of the backup are ignored");
    if (!b.formato.access)
        ReportWarning(backup, "the restored file would not be an Access database");
    return true;
}

} // namespace

int Verify(const Options& o)
{
    int status = 0;
    for (const std::string& backup : o.inputs)
        if (!VerifyOne(o, backup))
            status = kExitFailure;
    return status;
}

// tvl salvage: what a backup cut short still holds, byte for byte, in a file that nobody can take
// for a restore, and table by table what of its database reads (SalvageReport.cpp says it).
#include "cli/Commands.h"
#include "cli/ProgressBar.h"
#include "cli/Report.h"
#include "cli/SalvageReport.h"
#include "core/ExaminaBackUp.h"
#include "core/NomeRestaurado.h"
#include "mdb/VerificaBanco.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"
#include "system/Paths.h"

#include <memory>

namespace {

// Why nothing is kept of a backup cut short: no whole page of a database before its cut.
TOcorrido NadaMantido(const TCorte& corte)
{
    if (corte.expandidos < kCabecalhoAccess || (corte.formato.access && corte.tamanhoPagina > 0))
        return {"nothing to salvage", "it holds " + std::to_string(corte.expandidos) +
                                          " bytes before its cut, not one whole page"};
    if (!corte.formato.access)
        return {"nothing to salvage", "what it holds does not start like an Access database"};
    return {"nothing to salvage", "no engine writes " + corte.formato.NomeVersao()};
}

// A backup with another fault than that it ends early: the fault is noticed only after wrong
// bytes have come out, so nothing of it is exact.
int Recusa(const std::string& backup, const TExameBackUp& exame)
{
    ReportError(backup,
                {InWords(Describe(exame)) + ": only a backup cut short can be salvaged", ""});
    return kExitFailure;
}

// The tables of the file written, read in the deep check's child; where they cannot be, why.
void LeTabelas(TSalvado& s)
{
    if (!PodeVerificarBanco()) {
        s.naoVerificadas = "this build cannot look inside a database";
        return;
    }
    try {
        s.tabelas = LeTabelasDoBanco(s.output);
    } catch (const Exception& e) {
        s.naoVerificadas = InWords(Describe(e));
    }
}

} // namespace

int Salvage(const Options& o)
{
    const std::string& backup = o.input;
    std::unique_ptr<TFileStream> source;
    TExameBackUp exame;
    try {
        // Read more than once, and from its end: a file, not a pipe.
        source = std::make_unique<TFileStream>(backup, TFileMode::OpenRead);
        ProgressBar bar("Checking " + ExtractFileName(backup), ShowsProgress(o));
        exame = ExaminaBackUp(*source, ProgressTo(bar));
    } catch (const Exception& e) {
        ReportFailure(backup, e);
        return kExitFailure;
    }
    switch (exame.estado) {
    case TEstadoBackUp::OK:
    case TEstadoBackUp::NaoAccess:
        ReportError(backup, {"nothing to salvage: the backup is whole; use restore", ""});
        return kExitFailure;
    case TEstadoBackUp::NaoAbre:
    case TEstadoBackUp::NaoLe:
        ReportError(backup, Describe(exame));
        return kExitFailure;
    case TEstadoBackUp::Incompleto:
    case TEstadoBackUp::Danificado: // perhaps only by the zeros of a copy that died
    case TEstadoBackUp::NaoEBackUp:
        break;
    }
    // Its data expanded whole and does not match its checksum: they are wrong, and would pass
    // for a backup cut short if the checksum's last bytes are zeros, which are left out below.
    if (exame.somaErrada)
        return Recusa(backup, exame);

    TSalvado s;
    s.backup = backup;
    s.output = o.output.empty() ? NomeParcial(backup) : o.output;
    try {
        ProgressBar bar("Examining " + ExtractFileName(backup), ShowsProgress(o));
        s.corte = ExaminaCorte(*source, ProgressTo(bar));
    } catch (const ECompressionError&) {
        return Recusa(backup, exame);
    } catch (const Exception& e) {
        ReportFailure(backup, e);
        return kExitFailure;
    }
    if (s.corte.inteiro) {
        ReportError(backup, {"nothing to salvage: the backup is whole; use restore", ""});
        return kExitFailure;
    }
    if (s.corte.BytesMantidos() == 0) {
        ReportError(backup, NadaMantido(s.corte));
        return kExitFailure;
    }

    std::vector<std::string> notKept;
    try {
        TAtomicFileStream destination(s.output, o.force ? TIfExists::Replace : TIfExists::Fail,
                                      source.get());
        ProgressBar bar("Salvaging " + ExtractFileName(backup), ShowsProgress(o));
        SalvaCorte(*source, s.corte, destination, ProgressTo(bar));
        notKept = destination.NotKept();
    } catch (const Exception& e) {
        ReportFailure(backup, e);
        return kExitFailure;
    }
    source.reset();

    if (o.quiet)
        return 0;
    ReportNotKept(o, s.output, notKept);
    LeTabelas(s);
    if (o.json)
        WriteSalvageJson(s);
    else
        WriteSalvageReport(s);
    return 0;
}

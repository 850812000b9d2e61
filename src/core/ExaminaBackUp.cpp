/*
 * Turns the outcome of expanding a backup into a TExameBackUp. The overloads for a path and for a
 * listing entry differ only in how they open the file: both pass an opener to AbreEExamina, which
 * hands the open stream to the stream overload. That one runs ExpandeBackUp and turns its read and
 * compression errors into states.
 */
#include "core/ExaminaBackUp.h"

#include "core/CopiaBackUp.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <memory>

TEstadoBackUp EstadoDaFalha(TCompressionFault falha)
{
    switch (falha) {
    case TCompressionFault::Truncated:
        return TEstadoBackUp::Incompleto;
    case TCompressionFault::Header: // a stream with a preset dictionary was never a backup
        return TEstadoBackUp::NaoEBackUp;
    case TCompressionFault::Data:
    case TCompressionFault::Checksum:
        break;
    }
    // Both kinds of damage end here; somaErrada tells them apart.
    return TEstadoBackUp::Danificado;
}

namespace {

// Examines the backup that abre opens; one that cannot be opened is in a state of its own.
template <class Abre>
TExameBackUp AbreEExamina(const Abre& abre, const TProgresso& progresso,
                          const TRecebeExpandido& recebe)
{
    std::unique_ptr<TFileStream> origem;
    try {
        origem = abre();
    } catch (const EFOpenError& e) {
        TExameBackUp exame;
        exame.estado = TEstadoBackUp::NaoAbre;
        exame.palavras = e.Reason();
        return exame;
    }
    // Outside the try, so an EFOpenError from progresso or recebe is not taken for a backup that
    // cannot be opened.
    return ExaminaBackUp(*origem, progresso, recebe);
}

} // namespace

TExameBackUp ExaminaBackUp(const std::string& arqBackUp, const TProgresso& progresso,
                           const TRecebeExpandido& recebe)
{
    return AbreEExamina(
        [&] { return std::make_unique<TFileStream>(arqBackUp, TFileMode::OpenReadAny); }, progresso,
        recebe);
}

TExameBackUp ExaminaBackUp(const TBackUpNaPasta& backUp, const TProgresso& progresso,
                           const TRecebeExpandido& recebe)
{
    return AbreEExamina([&] { return backUp.Abre(); }, progresso, recebe);
}

TExameBackUp ExaminaBackUp(TStream& backUp, const TProgresso& progresso,
                           const TRecebeExpandido& recebe)
{
    TExameBackUp exame;
    try {
        // The fields are filled only after this returns: on a failure tamanhoBanco stays 0, even
        // if recebe has already had bytes.
        const TResultadoExpansao r = ExpandeBackUp(backUp, recebe, progresso);
        // A whole stream of 65 bytes is NaoAccess whatever they are: LeFormatoAccess wants at
        // least 0x42 (66).
        exame.estado = r.formato.access ? TEstadoBackUp::OK : TEstadoBackUp::NaoAccess;
        exame.tamanhoBanco = r.tamanhoBanco;
        exame.bytesAposFim = r.bytesAposFim;
        exame.formato = r.formato;
    } catch (const EReadError& e) {
        exame.estado = TEstadoBackUp::NaoLe;
        exame.palavras = e.Detail();
    } catch (const ECompressionError& e) {
        exame.estado = EstadoDaFalha(e.Fault());
        exame.palavras = e.Detail();
        exame.somaErrada = e.Fault() == TCompressionFault::Checksum;
    }
    return exame;
}

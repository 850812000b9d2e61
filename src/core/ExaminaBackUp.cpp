#include "core/ExaminaBackUp.h"

#include "core/VerificaBackUp.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <memory>

TEstadoBackUp EstadoDaFalha(const std::string& palavrasZlib)
{
    // The decompressor's own words for input that runs out before the stream ends.
    if (palavrasZlib == "unexpected end of file")
        return TEstadoBackUp::Incompleto;
    // zlib's words for the two-byte header, which is all it reads before them; and a stream
    // that asks for a preset dictionary was never made by a backup.
    for (const char* cabecalho : {"incorrect header check", "unknown compression method",
                                  "invalid window size", "needs a preset dictionary"})
        if (palavrasZlib == cabecalho)
            return TEstadoBackUp::NaoEBackUp;
    return TEstadoBackUp::Danificado;
}

TExameBackUp ExaminaBackUp(const std::string& arqBackUp, const TProgresso& progresso,
                           const TRecebeExpandido& copia)
{
    std::unique_ptr<TFileStream> origem;
    try {
        origem = std::make_unique<TFileStream>(arqBackUp, TFileMode::OpenReadAny);
    } catch (const EFOpenError& e) {
        TExameBackUp exame;
        exame.estado = TEstadoBackUp::NaoAbre;
        exame.palavras = e.Reason();
        return exame;
    }
    return ExaminaBackUp(*origem, progresso, copia);
}

TExameBackUp ExaminaBackUp(TStream& backUp, const TProgresso& progresso,
                           const TRecebeExpandido& copia)
{
    TExameBackUp exame;
    try {
        const TResultadoExpansao r = VerificaBackUp(backUp, progresso, copia);
        exame.estado = r.formato.access ? TEstadoBackUp::OK : TEstadoBackUp::NaoAccess;
        exame.tamanhoBanco = r.tamanhoBanco;
        exame.bytesAposFim = r.bytesAposFim;
        exame.formato = r.formato;
    } catch (const EReadError& e) {
        exame.estado = TEstadoBackUp::NaoLe;
        exame.palavras = e.Detail();
    } catch (const ECompressionError& e) {
        exame.estado = EstadoDaFalha(e.Detail());
        exame.palavras = e.Detail();
    }
    return exame;
}

/*
 * Checks a backup by running ExpandeBackUp over it; the overload that takes a name opens the file
 * and passes it to the one that takes a stream.
 */
#include "core/VerificaBackUp.h"

#include "system/FileStream.h"

TResultadoExpansao VerificaBackUp(const std::string& arqBackUp, const TProgresso& progresso,
                                  const TRecebeExpandido& copia)
{
    TFileStream origem(arqBackUp, TFileMode::OpenReadAny);
    return VerificaBackUp(origem, progresso, copia);
}

TResultadoExpansao VerificaBackUp(TStream& backUp, const TProgresso& progresso,
                                  const TRecebeExpandido& copia)
{
    return ExpandeBackUp(backUp, copia, progresso);
}

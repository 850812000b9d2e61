#include "core/VerificaBackUp.h"

#include "system/FileStream.h"

TResultadoExpansao VerificaBackUp(const std::string& arqBackUp, const TProgresso& progresso,
                                  const TRecebeExpandido& copia)
{
    TFileStream origem(arqBackUp, TFileMode::OpenRead);
    return ExpandeBackUp(origem, copia, progresso);
}

#include "core/VerificaBackUp.h"

#include "system/FileStream.h"

#include <cstring>

namespace {

// An Access database names its engine at bytes 4 to 18.
constexpr std::size_t kInicioAssinatura = 4;
constexpr std::size_t kFimAssinatura = 19;

bool PareceAccess(const unsigned char* inicio, std::size_t tamanho)
{
    if (tamanho < kFimAssinatura)
        return false;
    const char* assinatura = reinterpret_cast<const char*>(inicio + kInicioAssinatura);
    const std::size_t n = kFimAssinatura - kInicioAssinatura;
    return std::memcmp(assinatura, "Standard Jet DB", n) == 0 ||
           std::memcmp(assinatura, "Standard ACE DB", n) == 0;
}

} // namespace

TResultadoVerificacao VerificaBackUp(const std::string& arqBackUp, const TProgresso& progresso)
{
    TFileStream origem(arqBackUp, TFileMode::OpenRead);

    TResultadoVerificacao resultado;
    resultado.bytesAposFim = ExpandeBackUp(
        origem,
        [&resultado](const unsigned char* bytes, std::size_t n) {
            if (resultado.tamanhoBanco == 0)
                resultado.pareceAccess = PareceAccess(bytes, n);
            resultado.tamanhoBanco += n;
        },
        progresso);
    return resultado;
}

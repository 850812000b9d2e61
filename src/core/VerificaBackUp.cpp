#include "core/VerificaBackUp.h"

#include "core/ZLibStreams.h"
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
    TDecompressionStream descompressor(origem);

    TResultadoVerificacao resultado;
    const auto total = static_cast<std::uint64_t>(origem.Size());
    std::int64_t lidosAntes = 0;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = descompressor.Read(buffer, sizeof buffer)) > 0) {
        if (resultado.tamanhoBanco == 0)
            resultado.pareceAccess = PareceAccess(buffer, n);
        resultado.tamanhoBanco += n;
        if (progresso && origem.Position() != lidosAntes) {
            lidosAntes = origem.Position();
            progresso(static_cast<std::uint64_t>(lidosAntes), total);
        }
    }
    resultado.bytesAposFim = descompressor.BytesAfterEnd();
    return resultado;
}

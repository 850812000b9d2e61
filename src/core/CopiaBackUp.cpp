#include "core/CopiaBackUp.h"

#include "core/ZLibStreams.h"
#include "system/FileStream.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kNivelCompressao = 9;
// How much of the database is handed to the compressor at a time.
constexpr std::size_t kPedacoBackUp = 61440;
// How much expanded data the restore asks for at a time.
constexpr std::size_t kPedacoRestauracao = 1024;

} // namespace

void FazBackUp(const std::string& ArqBanco, const std::string& ArqBackUp,
               const TProgresso& Progresso)
{
    TFileStream origem(ArqBanco, TFileMode::OpenRead);
    TAtomicFileStream destino(ArqBackUp);
    TCompressionStream compressor(destino, kNivelCompressao);

    // The size is taken once: a database that grows meanwhile is copied as it was at the start.
    const auto total = static_cast<std::uint64_t>(origem.Size());
    std::vector<unsigned char> pedaco(std::min<std::uint64_t>(total, kPedacoBackUp));
    for (std::uint64_t lidos = 0; lidos < total;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(total - lidos, kPedacoBackUp));
        origem.ReadBuffer(pedaco.data(), n);
        compressor.Write(pedaco.data(), n);
        lidos += n;
        if (Progresso)
            Progresso(lidos, total);
    }
    compressor.Finish();
    destino.Commit();
}

void RestauraBackUp(const std::string& ArqBanco, const std::string& ArqBackUp,
                    const TProgresso& Progresso)
{
    RestauraBackUpVerificando(ArqBanco, ArqBackUp, Progresso);
}

TResultadoExpansao RestauraBackUpVerificando(const std::string& ArqBanco,
                                             const std::string& ArqBackUp,
                                             const TProgresso& Progresso)
{
    TFileStream origem(ArqBackUp, TFileMode::OpenRead);
    TAtomicFileStream destino(ArqBanco);
    // The loop's 1,024-byte reads and writes cost little because both ends buffer: the
    // decompressor reads the backup in 65,536-byte pieces and inflates 256 KiB at a time into a
    // buffer of its own, which serves the reads; the destination gathers the writes into 256 KiB
    // before each system call.
    const TResultadoExpansao resultado = ExpandeBackUp(
        origem, [&destino](const unsigned char* bytes, std::size_t n) { destino.Write(bytes, n); },
        Progresso);
    destino.Commit();
    return resultado;
}

TResultadoExpansao ExpandeBackUp(TStream& backUp, const TRecebeExpandido& recebe,
                                 const TProgresso& progresso)
{
    static_assert(kPedacoRestauracao >= kCabecalhoAccess, "the first piece holds the header");
    TDecompressionStream descompressor(backUp);
    const auto total = static_cast<std::uint64_t>(backUp.Size());
    std::uint64_t consumidos = 0;
    TResultadoExpansao resultado;
    unsigned char buffer[kPedacoRestauracao];
    std::size_t n;
    do {
        n = descompressor.Read(buffer, sizeof buffer);
        if (n > 0) {
            // A read comes back short only at the end: the first piece holds the database's
            // first bytes, or all of it.
            if (resultado.tamanhoBanco == 0)
                resultado.formato = LeFormatoAccess(buffer, n);
            resultado.tamanhoBanco += n;
            if (recebe)
                recebe(buffer, n);
        }
        if (progresso && descompressor.TotalIn() != consumidos) {
            consumidos = descompressor.TotalIn();
            progresso(consumidos, total);
        }
    } while (n > 0);
    resultado.bytesAposFim = descompressor.BytesAfterEnd();
    return resultado;
}

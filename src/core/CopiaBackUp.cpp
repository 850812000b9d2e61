#include "core/CopiaBackUp.h"

#include "core/ZLibStreams.h"
#include "system/Exceptions.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kNivelCompressao = 9;
// How much of the database is handed to the compressor at a time.
constexpr std::size_t kPedacoBackUp = 61440;
// How much expanded data the restore asks for at a time.
constexpr std::size_t kPedacoRestauracao = 1024;

} // namespace

std::uint64_t FazBackUp(const std::string& ArqBanco, const std::string& ArqBackUp,
                        const TProgresso& Progresso, TIfExists SeExistir)
{
    TFileStream origem(ArqBanco, TFileMode::OpenRead);
    TAtomicFileStream destino(ArqBackUp, SeExistir, &origem);
    return FazBackUp(origem, destino, Progresso);
}

std::uint64_t FazBackUp(TFileStream& Banco, TDestinationStream& BackUp, const TProgresso& Progresso)
{
    TCompressionStream compressor(BackUp, kNivelCompressao);
    // Read to the end, whatever the size said: a pipe has none. A regular file that comes out
    // shorter than it was at the start has been cut meanwhile, and a backup of it is not whole.
    const bool regular = Banco.IsRegular();
    const auto tamanho = static_cast<std::uint64_t>(Banco.Size());
    std::vector<unsigned char> pedaco(kPedacoBackUp);
    std::uint64_t lidos = 0;
    for (std::size_t n; (n = Banco.ReadFull(pedaco.data(), pedaco.size())) > 0;) {
        compressor.Write(pedaco.data(), n);
        lidos += n;
        if (Progresso)
            Progresso(lidos, regular ? std::max(tamanho, lidos) : 0);
    }
    if (regular && lidos < tamanho)
        throw EReadError("the file ended early");
    compressor.Finish();
    BackUp.Commit();
    return static_cast<std::uint64_t>(BackUp.Position());
}

TResultadoExpansao RestauraBackUp(const std::string& ArqBanco, const std::string& ArqBackUp,
                                  const TProgresso& Progresso, TIfExists SeExistir)
{
    TFileStream origem(ArqBackUp, TFileMode::OpenRead);
    TAtomicFileStream destino(ArqBanco, SeExistir, &origem);
    return RestauraBackUp(destino, origem, Progresso);
}

TResultadoExpansao RestauraBackUp(TDestinationStream& Banco, TStream& BackUp,
                                  const TProgresso& Progresso)
{
    // The loop's 1,024-byte reads and writes cost little because both ends buffer: the
    // decompressor reads the backup in 65,536-byte pieces and inflates 256 KiB at a time into a
    // buffer of its own, which serves the reads; the destination gathers the writes into 256 KiB
    // before each system call.
    const TResultadoExpansao resultado = ExpandeBackUp(
        BackUp, [&Banco](const unsigned char* bytes, std::size_t n) { Banco.Write(bytes, n); },
        Progresso);
    Banco.Commit();
    return resultado;
}

TResultadoExpansao ExpandeBackUp(TStream& BackUp, const TRecebeExpandido& Recebe,
                                 const TProgresso& Progresso)
{
    static_assert(kPedacoRestauracao >= kCabecalhoAccess, "the first piece holds the header");
    TDecompressionStream descompressor(BackUp);
    // 0 for a pipe: its size is not known.
    const auto total = static_cast<std::uint64_t>(BackUp.Size());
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
            if (Recebe)
                Recebe(buffer, n);
        }
        if (Progresso && descompressor.TotalIn() != consumidos) {
            consumidos = descompressor.TotalIn();
            Progresso(consumidos, total);
        }
    } while (n > 0);
    resultado.bytesAposFim = descompressor.BytesAfterEnd();
    return resultado;
}

/*
 * Opens a backup, checks it by expanding it, and keeps the open stream and, with the deep check, a
 * copy of the expanded database in one TExame. The two Examina overloads differ only in how they
 * open the stream; AbreEExamina does the rest. RestauraExame works from that kept state, so it
 * must follow an Examina that managed to open the backup: in the NaoAbre state origem is null.
 */
#include "cli/Exame.h"

#include "cli/Commands.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

// The pieces in which a checked copy is written out.
constexpr std::size_t kPedaco = 1 << 20;

// Examines the backup that abre opens, and keeps it open; with olharDentro also the database
// inside, from the copy made as it expands. One that cannot be opened is in a state of its own.
TExame AbreEExamina(bool olharDentro, const std::function<std::unique_ptr<TFileStream>()>& abre,
                    const TProgresso& progresso)
{
    TExame exame;
    try {
        exame.origem = abre();
    } catch (const EFOpenError& e) {
        exame.backUp.estado = TEstadoBackUp::NaoAbre;
        exame.backUp.palavras = e.Reason();
        return exame;
    }
    // Stays empty without the deep check, so the expanded bytes are then kept nowhere.
    TRecebeExpandido recebe;
    if (olharDentro) {
        // exame owns the copy and the lambda only borrows it; recebe is declared later, so it is
        // gone before the copy can be.
        exame.copia = std::make_unique<TCopiaParaVerificar>();
        recebe = [copia = exame.copia.get()](const unsigned char* bytes, std::size_t n) {
            copia->Recebe(bytes, n);
        };
    }
    exame.backUp = ExaminaBackUp(*exame.origem, progresso, recebe);
    // A backup that stopped early leaves a partial copy, which would look like a damaged database.
    // So the copy is verified only after a whole expansion, and olhouDentro stays false otherwise.
    if (olharDentro && exame.backUp.estado == TEstadoBackUp::OK) {
        exame.banco = exame.copia->Verifica();
        exame.olhouDentro = true;
    }
    return exame;
}

} // namespace

bool TExame::Bom() const
{
    return backUp.estado == TEstadoBackUp::OK &&
           !(olhouDentro && banco.estado == TEstadoBanco::Danificado);
}

bool TExame::Conferido() const
{
    return Bom() && olhouDentro && banco.estado == TEstadoBanco::Integro;
}

TOcorrido TExame::Falha() const
{
    // The backup's state comes first, because banco is filled only once the backup itself was OK.
    if (backUp.estado != TEstadoBackUp::OK)
        return Describe(backUp);
    return Describe(banco);
}

TOcorrido TExame::NaoConferido() const
{
    return Describe(banco);
}

std::string TExame::Resumo() const
{
    std::string resumo = backUp.formato.NomeVersao();
    if (!Conferido())
        return resumo;
    resumo += ", " + std::to_string(banco.tabelas) +
              (banco.tabelas == 1 ? " table, " : " tables, ") + std::to_string(banco.linhas) +
              (banco.linhas == 1 ? " row" : " rows");
    if (!banco.nota.empty())
        resumo += ", note: " + banco.nota;
    return resumo;
}

TExame Examina(const std::string& arqBackUp, bool olharDentro, const TProgresso& progresso)
{
    return AbreEExamina(
        olharDentro,
        [&] {
            // The file is opened inside the lambda, so that AbreEExamina catches an EFOpenError
            // and turns it into the NaoAbre state.
            return IsStandard(arqBackUp)
                       ? TFileStream::StandardInput()
                       : std::make_unique<TFileStream>(arqBackUp, TFileMode::OpenReadAny);
        },
        progresso);
}

TExame Examina(const TBackUpNaPasta& backUp, bool olharDentro, const TProgresso& progresso)
{
    return AbreEExamina(
        olharDentro, [&] { return backUp.Abre(); }, progresso);
}

TResultadoExpansao RestauraExame(TExame& exame, TDestinationStream& destino,
                                 const TProgresso& progresso)
{
    TStream* copia = exame.copia ? exame.copia->Copia() : nullptr;
    if (!copia) {
        // Examining moved origem forward, so expanding it again needs a rewind, which a pipe
        // cannot do.
        if (!exame.origem->CanSeek())
            throw EReadError("standard input was read to its end already");
        exame.origem->Seek(0);
        return RestauraBackUp(destino, *exame.origem, progresso);
    }
    const std::uint64_t total = exame.backUp.tamanhoBanco;
    std::vector<unsigned char> pedaco(kPedaco);
    std::uint64_t copiados = 0;
    for (std::size_t n; (n = copia->Read(pedaco.data(), pedaco.size())) > 0;) {
        destino.Write(pedaco.data(), n);
        copiados += n;
        if (progresso)
            progresso(copiados, total);
    }
    // The copy was made of every byte that the backup gave: anything else is a fault here.
    if (copiados != total)
        throw EReadError("the checked copy holds " + std::to_string(copiados) + " of " +
                         std::to_string(total) + " bytes");
    // Comes after the count check, so a short copy throws before anything is committed.
    destino.Commit();
    TResultadoExpansao r;
    r.tamanhoBanco = total;
    r.bytesAposFim = exame.backUp.bytesAposFim;
    r.formato = exame.backUp.formato;
    return r;
}

#include "cli/Exame.h"

#include "cli/Commands.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <functional>
#include <memory>

bool TExame::Bom() const
{
    return backUp.estado == TEstadoBackUp::OK &&
           !(olhouDentro && banco.estado == TEstadoBanco::Danificado);
}

TOcorrido TExame::Falha() const
{
    if (backUp.estado != TEstadoBackUp::OK)
        return Describe(backUp);
    return Describe(banco);
}

std::string TExame::Resumo() const
{
    std::string resumo = backUp.formato.NomeVersao();
    if (!olhouDentro)
        return resumo;
    if (banco.estado == TEstadoBanco::Criptografado)
        return resumo + ", encrypted: not checked inside";
    return resumo + ", " + std::to_string(banco.tabelas) +
           (banco.tabelas == 1 ? " table, " : " tables, ") + std::to_string(banco.linhas) +
           (banco.linhas == 1 ? " row" : " rows");
}

namespace {

// Examines the backup with examina, which hands every expanded byte to the receiver it is given,
// and with fundo the database inside, from the copy that the receiver makes.
TExame ExaminaCom(bool fundo, const std::function<TExameBackUp(const TRecebeExpandido&)>& examina)
{
    TExame exame;
    std::unique_ptr<TCopiaParaVerificar> copia;
    TRecebeExpandido recebe;
    try {
        if (fundo) {
            copia = std::make_unique<TCopiaParaVerificar>();
            recebe = [&copia](const unsigned char* bytes, std::size_t n) {
                copia->Recebe(bytes, n);
            };
        }
        exame.backUp = examina(recebe);
    } catch (const EFCreateError& e) {
        throw Exception("cannot make a copy to look inside", e.Reason());
    } catch (const EWriteError& e) {
        throw Exception("cannot make a copy to look inside", e.Detail());
    }
    if (fundo && exame.backUp.estado == TEstadoBackUp::OK) {
        exame.banco = copia->Verifica();
        exame.olhouDentro = true;
    }
    return exame;
}

} // namespace

TExame Examina(const std::string& arqBackUp, bool fundo, const TProgresso& progresso)
{
    return ExaminaCom(fundo, [&](const TRecebeExpandido& recebe) {
        return IsStandard(arqBackUp)
                   ? ExaminaBackUp(*TFileStream::StandardInput(), progresso, recebe)
                   : ExaminaBackUp(arqBackUp, progresso, recebe);
    });
}

TExame Examina(const TBackUpNaPasta& backUp, bool fundo, const TProgresso& progresso)
{
    return ExaminaCom(fundo, [&](const TRecebeExpandido& recebe) {
        return ExaminaBackUp(backUp, progresso, recebe);
    });
}

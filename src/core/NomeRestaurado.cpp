/*
 * Builds the path of the database that a backup restores into, beside the backup. Both public
 * functions take the file name out of the path, shorten it by their own rule and leave the joining
 * to NoNomeRestaurado. The window's rule drops four characters whatever they are, while the
 * command line's looks at them first.
 */
#include "core/NomeRestaurado.h"

#include "system/Paths.h"

namespace {
const char* const kPrefixo = "Zorvana ";
const char* const kExtensao = ".mdb";
const std::string kExtensaoBackUp = ".tvl";

std::string NoNomeRestaurado(const std::string& arqBackUp, const std::string& radical)
{
    // No separator is added here: the folder part must bring its own, or be empty.
    return ExtractFilePath(arqBackUp) + kPrefixo + radical + kExtensao;
}

char Minuscula(char c)
{
    // Only A to Z change, whatever the locale; other bytes pass as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ".Tvl", ".TVL", ".tvl"...
bool TerminaComExtensaoBackUp(const std::string& nome)
{
    if (nome.size() < kExtensaoBackUp.size())
        return false;
    const std::size_t inicio = nome.size() - kExtensaoBackUp.size();
    for (std::size_t i = 0; i < kExtensaoBackUp.size(); ++i)
        if (Minuscula(nome[inicio + i]) != kExtensaoBackUp[i])
            return false;
    return true;
}
} // namespace

std::string NomeRestaurado(const std::string& arqBackUp)
{
    const std::string nome = ExtractFileName(arqBackUp);
    // Short names stay whole rather than vanish: "abc" gives "Zorvana abc.mdb".
    const std::size_t tamanhoExtensao = kExtensaoBackUp.size();
    return NoNomeRestaurado(arqBackUp, CharLength(nome) < tamanhoExtensao
                                           ? nome
                                           : DropLastChars(nome, tamanhoExtensao));
}

std::string NomeRestauradoLinhaDeComando(const std::string& arqBackUp)
{
    const std::string nome = ExtractFileName(arqBackUp);
    // "x.TVL" gives "Zorvana x.mdb", but "x.old" gives "Zorvana x.old.mdb".
    return NoNomeRestaurado(arqBackUp, TerminaComExtensaoBackUp(nome)
                                           ? nome.substr(0, nome.size() - kExtensaoBackUp.size())
                                           : nome);
}

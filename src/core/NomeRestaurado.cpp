#include "core/NomeRestaurado.h"

#include "system/Paths.h"

namespace {
const char* const kPrefixo = "Zorvana ";
const char* const kExtensao = ".mdb";
constexpr std::size_t kTamanhoExtensaoBackUp = 4; // ".Tvl"
} // namespace

std::string NomeRestaurado(const std::string& arqBackUp)
{
    const std::string nome = ExtractFileName(arqBackUp);
    // Short names stay whole rather than vanish: "abc" gives "Zorvana abc.mdb".
    const std::string radical = CharLength(nome) < kTamanhoExtensaoBackUp
                                    ? nome
                                    : DropLastChars(nome, kTamanhoExtensaoBackUp);
    return ExtractFilePath(arqBackUp) + kPrefixo + radical + kExtensao;
}

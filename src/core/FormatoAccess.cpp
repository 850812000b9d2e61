#include "core/FormatoAccess.h"

#include <cstring>

namespace {

constexpr std::size_t kAssinatura = 4;
constexpr std::size_t kTamanhoAssinatura = 15;
constexpr std::size_t kVersao = 0x14;
// The encryption key, stored masked: a header whose key unmasks to zero has none.
constexpr std::size_t kChave = 0x3E;
constexpr std::uint32_t kMascaraChave = 0x4EBC8AFB;

const char* const kNomes[] = {"Jet 3", "Jet 4", "ACE 12", "ACE 14", "ACE 15", "ACE 16", "ACE 17"};
constexpr int kVersoes = sizeof kNomes / sizeof kNomes[0];

} // namespace

TFormatoAccess LeFormatoAccess(const unsigned char* inicio, std::size_t tamanho)
{
    TFormatoAccess formato;
    if (tamanho < kCabecalhoAccess)
        return formato;
    const void* assinatura = inicio + kAssinatura;
    formato.access = std::memcmp(assinatura, "Standard Jet DB", kTamanhoAssinatura) == 0 ||
                     std::memcmp(assinatura, "Standard ACE DB", kTamanhoAssinatura) == 0;
    if (!formato.access)
        return formato;
    formato.versao = inicio[kVersao];
    const std::uint32_t chave = inicio[kChave] | inicio[kChave + 1] << 8 |
                                inicio[kChave + 2] << 16 |
                                static_cast<std::uint32_t>(inicio[kChave + 3]) << 24;
    formato.criptografado = chave != kMascaraChave;
    return formato;
}

std::string TFormatoAccess::NomeVersao() const
{
    if (!access)
        return {};
    if (versao < kVersoes)
        return kNomes[versao];
    return "version " + std::to_string(versao);
}

std::size_t TFormatoAccess::TamanhoPagina() const
{
    if (!access || versao >= kVersoes)
        return 0;
    return versao == 0 ? 2048 : 4096;
}

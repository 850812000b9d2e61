#include "core/FormatoAccess.h"

#include <cstring>

namespace {

constexpr std::size_t kAssinatura = 4;
constexpr std::size_t kTamanhoAssinatura = 15;
constexpr std::size_t kVersao = 0x14;
// The end of what every Access header has in common.
constexpr std::size_t kComum = 0x42;
// The encoding key. The header from byte 0x18 on is itself scrambled with a fixed RC4 key, whose
// stream turns a key of zero (none) into these bytes.
constexpr std::size_t kChave = 0x3E;
constexpr std::uint32_t kSemChave = 0x4EBC8AFB;
// An encrypted ACE header describes its encryption from here: its length (2 bytes), then the
// version of the description (2 + 2 bytes: 2.2 to 4.4, from RC4 to the "agile" kind) and its
// flags (4 bytes), then the rest of what the length counts.
constexpr std::size_t kCriptografiaAce = 0x299;
constexpr std::size_t kVersaoCriptografia = kCriptografiaAce + 2;
constexpr std::size_t kPaginaAce = 4096;
static_assert(kCabecalhoAccess == kVersaoCriptografia + 8, "the description's head is read");

const char* const kNomes[] = {"Jet 3", "Jet 4", "ACE 12", "ACE 14", "ACE 15", "ACE 16", "ACE 17"};
constexpr int kVersoes = sizeof kNomes / sizeof kNomes[0];

std::uint32_t Le16(const unsigned char* p)
{
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t Le32(const unsigned char* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

bool CriptografiaAce(const unsigned char* inicio, std::size_t tamanho)
{
    if (tamanho < kCabecalhoAccess)
        return false;
    const std::uint32_t comprimento = Le16(inicio + kCriptografiaAce);
    const std::uint32_t maior = Le16(inicio + kVersaoCriptografia);
    const std::uint32_t menor = Le16(inicio + kVersaoCriptografia + 2);
    return comprimento >= 8 && kVersaoCriptografia + comprimento <= kPaginaAce && maior >= 2 &&
           maior <= 4 && menor >= 2 && menor <= 4;
}

} // namespace

TFormatoAccess LeFormatoAccess(const unsigned char* inicio, std::size_t tamanho)
{
    TFormatoAccess formato;
    if (tamanho < kComum)
        return formato;
    const void* assinatura = inicio + kAssinatura;
    formato.access = std::memcmp(assinatura, "Standard Jet DB", kTamanhoAssinatura) == 0 ||
                     std::memcmp(assinatura, "Standard ACE DB", kTamanhoAssinatura) == 0;
    if (!formato.access)
        return formato;
    formato.versao = inicio[kVersao];
    formato.criptografiaAce = formato.versao >= 2 && CriptografiaAce(inicio, tamanho);
    formato.criptografado = Le32(inicio + kChave) != kSemChave || formato.criptografiaAce;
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

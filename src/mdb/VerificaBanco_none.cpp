// The build without libmdb (Windows): it says so, and looks inside nothing.
#include "mdb/VerificaBanco.h"
#include "system/Exceptions.h"
#include "system/UnnamedFile.h"

namespace {
// Shared by the checks and the constructor below, so a caller meets the same words whichever it
// tries first.
const char* const kSemBiblioteca = "this build cannot look inside a database";
}

TLimitesBanco LimitesPara(std::uint64_t)
{
    // These zeros limit nothing: the overload that VerificaBanco(caminho) hands them to throws
    // without reading them.
    return {std::chrono::seconds(0), std::chrono::milliseconds(0), 0};
}

bool PodeVerificarBanco()
{
    return false;
}

TResultadoBanco VerificaBanco(const std::string&, const TLimitesBanco&)
{
    throw Exception(kSemBiblioteca);
}

TResultadoBanco VerificaBanco(const std::string& caminho)
{
    return VerificaBanco(caminho, LimitesPara(0));
}

TResultadoBanco VerificaBanco(const std::string&, const TLimitesBanco&, std::size_t)
{
    throw Exception(kSemBiblioteca);
}

// Since this constructor throws, it leaves no object behind, and the bodies of Recebe, Verifica
// and Copia mainly satisfy the linker.
TCopiaParaVerificar::TCopiaParaVerificar(const std::string&)
{
    throw Exception(kSemBiblioteca);
}

TCopiaParaVerificar::~TCopiaParaVerificar() = default;

void TCopiaParaVerificar::Recebe(const unsigned char*, std::size_t) {}

TResultadoBanco TCopiaParaVerificar::Verifica()
{
    throw Exception(kSemBiblioteca);
}

TStream* TCopiaParaVerificar::Copia()
{
    return nullptr;
}

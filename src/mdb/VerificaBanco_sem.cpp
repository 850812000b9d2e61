// The build without libmdb (Windows): it says so, and looks inside nothing.
#include "mdb/VerificaBanco.h"
#include "system/Exceptions.h"

TLimitesBanco LimitesPara(std::uint64_t)
{
    return {std::chrono::milliseconds(0), 0};
}

bool PodeVerificarBanco()
{
    return false;
}

TResultadoBanco VerificaBanco(const std::string&, const TLimitesBanco&)
{
    throw Exception("this build cannot look inside a database");
}

TResultadoBanco VerificaBanco(const std::string& caminho)
{
    return VerificaBanco(caminho, LimitesPara(0));
}

#pragma once

#include "core/CopiaBackUp.h"

#include <cstdint>
#include <string>

struct TResultadoVerificacao
{
    std::uint64_t tamanhoBanco = 0; // bytes of the database inside
    std::int64_t bytesAposFim = 0;  // bytes after the end of the stream, which a restore ignores
    bool pareceAccess = false;      // starts like an Access database (Jet or ACE)
};

// Expands a backup file as a restore would, writing nothing. Raises what a restore would raise
// while reading (EFOpenError, EReadError, ECompressionError).
TResultadoVerificacao VerificaBackUp(const std::string& arqBackUp,
                                     const TProgresso& progresso = {});

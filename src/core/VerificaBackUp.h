#pragma once

#include "core/CopiaBackUp.h"

#include <string>

// Expands a backup file as a restore would, writing nothing but what copia receives (every
// expanded byte, in order, when given). Raises what a restore would raise while reading
// (EFOpenError, EReadError, ECompressionError), and what progresso and copia raise.
TResultadoExpansao VerificaBackUp(const std::string& arqBackUp, const TProgresso& progresso = {},
                                  const TRecebeExpandido& copia = {});

#pragma once

#include "core/CopiaBackUp.h"

#include <string>

// Expands a backup file as a restore would, writing nothing but what copia receives (every
// expanded byte, in order, when given). Raises what a restore would raise while reading
// (EFOpenError, EReadError, ECompressionError), and what progresso and copia raise. The backup
// may be a file of any kind but a folder: a pipe, a FIFO, a device.
TResultadoExpansao VerificaBackUp(const std::string& arqBackUp, const TProgresso& progresso = {},
                                  const TRecebeExpandido& copia = {});
// The same over a backup that the caller has opened (standard input).
TResultadoExpansao VerificaBackUp(TStream& backUp, const TProgresso& progresso = {},
                                  const TRecebeExpandido& copia = {});

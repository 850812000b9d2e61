// What each system does for the deep check (VerificaBanco_posix.cpp, VerificaBanco_win.cpp): read
// the start of the file to check, and run the reader (LeituraMdb.h) over it in a child process.
// VerificaBanco.cpp does the rest the same way on every system.
#pragma once

#include "mdb/VeredictoBanco.h"
#include "system/ChildEnd.h"

#include <cstddef>
#include <cstdint>

// Up to n bytes from the start of the open file arquivo (a descriptor on POSIX, a handle on
// Windows) into bytes; how many it holds. Raises EReadError.
std::size_t LeInicio(std::intptr_t arquivo, unsigned char* bytes, std::size_t n);

// The reader over the open file, of that size, from the table at desde on (LeituraMdb.h), in a
// child process under the limits: how the child ended and what it answered and printed. Raises
// Exception when no child can be started.
TLeituraNoFilho LeNoFilho(std::intptr_t arquivo, std::uint64_t tamanho,
                          const TLimitesBanco& limites, std::size_t desde);

// How the child ended, as the verdict hears it (VerificaBanco.cpp).
TLeituraNoFilho::TFim ComoTerminou(TChildEnd fim);

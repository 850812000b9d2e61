// A backup's state, to choose one to restore: whether it expands whole, and into what.
#pragma once

#include "core/CopiaBackUp.h"
#include "core/FormatoAccess.h"
#include "core/ListaBackUps.h"
#include "system/Exceptions.h"

#include <cstdint>
#include <string>

enum class TEstadoBackUp
{
    OK,         // expands whole into an Access database
    NaoAccess,  // expands whole, into something that does not start like an Access database
    Danificado, // its data or its checksum is wrong
    Incompleto, // it ends before its stream does (an empty file too)
    NaoEBackUp, // it does not even start like a backup
    NaoAbre,    // the file cannot be opened (missing, held by another program, a folder)
    NaoLe,      // the system failed to read it
};

struct TExameBackUp
{
    TEstadoBackUp estado = TEstadoBackUp::OK;
    // The system's or zlib's own words for a failure.
    std::string palavras;
    // Danificado: whether its data expanded whole and its checksum was wrong, rather than its data.
    bool somaErrada = false;
    // Known once the backup has expanded whole.
    std::uint64_t tamanhoBanco = 0;
    std::int64_t bytesAposFim = 0;
    TFormatoAccess formato;
};

// The state of a backup whose expansion met that kind of fault.
TEstadoBackUp EstadoDaFalha(TCompressionFault falha);

// Expands the backup as a restore would, writing nothing: every expanded byte goes, in order, to
// recebe (when given). Says what state the backup is in. A failure is a state, not an exception;
// only what progresso or recebe raise leaves it.
TExameBackUp ExaminaBackUp(const std::string& arqBackUp, const TProgresso& progresso = {},
                           const TRecebeExpandido& recebe = {});
// The same for a backup of a folder's listing, opened through its folder (ListaBackUps.h).
TExameBackUp ExaminaBackUp(const TBackUpNaPasta& backUp, const TProgresso& progresso = {},
                           const TRecebeExpandido& recebe = {});
// The same over a backup that the caller has opened (standard input).
TExameBackUp ExaminaBackUp(TStream& backUp, const TProgresso& progresso = {},
                           const TRecebeExpandido& recebe = {});

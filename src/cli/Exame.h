// A backup examined for choosing one to restore: whether it expands whole into an Access
// database and, with the deep check, whether that database reads.
#pragma once

#include "cli/Report.h"
#include "core/ExaminaBackUp.h"
#include "mdb/VerificaBanco.h"

struct TExame
{
    TExameBackUp backUp;
    bool olhouDentro = false; // the deep check ran: banco holds its result
    TResultadoBanco banco;

    // Sound enough to restore: it expands whole into an Access database, and the deep check, if
    // it ran, found nothing wrong inside (an encrypted one it cannot see into counts as sound).
    bool Bom() const;
    // Why it is not: "damaged backup (incorrect data check)", "damaged database (...)".
    TOcorrido Falha() const;
    // A sound one: "Jet 4", "Jet 4, 93 tables, 10825 rows", "ACE 14, encrypted: not checked
    // inside".
    std::string Resumo() const;
};

// Examines the backup (ExaminaBackUp; "-" is standard input), and with fundo the database inside
// (VerificaBanco) from a copy that no folder ever lists. Raises Exception, naming what failed, when
// the copy cannot be made (a full temporary folder) or this build cannot look inside.
TExame Examina(const std::string& arqBackUp, bool fundo, const TProgresso& progresso);
// The same for a backup of a folder's listing, opened through its folder (ListaBackUps.h).
TExame Examina(const TBackUpNaPasta& backUp, bool fundo, const TProgresso& progresso);

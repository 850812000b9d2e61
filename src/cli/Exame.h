// A backup examined for choosing one to restore: whether it expands whole into an Access
// database and, with the deep check, whether that database reads. What was examined stays open,
// so that a restore writes the very bytes that were examined.
#pragma once

#include "cli/Report.h"
#include "core/ExaminaBackUp.h"
#include "mdb/VerificaBanco.h"

#include <memory>

struct TExame
{
    TExameBackUp backUp;
    bool olhouDentro = false; // the deep check ran: banco holds its result
    TResultadoBanco banco;
    // The backup, open (standard input too), and with the deep check the copy of its database.
    std::unique_ptr<TFileStream> origem;
    std::unique_ptr<TCopiaParaVerificar> copia;

    // Fit to restore: it expands whole into an Access database, and the deep check, if it ran,
    // found nothing wrong inside (or could not look: encrypted, or not checked).
    bool Bom() const;
    // The deep check read the database whole and found it sound.
    bool Conferido() const;
    // Why it is not Bom(): "damaged backup (incorrect data check)", "damaged database (...)".
    TOcorrido Falha() const;
    // Why the deep check did not look inside a Bom() one: "backup sound, database not checked
    // inside (encrypted)".
    TOcorrido NaoConferido() const;
    // A Bom() one: "Jet 4", "Jet 4, 93 tables, 10825 rows", with ", note: table T counts 3
    // rows, 4 read" where a table holds more rows than it counts.
    std::string Resumo() const;
};

// Examines the backup (ExaminaBackUp; "-" is standard input), and with olharDentro the database
// inside (VerificaBanco) from a copy that no folder ever lists. A check that cannot be made (no
// room for the copy) is a state of banco, not an exception; Exception is raised where this build
// cannot look inside.
TExame Examina(const std::string& arqBackUp, bool olharDentro, const TProgresso& progresso);
// The same for a backup of a folder's listing, opened through its folder (ListaBackUps.h).
TExame Examina(const TBackUpNaPasta& backUp, bool olharDentro, const TProgresso& progresso);

// Restores what was examined into destino, and commits it: the checked copy of the database when
// there is one, else the backup read again from its start through the file that was examined,
// never a file opened anew by its name. Raises what RestauraBackUp raises, and EReadError for
// standard input that was read already.
TResultadoExpansao RestauraExame(TExame& exame, TDestinationStream& destino,
                                 const TProgresso& progresso);

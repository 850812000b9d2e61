// What tvl salvage says once it has written the partial file: what it kept of the backup, then
// table by table what of the database reads, as text or as JSON.
#pragma once

#include "core/SalvaBackUp.h"
#include "mdb/TabelasDoBanco.h"

#include <optional>
#include <string>

struct TSalvado
{
    std::string backup; // as the command line named them
    std::string output;
    TCorte corte;
    std::optional<TTabelasDoBanco> tabelas; // none where they were not checked
    std::string naoVerificadas;             // and why not
};

// A user table is complete when it read whole, to the last row and every value, and its count
// agrees; partial when rows or values did not read; unreadable when its definition did not.
enum class TEstadoTabela
{
    Completa,
    Parcial,
    Ilegivel,
};
TEstadoTabela EstadoDaTabela(const TTabelaLida& t);

void WriteSalvageReport(const TSalvado& s);
void WriteSalvageJson(const TSalvado& s);

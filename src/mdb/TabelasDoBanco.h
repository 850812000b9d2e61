// The tables of a database that may be damaged or cut short, each as the deep check reads it, and
// all of them however the library fares: where it crashes or loops inside a table, that table is
// unreadable and the reading starts again at the next one. It uses only what VerificaBanco.h
// offers on every system.
#pragma once

#include "mdb/VerificaBanco.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct TTabelasDoBanco
{
    std::vector<TTabelaLida> tabelas; // in the catalog's order, MSysObjects first
    // Empty when every table of the catalog was read; else why the rest could not be, in the deep
    // check's words ("its catalog does not read: ...").
    std::string faltam;
};

// Reads them with le, which reads the tables from the one at position desde on and says how that
// went (VerificaBanco).
TTabelasDoBanco LeTabelasDoBanco(const std::function<TResultadoBanco(std::size_t desde)>& le);
// Those of the database in the file at caminho, each reading within the deep check's limits for
// its size. Raises what VerificaBanco raises.
TTabelasDoBanco LeTabelasDoBanco(const std::string& caminho);

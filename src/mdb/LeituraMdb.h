// The part of the deep check that runs inside the child process and calls libmdb.
#pragma once

#include <string>

// Reads the whole database at caminho with libmdb and answers in one line:
//   "ok TABLES ROWS"
//   "open" | "catalog"              the file does not open, its catalog does not read
//   "table NAME"                    a table's definition or columns do not read
//   "rows READ COUNTED NAME"        a table gave another number of rows than it counts
// The library may print anything on stdout and stderr meanwhile, and may crash or never return.
std::string LeBancoComMdb(const std::string& caminho);

// The part of the deep check that runs inside the child process and calls libmdb. It uses no
// call of any one system: the Windows child runs it too.
#pragma once

#include "mdb/BibliotecaMdb.h"

#include <cstdint>
#include <functional>
#include <string>

// Hears each line of the answer, without its line break, as soon as it is known.
using TEnviaLinha = std::function<void(const std::string& linha)>;

// Reads the whole database that mdb has open, a file of `tamanho` bytes, with the library that
// biblioteca holds, and closes it; mdb is null when the library could not open it. Every table
// is read, the system's own included, every row to the last, each long value (memo, OLE) to its
// last page, and every page that a table, a usage map or a long value names must lie inside the
// file. It goes on past a table that fails.
//
// The answer is plain text, one line per table as it is done and then a last line; fields are
// separated by tabs, and a tab, a line break, any other control character or a backslash inside
// a field is written \xHH:
//   table NAME KIND STATE READ COUNTED PROBLEM
//       KIND     user | system
//       STATE    whole       every row and value read, at least as many rows as it counts
//                partial     fewer rows than it counts, or PROBLEM says what did not read
//                unreadable  its definition or its columns do not read (PROBLEM says which)
//       READ     rows read; COUNTED the row count that its definition keeps
//       PROBLEM  empty, or the first thing that did not read, in words
//   end        every table of the catalog was read
//   open       the library cannot open it
//   catalog    its catalog does not read
// The library may print anything on stdout and stderr meanwhile, and may crash or never return.
void LeBancoComMdb(const TBibliotecaMdb& biblioteca, MdbHandle* mdb, std::uint64_t tamanho,
                   const TEnviaLinha& envia);

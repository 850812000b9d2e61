// A table's indexes, followed through their pages by the deep check's child. It uses no call of
// any one system: the Windows child runs it too.
#pragma once

#include "mdb/BibliotecaMdb.h"

#include <cstdint>
#include <string>

// Follows every index that the table defined on page `definicao` keeps, in the database that mdb
// has open, a file of `paginas` pages: from the first page that the definition names, through
// every page that each page of the tree names below it, and the pages that they name beside
// them (the same level's neighbours, the leaves added after the tree's last). Each must lie in
// the file, be an index page of this table, and be reached once from above. Empty when all are,
// else the first thing wrong, in words: "its index PrimaryKey: page 57 is not an index page".
// Pages are read with the library's reader, which unscrambles an encoded Jet file, into
// mdb->alt_pg_buf.
std::string VerificaIndices(const TBibliotecaMdb& biblioteca, MdbHandle* mdb, std::uint64_t paginas,
                            std::uint32_t definicao);

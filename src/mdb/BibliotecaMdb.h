// The functions of mdbtools' libmdb that the reader calls, as a table: the Linux build fills it
// with the linked library's own functions, a build that loads the library at run time fills it
// from there. The reader reads the library's structures (the handle, the catalog, the tables and
// their columns) directly: every build uses the same release's header.
#pragma once

// mdbtools.h includes glib.h inside its own extern "C" block, where GLib's C++ parts do not
// compile: glib.h must come before it. The Windows build uses mdbtools' stand-in for GLib, which
// mdbtools.h brings itself.
#ifndef _WIN32
#include <glib.h>
#endif
#include <mdbtools.h>

struct TBibliotecaMdb
{
    MdbHandle* (*open_buffer)(void* buffer, size_t len, MdbFileFlags flags);
    void (*close)(MdbHandle* mdb);
    GPtrArray* (*read_catalog)(MdbHandle* mdb, int obj_type);
    int (*is_user_table)(MdbCatalogEntry* entry);
    MdbTableDef* (*read_table)(MdbCatalogEntry* entry);
    GPtrArray* (*read_columns)(MdbTableDef* table);
    void (*free_tabledef)(MdbTableDef* table);
    int (*bind_column)(MdbTableDef* table, int col_num, void* bind_ptr, int* len_ptr);
    int (*rewind_table)(MdbTableDef* table);
    int (*fetch_row)(MdbTableDef* table);
    ssize_t (*read_alt_pg)(MdbHandle* mdb, unsigned long pg);
};

// The library that this build links.
const TBibliotecaMdb& BibliotecaLigada();

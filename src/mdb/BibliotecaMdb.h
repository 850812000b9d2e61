// The functions of mdbtools' libmdb that the reader calls, as a table: the Linux build fills it
// with the linked library's own functions, the Windows build from libmdb-3.dll, which only the
// check's child process loads (BibliotecaMdb_win.h). The reader reads the library's structures
// (the handle, the catalog, the tables and their columns) directly: every build uses the same
// release's header.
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
    // The two ways in, one for each system. Linux maps the file and opens the memory: Debian's
    // library keeps the other to itself (null here). Windows has no fmemopen (null there), and
    // opens the file itself, in binary mode, through our patch's export; the handle then owns the
    // stream, which mdb_close closes, and so does a failure to open.
    MdbHandle* (*open_buffer)(void* buffer, size_t len, MdbFileFlags flags);
    MdbHandle* (*handle_from_stream)(FILE* stream, MdbFileFlags flags);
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
    int (*unicode2ascii)(MdbHandle* mdb, const char* src, size_t slen, char* dest, size_t dlen);
};

// The library that this build links (Linux).
const TBibliotecaMdb& BibliotecaLigada();

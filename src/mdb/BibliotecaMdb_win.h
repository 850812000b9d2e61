// mdbtools' libmdb on Windows: a DLL of its own, libmdb-3.dll beside tvl.exe, that only the deep
// check's child process loads. tvl.exe links none of it: it runs, and imports the system's DLLs
// only, where the DLL is missing, and a crash inside the library ends the child, never tvl.exe.
// The reader reads the library's structures (the handle, the catalog, the tables) directly: the
// DLL is built from the same release's header.
#pragma once

#include <mdbtools.h>
#include <string>

// The library's functions that a reader of a database may call, taken from the DLL.
struct TBibliotecaMdbDll
{
    // Opens the database in an open file (binary mode), which the handle then owns: mdb_close
    // closes it, and so does a failure to open.
    MdbHandle* (*handle_from_stream)(FILE* stream, MdbFileFlags flags);
    void (*close)(MdbHandle* mdb);
    GPtrArray* (*read_catalog)(MdbHandle* mdb, int obj_type);
    int (*is_user_table)(MdbCatalogEntry* entry);
    int (*is_system_table)(MdbCatalogEntry* entry);
    MdbTableDef* (*read_table)(MdbCatalogEntry* entry);
    GPtrArray* (*read_columns)(MdbTableDef* table);
    GPtrArray* (*read_indices)(MdbTableDef* table);
    void (*free_tabledef)(MdbTableDef* table);
    int (*bind_column)(MdbTableDef* table, int col_num, void* bind_ptr, int* len_ptr);
    int (*rewind_table)(MdbTableDef* table);
    int (*fetch_row)(MdbTableDef* table);
    ssize_t (*read_pg)(MdbHandle* mdb, unsigned long pg);
    ssize_t (*read_alt_pg)(MdbHandle* mdb, unsigned long pg);
    size_t (*ole_read)(MdbHandle* mdb, MdbColumn* col, void* ole_ptr, size_t chunk_size);
    size_t (*ole_read_next)(MdbHandle* mdb, MdbColumn* col, void* ole_ptr);
    void* (*ole_read_full)(MdbHandle* mdb, MdbColumn* col, size_t* size);
    char* (*col_to_string)(MdbHandle* mdb, void* buf, int start, int datatype, int size);
    void (*set_bind_size)(MdbHandle* mdb, size_t bind_size);
    const char* (*get_version)();
};

// libmdb-3.dll in this program's own folder: the only place it is ever loaded from, never the
// search path, where another program's file of that name could stand in for it. Empty when the
// system does not say where this program is.
std::wstring ArquivoBibliotecaMdb();

// Loads the DLL (once; it stays for the life of the process) and takes its functions. Raises
// Exception naming the file and what is missing.
const TBibliotecaMdbDll& CarregaBibliotecaMdb();

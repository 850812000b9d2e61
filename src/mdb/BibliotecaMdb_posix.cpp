/*
 * The initializer matches functions to fields by position, so it must keep the order in which the
 * struct declares them.
 */
#include "mdb/BibliotecaMdb.h"

const TBibliotecaMdb& BibliotecaLigada()
{
    static const TBibliotecaMdb biblioteca = {
        &mdb_open_buffer,  &mdb_close,        &mdb_read_catalog,  &mdb_is_user_table,
        &mdb_read_table,   &mdb_read_columns, &mdb_free_tabledef, &mdb_bind_column,
        &mdb_rewind_table, &mdb_fetch_row,    &mdb_read_alt_pg,
    };
    return biblioteca;
}

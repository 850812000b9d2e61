/* A stand-in for libmdb-3.dll with the same exports, for the faults that the real library shows
 * only now and then: opening a database whose second page starts with "crash" reads through a
 * null pointer, one whose second page starts with "spin" never returns (and sets the event
 * kSpinning, for a test to know). Any other database it does not open. */
#include <mdbtools.h>
#include <string.h>
#include <windows.h>

static const char* const kSpinning = "tvl-fake-libmdb-spinning";

MdbHandle* mdb_handle_from_stream(FILE* stream, MdbFileFlags flags)
{
    char page[8] = {0};
    (void)flags;
    if (fseek(stream, 4096, SEEK_SET) == 0 && fread(page, 1, 5, stream) == 5 &&
        memcmp(page, "crash", 5) == 0) {
        MdbHandle* volatile* volatile nowhere = NULL;
        fprintf(stderr, "about to read through a null pointer\n");
        return *nowhere;
    }
    if (memcmp(page, "spin", 4) == 0) {
        HANDLE spinning = OpenEventA(EVENT_MODIFY_STATE, FALSE, kSpinning);
        if (spinning)
            SetEvent(spinning);
        for (volatile int forever = 1; forever;) {
        }
    }
    fclose(stream);
    return NULL;
}

/* Never called: the real library's exports, so that the program takes this for it. */
void mdb_close(MdbHandle* mdb)
{
    (void)mdb;
}
GPtrArray* mdb_read_catalog(MdbHandle* mdb, int obj_type)
{
    (void)mdb;
    (void)obj_type;
    return NULL;
}
int mdb_is_user_table(MdbCatalogEntry* entry)
{
    (void)entry;
    return 0;
}
int mdb_is_system_table(MdbCatalogEntry* entry)
{
    (void)entry;
    return 0;
}
MdbTableDef* mdb_read_table(MdbCatalogEntry* entry)
{
    (void)entry;
    return NULL;
}
GPtrArray* mdb_read_columns(MdbTableDef* table)
{
    (void)table;
    return NULL;
}
GPtrArray* mdb_read_indices(MdbTableDef* table)
{
    (void)table;
    return NULL;
}
void mdb_free_tabledef(MdbTableDef* table)
{
    (void)table;
}
int mdb_bind_column(MdbTableDef* table, int col_num, void* bind_ptr, int* len_ptr)
{
    (void)table;
    (void)col_num;
    (void)bind_ptr;
    (void)len_ptr;
    return 0;
}
int mdb_rewind_table(MdbTableDef* table)
{
    (void)table;
    return 0;
}
int mdb_fetch_row(MdbTableDef* table)
{
    (void)table;
    return 0;
}
ssize_t mdb_read_pg(MdbHandle* mdb, unsigned long pg)
{
    (void)mdb;
    (void)pg;
    return 0;
}
ssize_t mdb_read_alt_pg(MdbHandle* mdb, unsigned long pg)
{
    (void)mdb;
    (void)pg;
    return 0;
}
size_t mdb_ole_read(MdbHandle* mdb, MdbColumn* col, void* ole_ptr, size_t chunk_size)
{
    (void)mdb;
    (void)col;
    (void)ole_ptr;
    (void)chunk_size;
    return 0;
}
size_t mdb_ole_read_next(MdbHandle* mdb, MdbColumn* col, void* ole_ptr)
{
    (void)mdb;
    (void)col;
    (void)ole_ptr;
    return 0;
}
void* mdb_ole_read_full(MdbHandle* mdb, MdbColumn* col, size_t* size)
{
    (void)mdb;
    (void)col;
    (void)size;
    return NULL;
}
char* mdb_col_to_string(MdbHandle* mdb, void* buf, int start, int datatype, int size)
{
    (void)mdb;
    (void)buf;
    (void)start;
    (void)datatype;
    (void)size;
    return NULL;
}
void mdb_set_bind_size(MdbHandle* mdb, size_t bind_size)
{
    (void)mdb;
    (void)bind_size;
}
const char* mdb_get_version(void)
{
    return "fake";
}

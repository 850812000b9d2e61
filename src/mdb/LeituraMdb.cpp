#include "mdb/LeituraMdb.h"

#include <cstring>
// mdbtools.h includes glib.h inside its own extern "C" block, where GLib's C++ parts do not
// compile: glib.h must come before it.
#include <glib.h>
#include <mdbtools.h>

namespace {

// The catalog's user tables: flags, not names, mark the system's own (ACE hides tables named
// f_<hex>_Data), yet every MSys table carries the flags too.
bool TabelaDoUsuario(MdbCatalogEntry* entrada)
{
    return mdb_is_user_table(entrada) && std::strncmp(entrada->object_name, "MSys", 4) != 0;
}

std::string LeTabelas(MdbHandle* mdb)
{
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        return "catalog";
    int tabelas = 0;
    long long linhas = 0;
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* entrada = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!TabelaDoUsuario(entrada))
            continue;
        MdbTableDef* tabela = mdb_read_table(entrada);
        if (!tabela || !mdb_read_columns(tabela)) {
            if (tabela)
                mdb_free_tabledef(tabela);
            return std::string("table ") + entrada->object_name;
        }
        mdb_rewind_table(tabela);
        // No end of table and an unreadable page look the same here (0); the count that the
        // table's definition keeps tells them apart. A database closed uncleanly may keep 0
        // there, which proves nothing.
        long long lidas = 0;
        while (mdb_fetch_row(tabela))
            ++lidas;
        const long long contadas = tabela->num_rows;
        mdb_free_tabledef(tabela);
        if (lidas != contadas && contadas != 0)
            return "rows " + std::to_string(lidas) + " " + std::to_string(contadas) + " " +
                   entrada->object_name;
        ++tabelas;
        linhas += lidas;
    }
    return "ok " + std::to_string(tabelas) + " " + std::to_string(linhas);
}

} // namespace

std::string LeBancoComMdb(const std::string& caminho)
{
    MdbHandle* mdb = mdb_open(caminho.c_str(), MDB_NOFLAGS);
    if (!mdb)
        return "open";
    const std::string resposta = LeTabelas(mdb);
    mdb_close(mdb);
    return resposta;
}

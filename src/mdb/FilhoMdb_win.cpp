#include "mdb/FilhoMdb_win.h"

#include "mdb/BibliotecaMdb_win.h"
#include "system/ChildProcess_win.h"
#include "system/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>

const char* const kTarefaLerBanco = "mdb";

namespace {

// The inherited handle as a C stream, in binary mode: in text mode the library would take a
// byte 1A for the end and CR LF for LF, and no catalog would read.
FILE* AbreParaLer(std::intptr_t arquivo)
{
    const int fd = _open_osfhandle(arquivo, _O_RDONLY | _O_BINARY);
    if (fd < 0)
        throw Exception("cannot read the copy to check", std::strerror(errno));
    FILE* stream = _fdopen(fd, "rb");
    if (!stream) {
        const int erro = errno;
        _close(fd);
        throw Exception("cannot read the copy to check", std::strerror(erro));
    }
    return stream;
}

// The catalog's user tables and their rows, counted; answers as the parent reads it:
//   "ok TABLES ROWS", "open", "catalog", "table NAME", "rows READ COUNTED NAME".
// A count, not a reading of every value: the reader that runs in the POSIX child
// (LeituraMdb.cpp) belongs here, once it calls the library through a table of functions that
// this one can fill from the DLL.
std::string ContaTabelas(const TBibliotecaMdbDll& b, MdbHandle* mdb)
{
    if (!b.read_catalog(mdb, MDB_TABLE))
        return "catalog";
    int tabelas = 0;
    long long linhas = 0;
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* entrada = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        // Flags, not names, mark the system's own tables (ACE hides some named f_<hex>_Data),
        // yet every MSys table carries the flags too.
        if (!b.is_user_table(entrada) || std::strncmp(entrada->object_name, "MSys", 4) == 0)
            continue;
        MdbTableDef* tabela = b.read_table(entrada);
        if (!tabela || !b.read_columns(tabela)) {
            if (tabela)
                b.free_tabledef(tabela);
            return std::string("table ") + entrada->object_name;
        }
        b.rewind_table(tabela);
        long long lidas = 0;
        while (b.fetch_row(tabela))
            ++lidas;
        const long long contadas = tabela->num_rows;
        b.free_tabledef(tabela);
        if (lidas != contadas && contadas != 0)
            return "rows " + std::to_string(lidas) + " " + std::to_string(contadas) + " " +
                   entrada->object_name;
        ++tabelas;
        linhas += lidas;
    }
    return "ok " + std::to_string(tabelas) + " " + std::to_string(linhas);
}

std::string LeBanco(std::intptr_t arquivo)
{
    const TBibliotecaMdbDll& b = CarregaBibliotecaMdb();
    MdbHandle* mdb = b.handle_from_stream(AbreParaLer(arquivo), MDB_NOFLAGS);
    if (!mdb)
        return "open";
    const std::string resposta = ContaTabelas(b, mdb);
    b.close(mdb);
    return resposta;
}

} // namespace

int ExecutaFilhoMdb(int argc, char** argv)
{
    return BeChild(argc, argv,
                   [](const std::string& tarefa, std::intptr_t arquivo, const TSendLine& envia) {
                       if (tarefa != kTarefaLerBanco)
                           throw Exception("no such task: " + tarefa);
                       envia(LeBanco(arquivo));
                   });
}

// Every table of a database, however often the library dies inside one: the reading starts again
// after it, and stops only where no table can be passed over.
#include "mdb/TabelasDoBanco.h"

#include <gtest/gtest.h>

namespace {

using TLeitura = TTabelaLida::TLeitura;

TTabelaLida table(const std::string& name, TLeitura state = TLeitura::Inteira,
                  const std::string& problem = {})
{
    TTabelaLida t;
    t.nome = name;
    t.leitura = state;
    t.problema = problem;
    return t;
}

// A database of six tables in which the library crashes in the third and loops in the fifth,
// read from desde on as the child would answer; every start asked for is noted.
struct SixTables
{
    std::vector<std::size_t> starts;
    std::string catalogFault; // when set: the catalog itself does not read

    TResultadoBanco operator()(std::size_t desde)
    {
        starts.push_back(desde);
        TResultadoBanco r;
        if (!catalogFault.empty()) {
            r.estado = TEstadoBanco::Danificado;
            r.motivo = catalogFault;
            return r;
        }
        const char* const names[] = {"MSysObjects", "A", "B", "C", "D", "E"};
        for (std::size_t i = desde; i < 6; ++i) {
            if (i == 2 || i == 4) {
                r.estado = TEstadoBanco::Danificado;
                r.motivo = i == 2 ? "crashed" : "looped";
                r.lidas.push_back(table(names[i], TLeitura::Ilegivel, r.motivo));
                r.interrompida = true;
                return r;
            }
            r.lidas.push_back(table(names[i]));
        }
        r.todasLidas = true;
        return r;
    }
};

TEST(TabelasDoBanco, GoesOnAfterEachTableInWhichTheLibraryDies)
{
    SixTables db;
    const TTabelasDoBanco t = LeTabelasDoBanco([&db](std::size_t desde) { return db(desde); });
    EXPECT_EQ(db.starts, (std::vector<std::size_t>{0, 3, 5}));
    std::string got;
    for (const TTabelaLida& tabela : t.tabelas)
        got += tabela.nome + (tabela.problema.empty() ? "" : "(" + tabela.problema + ")") + " ";
    EXPECT_EQ(got, "MSysObjects A B(crashed) C D(looped) E ");
    EXPECT_EQ(t.faltam, "");

    SixTables noCatalog;
    noCatalog.catalogFault = "its catalog does not read";
    const TTabelasDoBanco none =
        LeTabelasDoBanco([&noCatalog](std::size_t desde) { return noCatalog(desde); });
    EXPECT_EQ(noCatalog.starts, std::vector<std::size_t>{0});
    EXPECT_TRUE(none.tabelas.empty());
    EXPECT_EQ(none.faltam, "its catalog does not read");
}

} // namespace

/*
 * Gathers a database's tables over as many readings as it takes, each starting where the tables
 * already gathered end.
 */
#include "mdb/TabelasDoBanco.h"

#include "system/Exceptions.h"
#include "system/FileStream.h"

TTabelasDoBanco LeTabelasDoBanco(const std::function<TResultadoBanco(std::size_t desde)>& le)
{
    TTabelasDoBanco t;
    // Each reading that the library ends inside a table gets at least that table further.
    for (std::size_t desde = 0;;) {
        const TResultadoBanco r = le(desde);
        t.tabelas.insert(t.tabelas.end(), r.lidas.begin(), r.lidas.end());
        if (!r.interrompida) {
            // An encrypted database comes with an empty motivo, and an empty faltam would mean
            // that every table was read.
            if (!r.todasLidas)
                t.faltam = r.estado == TEstadoBanco::Criptografado ? "encrypted" : r.motivo;
            return t;
        }
        // With 5 tables read from 0 and then 3 from 5, the next reading starts at 8.
        desde += r.lidas.size();
    }
}

TTabelasDoBanco LeTabelasDoBanco(const std::string& caminho)
{
    std::int64_t tamanho = 0;
    {
        TFileStream arquivo(caminho, TFileMode::OpenRead);
        tamanho = arquivo.Size();
    }
    const TLimitesBanco limites = LimitesPara(static_cast<std::uint64_t>(tamanho));
    return LeTabelasDoBanco(
        [&](std::size_t desde) { return VerificaBanco(caminho, limites, desde); });
}

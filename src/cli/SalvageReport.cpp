#include "cli/SalvageReport.h"

#include "cli/Console.h"
#include "cli/Json.h"
#include "cli/Report.h"

#include <algorithm>

namespace {

using TLeitura = TTabelaLida::TLeitura;

const char* Nome(TEstadoTabela e)
{
    switch (e) {
    case TEstadoTabela::Completa:
        return "complete";
    case TEstadoTabela::Parcial:
        return "partial";
    case TEstadoTabela::Ilegivel:
        break;
    }
    return "unreadable";
}

std::string Linhas(long long n)
{
    return std::to_string(n) + (n == 1 ? " row" : " rows");
}

// What is known of a table beyond its state: its rows, and what did not read.
std::string Detalhe(const TTabelaLida& t)
{
    switch (EstadoDaTabela(t)) {
    case TEstadoTabela::Completa:
        return Linhas(t.lidas);
    case TEstadoTabela::Parcial:
        if (!t.problema.empty())
            return std::to_string(t.lidas) + " of " + Linhas(t.contadas) + " read; " + t.problema;
        return std::to_string(t.lidas) + " of " + Linhas(t.contadas) + " read" +
               (t.lidas > t.contadas ? ": more than its definition counts" : "");
    case TEstadoTabela::Ilegivel:
        break;
    }
    return t.problema;
}

// The user's tables, and the catalog's own entry.
struct TContagem
{
    std::vector<const TTabelaLida*> doUsuario;
    const TTabelaLida* catalogo = nullptr;
    int completas = 0, parciais = 0, ilegiveis = 0;
    long long linhasCompletas = 0, linhasParciais = 0;

    explicit TContagem(const TTabelasDoBanco& t)
    {
        for (const TTabelaLida& tabela : t.tabelas) {
            if (tabela.doSistema) {
                if (tabela.nome == "MSysObjects" && !catalogo)
                    catalogo = &tabela;
                continue;
            }
            doUsuario.push_back(&tabela);
            switch (EstadoDaTabela(tabela)) {
            case TEstadoTabela::Completa:
                ++completas;
                linhasCompletas += tabela.lidas;
                break;
            case TEstadoTabela::Parcial:
                ++parciais;
                linhasParciais += tabela.lidas;
                break;
            case TEstadoTabela::Ilegivel:
                ++ilegiveis;
                break;
            }
        }
    }
    // The catalog lost rows: tables may be missing from the list without a trace.
    bool CatalogoParcial() const
    {
        return catalogo && EstadoDaTabela(*catalogo) != TEstadoTabela::Completa;
    }
};

std::string Padded(const std::string& text, std::size_t width)
{
    const std::size_t shown = DisplayWidth(text);
    return text + std::string(shown < width ? width - shown : 0, ' ');
}

void Tabelas(const TTabelasDoBanco& t)
{
    const TContagem c(t);
    if (c.doUsuario.empty() && !t.faltam.empty()) {
        WriteOut(Shown("Tables: none could be read (" + t.faltam + ")") + "\n");
        return;
    }
    WriteOut("Tables, as they read in the partial file:\n");
    std::size_t largura = 5;
    for (const TTabelaLida* tabela : c.doUsuario)
        largura = std::max(largura, DisplayWidth(Shown(tabela->nome)));
    if (!c.doUsuario.empty())
        WriteOut("  " + Padded("TABLE", largura) + "  STATE       ROWS\n");
    for (const TTabelaLida* tabela : c.doUsuario)
        WriteOut("  " + Padded(Shown(tabela->nome), largura) + "  " +
                 Padded(Nome(EstadoDaTabela(*tabela)), 10) + "  " + Shown(Detalhe(*tabela)) + "\n");
    const auto n = c.doUsuario.size();
    WriteOut("  " + std::to_string(n) + (n == 1 ? " table: " : " tables: ") +
             std::to_string(c.completas) + " complete (" + Linhas(c.linhasCompletas) + "), " +
             std::to_string(c.parciais) + " partial (" + Linhas(c.linhasParciais) + " read), " +
             std::to_string(c.ilegiveis) + " unreadable\n");
    if (c.CatalogoParcial())
        WriteOut(Shown("  the catalog (MSysObjects) is " +
                       std::string(Nome(EstadoDaTabela(*c.catalogo))) + " (" +
                       Detalhe(*c.catalogo) + "): tables that it lost are not listed") +
                 "\n");
    if (!t.faltam.empty())
        WriteOut(Shown("  the tables after these could not be read (" + t.faltam + ")") + "\n");
}

std::optional<std::string> Texto(const std::string& s)
{
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

void Tabela(JsonWriter& json, const TTabelaLida& t)
{
    json.BeginObject();
    json.Key("name");
    json.String(t.nome);
    json.Key("state");
    json.String(Nome(EstadoDaTabela(t)));
    json.Key("rowsRead");
    json.Number(static_cast<std::int64_t>(t.lidas));
    json.Key("rowsCounted");
    json.Optional(t.leitura == TLeitura::Ilegivel
                      ? std::nullopt
                      : std::optional<std::int64_t>(static_cast<std::int64_t>(t.contadas)));
    json.Key("problem");
    json.Optional(Texto(EstadoDaTabela(t) == TEstadoTabela::Completa ? "" : Detalhe(t)));
    json.EndObject();
}

// The tables, and their totals; null where they were not checked.
void Tabelas(JsonWriter& json, const TContagem* c)
{
    json.Key("catalog");
    json.Optional(c && c->catalogo ? std::optional<std::string>(Nome(EstadoDaTabela(*c->catalogo)))
                                   : std::nullopt);
    json.Key("tables");
    if (c) {
        json.BeginArray();
        for (const TTabelaLida* t : c->doUsuario)
            Tabela(json, *t);
        json.EndArray();
    } else {
        json.Null();
    }
    const auto total = [c](long long valor) {
        return c ? std::optional<std::int64_t>(valor) : std::nullopt;
    };
    json.Key("complete");
    json.Optional(total(c ? c->completas : 0));
    json.Key("partial");
    json.Optional(total(c ? c->parciais : 0));
    json.Key("unreadable");
    json.Optional(total(c ? c->ilegiveis : 0));
    json.Key("rowsInComplete");
    json.Optional(total(c ? c->linhasCompletas : 0));
    json.Key("rowsInPartial");
    json.Optional(total(c ? c->linhasParciais : 0));
}

} // namespace

TEstadoTabela EstadoDaTabela(const TTabelaLida& t)
{
    if (t.leitura == TLeitura::Ilegivel)
        return TEstadoTabela::Ilegivel;
    return t.leitura == TLeitura::Inteira && t.lidas == t.contadas ? TEstadoTabela::Completa
                                                                   : TEstadoTabela::Parcial;
}

void WriteSalvageReport(const TSalvado& s)
{
    const TCorte& c = s.corte;
    const std::uint64_t deixadas = c.paginasInteiras - c.paginasMantidas;
    WriteOut(Shown("Salvaged " + s.backup + " into " + s.output + ": " +
                   std::to_string(c.paginasMantidas) + " pages of " + c.formato.NomeVersao() +
                   " (" + HumanSize(c.BytesMantidos()) + ")") +
             "\n");
    WriteOut("  its stream ends early, after " + std::to_string(c.expandidos) +
             " bytes: " + std::to_string(c.paginasInteiras) + " whole pages of " +
             std::to_string(c.tamanhoPagina) + " bytes\n");
    if (deixadas > 0)
        WriteOut("  the last " + std::to_string(deixadas) +
                 (deixadas == 1 ? " was left out: it does not look like a page of "
                                : " were left out: they do not look like pages of ") +
                 c.formato.NomeVersao() + "\n");
    if (!c.paginasConferidas)
        WriteOut("  its pages are encoded: the last ones could not be looked at\n");
    if (c.zerosNoFim > 0)
        WriteOut("  " + std::to_string(c.zerosNoFim) +
                 " zero bytes at the end of the backup were ignored\n");
    if (s.tabelas)
        Tabelas(*s.tabelas);
    else
        WriteOut(Shown("Tables: not checked (" + s.naoVerificadas + ")") + "\n");
}

void WriteSalvageJson(const TSalvado& s)
{
    const TCorte& c = s.corte;
    JsonWriter json;
    json.BeginObject();
    json.Key("backup");
    json.String(s.backup);
    json.Key("file");
    json.String(s.output);
    json.Key("version");
    json.String(c.formato.NomeVersao());
    json.Key("encrypted");
    json.Bool(c.formato.criptografado);
    json.Key("bytesExpanded");
    json.Number(static_cast<std::int64_t>(c.expandidos));
    json.Key("pageSize");
    json.Number(static_cast<std::int64_t>(c.tamanhoPagina));
    json.Key("wholePages");
    json.Number(static_cast<std::int64_t>(c.paginasInteiras));
    json.Key("pagesKept");
    json.Number(static_cast<std::int64_t>(c.paginasMantidas));
    json.Key("bytesKept");
    json.Number(static_cast<std::int64_t>(c.BytesMantidos()));
    json.Key("pagesChecked");
    json.Bool(c.paginasConferidas);
    json.Key("zeroBytesIgnored");
    json.Number(static_cast<std::int64_t>(c.zerosNoFim));
    json.Key("checkedInside");
    json.Bool(s.tabelas.has_value());
    json.Key("reason");
    json.Optional(Texto(s.tabelas ? s.tabelas->faltam : s.naoVerificadas));
    if (s.tabelas) {
        const TContagem contagem(*s.tabelas);
        Tabelas(json, &contagem);
    } else {
        Tabelas(json, nullptr);
    }
    json.EndObject();
    WriteOut(json.Text(), TTextEncoding::Utf8);
}

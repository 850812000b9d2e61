/*
 * Turns the outcome of a salvage into words for a person or JSON for a script, on standard output.
 * Both writers take the same TSalvado: they give the figures of the cut first, then the tables
 * where the database was read, else the reason why it was not. EstadoDaTabela alone judges a
 * table, and TContagem sorts and sums by that judgement, so the two forms agree. TContagem holds
 * pointers into the list it was built from, so that list must outlive it and stay unchanged.
 */
#include "cli/SalvageReport.h"

#include "cli/Console.h"
#include "cli/Json.h"
#include "cli/Report.h"

#include <algorithm>

namespace {

using TLeitura = TTabelaLida::TLeitura;

// These words go into the JSON as well as the text, so changing one changes what scripts read. The
// switch has no default, which lets a compiler warn of a state added later.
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

// Only 1 takes the singular: 0 gives "0 rows".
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
        // With 40 rows read of 100 counted, this gives "40 of 100 rows read; " and then the
        // problem.
        if (!t.problema.empty())
            return std::to_string(t.lidas) + " of " + Linhas(t.contadas) + " read; " + t.problema;
        // No problem was noted, yet the table is partial, as when it read to its end and the
        // counts differ. 12 read of 10 counted gives "12 of 10 rows read: more than its definition
        // counts".
        return std::to_string(t.lidas) + " of " + Linhas(t.contadas) + " read" +
               (t.lidas > t.contadas ? ": more than its definition counts" : "");
    case TEstadoTabela::Ilegivel:
        break;
    }
    // The definition did not read, so there is no row count worth showing beside the problem.
    return t.problema;
}

// The user's tables, and the catalog's own entry.
struct TContagem
{
    // Borrowed pointers, in the order of the list; nothing here owns a table.
    std::vector<const TTabelaLida*> doUsuario;
    const TTabelaLida* catalogo = nullptr;
    int completas = 0, parciais = 0, ilegiveis = 0;
    long long linhasCompletas = 0, linhasParciais = 0;

    explicit TContagem(const TTabelasDoBanco& t)
    {
        for (const TTabelaLida& tabela : t.tabelas) {
            // System tables stay out of the list and the totals. The first MSysObjects is kept
            // aside, because its state tells whether the list itself can be relied on; catalogo
            // stays null if there is none.
            if (tabela.doSistema) {
                if (tabela.nome == "MSysObjects" && !catalogo)
                    catalogo = &tabela;
                continue;
            }
            // Every user table is listed here and counted once below, so the three counts add up
            // to doUsuario.size().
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
            // No rows are added: what an unreadable table held is unknown.
            case TEstadoTabela::Ilegivel:
                ++ilegiveis;
                break;
            }
        }
    }
    // The catalog lost rows: tables may be missing from the list without a trace.
    bool CatalogoParcial() const
    {
        // True for an unreadable catalog too. Without a catalog entry it is false, so a caller
        // that gets true may dereference catalogo.
        return catalogo && EstadoDaTabela(*catalogo) != TEstadoTabela::Completa;
    }
};

// Pads by columns on the screen, not bytes, so that accented names line up. Text already wider
// than the column comes back unchanged; the test also keeps the unsigned subtraction from wrapping
// round.
std::string Padded(const std::string& text, std::size_t width)
{
    const std::size_t shown = DisplayWidth(text);
    return text + std::string(shown < width ? width - shown : 0, ' ');
}

void Tabelas(const TTabelasDoBanco& t)
{
    const TContagem c(t);
    // No user table and a reason for it: one line says both. With no reason the database read but
    // has no user tables, and the report goes on to its "0 tables" line.
    if (c.doUsuario.empty() && !t.faltam.empty()) {
        WriteOut(Shown("Tables: none could be read (" + t.faltam + ")") + "\n");
        return;
    }
    WriteOut("Tables, as they read in the partial file:\n");
    // The width of the heading TABLE, the least that the column can have.
    std::size_t largura = 5;
    // Measured on the name as Shown gives it, since that is what gets printed.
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
    // Some user tables are listed by now, as the case of none with a reason returned above; the
    // reading stopped after them.
    if (!t.faltam.empty())
        WriteOut(Shown("  the tables after these could not be read (" + t.faltam + ")") + "\n");
}

// Words, or null when there are none.
TJson Texto(const std::string& s)
{
    return s.empty() ? TJson(nullptr) : JsonText(s);
}

TJson Tabela(const TTabelaLida& t)
{
    TJson json;
    json["name"] = JsonText(t.nome);
    json["state"] = Nome(EstadoDaTabela(t));
    json["rowsRead"] = static_cast<std::int64_t>(t.lidas);
    // Null rather than a number, so that a script does not take an unknown count for an empty
    // table.
    json["rowsCounted"] = t.leitura == TLeitura::Ilegivel
                              ? TJson(nullptr)
                              : TJson(static_cast<std::int64_t>(t.contadas));
    // For a partial table this holds the whole detail, counts included, so it says something even
    // when no problem was noted.
    json["problem"] = Texto(EstadoDaTabela(t) == TEstadoTabela::Completa ? "" : Detalhe(t));
    return json;
}

// The tables, and their totals; null where they were not checked.
void Tabelas(TJson& json, const TContagem* c)
{
    json["catalog"] = c && c->catalogo ? TJson(Nome(EstadoDaTabela(*c->catalogo))) : TJson(nullptr);
    // An empty array means that the database was read and showed no user tables; null means that
    // it was not read.
    if (c) {
        json["tables"] = TJson::array();
        for (const TTabelaLida* t : c->doUsuario)
            json["tables"].push_back(Tabela(*t));
    } else {
        json["tables"] = nullptr;
    }
    // The callers below test c as well, because the argument is evaluated before this lambda runs
    // and would otherwise dereference null.
    const auto total = [c](long long valor) {
        return c ? TJson(static_cast<std::int64_t>(valor)) : TJson(nullptr);
    };
    json["complete"] = total(c ? c->completas : 0);
    json["partial"] = total(c ? c->parciais : 0);
    json["unreadable"] = total(c ? c->ilegiveis : 0);
    json["rowsInComplete"] = total(c ? c->linhasCompletas : 0);
    json["rowsInPartial"] = total(c ? c->linhasParciais : 0);
}

} // namespace

TEstadoTabela EstadoDaTabela(const TTabelaLida& t)
{
    // Comes before the counts are compared, since they mean nothing without a definition.
    if (t.leitura == TLeitura::Ilegivel)
        return TEstadoTabela::Ilegivel;
    // Reading to the end is not enough: 119 rows read of 120 counted is partial. An empty table, 0
    // of 0, is complete if it read whole.
    return t.leitura == TLeitura::Inteira && t.lidas == t.contadas ? TEstadoTabela::Completa
                                                                   : TEstadoTabela::Parcial;
}

void WriteSalvageReport(const TSalvado& s)
{
    const TCorte& c = s.corte;
    // Unsigned, so it relies on the pages kept never exceeding the whole pages. With 10 whole and
    // 8 kept, the line below says that the last 2 were left out.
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
    // An absent value means not checked, and then naoVerificadas holds the reason; a reading that
    // stopped midway is still a value, with its reason in faltam.
    if (s.tabelas)
        Tabelas(*s.tabelas);
    else
        WriteOut(Shown("Tables: not checked (" + s.naoVerificadas + ")") + "\n");
}

void WriteSalvageJson(const TSalvado& s)
{
    const TCorte& c = s.corte;
    TJson json;
    json["backup"] = JsonText(s.backup);
    json["file"] = JsonText(s.output);
    json["version"] = JsonText(c.formato.NomeVersao());
    json["encrypted"] = c.formato.criptografado;
    json["bytesExpanded"] = static_cast<std::int64_t>(c.expandidos);
    json["pageSize"] = static_cast<std::int64_t>(c.tamanhoPagina);
    json["wholePages"] = static_cast<std::int64_t>(c.paginasInteiras);
    json["pagesKept"] = static_cast<std::int64_t>(c.paginasMantidas);
    json["bytesKept"] = static_cast<std::int64_t>(c.BytesMantidos());
    json["pagesChecked"] = c.paginasConferidas;
    json["zeroBytesIgnored"] = static_cast<std::int64_t>(c.zerosNoFim);
    json["checkedInside"] = s.tabelas.has_value();
    // With checkedInside true, a reason here says why the list of tables stops early; with it
    // false, why there is no list.
    json["reason"] = Texto(s.tabelas ? s.tabelas->faltam : s.naoVerificadas);
    if (s.tabelas) {
        // Lives until the end of this block, which is enough: Tabelas puts its values into json
        // before returning.
        const TContagem contagem(*s.tabelas);
        Tabelas(json, &contagem);
    } else {
        Tabelas(json, nullptr);
    }
    WriteJson(json);
}

#include "mdb/LeituraMdb.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Page types, in a page's first byte.
constexpr unsigned char kPaginaDeDados = 0x01;
constexpr unsigned char kPaginaDeTabela = 0x02;
// A long value (memo, OLE) is kept in its row as a header of 12 bytes: its length with two flags,
// then where its first piece is (page << 8 | row). The rest follows in the row (kEmLinha), in one
// row of a long-value page (kUmaPagina), or in a chain of such rows, each starting with where the
// next one is (neither flag).
constexpr int kCabecalhoLongo = 12;
constexpr std::uint32_t kEmLinha = 0x80000000u;
constexpr std::uint32_t kUmaPagina = 0x40000000u;
constexpr std::uint32_t kComprimento = 0x3FFFFFFFu;
// The low bits of a row's offset in its page; the high ones are flags.
constexpr unsigned kDeslocamento = 0x1FFF;

std::uint32_t Le16(const unsigned char* p)
{
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t Le32(const unsigned char* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

// A field of a line of the answer: nothing in it can end the line or the field.
std::string Campo(const std::string& texto)
{
    std::string campo;
    for (const char c : texto) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            campo += escape;
        } else {
            campo += c;
        }
    }
    return campo;
}

// Long values, which the library reads from pages of their own: a memo's text it follows to its
// last page once bound, an OLE value it gives the header of. Every other value it converts only
// by formatting the bytes of its row, which fetching has already bounded, and it says nothing
// whatever those bytes hold: binding them would tell nothing more, at many times the cost of
// the rest of the check (currency, converted digit by digit, alone sixty times).
bool TipoLongo(int tipo)
{
    return tipo == MDB_MEMO || tipo == MDB_OLE;
}

// What reading one table found.
struct TTabela
{
    std::string estado = "whole";
    long long lidas = 0;
    long long contadas = 0;
    std::string problema;

    void Falha(const std::string& oQue)
    {
        if (problema.empty())
            problema = oQue;
        if (estado == "whole")
            estado = "partial";
    }
};

class TLeitor
{
public:
    TLeitor(const TBibliotecaMdb& b, MdbHandle* mdb, std::uint64_t tamanho)
        : m_b(b), m_mdb(mdb), m_pagina(static_cast<std::uint32_t>(mdb->fmt->pg_size)),
          m_paginas(tamanho / m_pagina)
    {
    }

    TTabela Le(MdbCatalogEntry* entrada);

private:
    std::string ForaDoArquivo(std::uint32_t pagina) const;
    const unsigned char* Pagina(std::uint32_t pagina, std::string& problema);
    void Definicao(std::uint32_t primeira, TTabela& t);
    void Mapa(const unsigned char* mapa, std::size_t tamanho, const char* qual, TTabela& t);
    std::string ValorLongo(const unsigned char* cabecalho, int tamanhoNaLinha);
    bool Pedaco(std::uint32_t onde, std::uint32_t& inicio, std::uint32_t& fim,
                std::string& problema);

    const TBibliotecaMdb& m_b;
    MdbHandle* m_mdb;
    const std::uint32_t m_pagina;
    const std::uint64_t m_paginas;
};

std::string TLeitor::ForaDoArquivo(std::uint32_t pagina) const
{
    return "page " + std::to_string(pagina) + ", past the end (" + std::to_string(m_paginas) +
           " pages)";
}

// A page through the library (which unscrambles an encoded Jet file), or null with the problem.
const unsigned char* TLeitor::Pagina(std::uint32_t pagina, std::string& problema)
{
    if (pagina >= m_paginas) {
        problema = ForaDoArquivo(pagina);
        return nullptr;
    }
    if (m_b.read_alt_pg(m_mdb, pagina) != static_cast<ssize_t>(m_pagina)) {
        problema = "page " + std::to_string(pagina) + " does not read";
        return nullptr;
    }
    return m_mdb->alt_pg_buf;
}

// The definition's pages, each naming the next, and the usage maps' rows that its first names.
void TLeitor::Definicao(std::uint32_t primeira, TTabela& t)
{
    std::string problema;
    const unsigned char* pagina = Pagina(primeira, problema);
    if (!pagina)
        return t.Falha("its definition: " + problema);
    for (const auto deslocamento :
         {m_mdb->fmt->tab_usage_map_offset, m_mdb->fmt->tab_free_map_offset}) {
        const std::uint32_t onde = Le32(pagina + deslocamento) >> 8;
        if (onde >= m_paginas)
            return t.Falha("its usage map: " + ForaDoArquivo(onde));
    }
    // A cycle would go on for ever: no definition has more pages than the file.
    for (std::uint64_t vistas = 1; vistas <= m_paginas; ++vistas) {
        const std::uint32_t seguinte = Le32(pagina + 4);
        if (seguinte == 0)
            return;
        pagina = Pagina(seguinte, problema);
        if (!pagina)
            return t.Falha("its definition: " + problema);
        if (pagina[0] != kPaginaDeTabela)
            return t.Falha("its definition goes on at page " + std::to_string(seguinte) +
                           ", which is not a definition page");
    }
    t.Falha("its definition's pages go round in a circle");
}

// The pages that a usage map marks, or the pages of bitmaps that it lists, lie in the file.
void TLeitor::Mapa(const unsigned char* mapa, std::size_t tamanho, const char* qual, TTabela& t)
{
    if (tamanho == 0)
        return;
    if (mapa[0] == 0 && tamanho >= 5) {
        const std::uint32_t primeira = Le32(mapa + 1);
        for (std::size_t byte = tamanho; byte-- > 5;)
            for (int bit = 7; bit >= 0; --bit)
                if (mapa[byte] & (1u << bit)) {
                    const std::uint64_t ultima = primeira + (byte - 5) * 8 + bit;
                    if (ultima >= m_paginas)
                        t.Falha(std::string(qual) + ": " +
                                ForaDoArquivo(static_cast<std::uint32_t>(ultima)));
                    return;
                }
    } else if (mapa[0] == 1) {
        for (std::size_t i = 1; i + 4 <= tamanho; i += 4) {
            const std::uint32_t pagina = Le32(mapa + i);
            if (pagina != 0 && pagina >= m_paginas)
                return t.Falha(std::string(qual) + ": " + ForaDoArquivo(pagina));
        }
    }
    // Any other kind the library warns about as it reads.
}

// One piece of a long value: the row `onde` of a long-value page, read into alt_pg_buf.
bool TLeitor::Pedaco(std::uint32_t onde, std::uint32_t& inicio, std::uint32_t& fim,
                     std::string& problema)
{
    const std::uint32_t numero = onde >> 8;
    const unsigned linha = onde & 0xFF;
    const unsigned char* pagina = Pagina(numero, problema);
    if (!pagina)
        return false;
    if (pagina[0] != kPaginaDeDados || std::memcmp(pagina + 4, "LVAL", 4) != 0) {
        problema = "page " + std::to_string(numero) + " is not a long-value page";
        return false;
    }
    const unsigned contagem = m_mdb->fmt->row_count_offset;
    const std::uint32_t linhas = Le16(pagina + contagem);
    if (linha < linhas) {
        inicio = Le16(pagina + contagem + 2 + linha * 2) & kDeslocamento;
        fim = linha == 0 ? m_pagina : Le16(pagina + contagem + linha * 2) & kDeslocamento;
        if (inicio >= contagem + 2 + linhas * 2 && inicio <= fim && fim <= m_pagina)
            return true;
    }
    problema = "page " + std::to_string(numero) + " has no row " + std::to_string(linha);
    return false;
}

// Reads a long value to its last piece; empty when it is whole, else what is wrong.
std::string TLeitor::ValorLongo(const unsigned char* cabecalho, int tamanhoNaLinha)
{
    const std::uint32_t marcas = Le32(cabecalho);
    const std::uint64_t tamanho = marcas & kComprimento;
    std::string problema;
    std::uint32_t inicio = 0, fim = 0;
    if (marcas & kEmLinha) {
        if (tamanho != static_cast<std::uint64_t>(tamanhoNaLinha - kCabecalhoLongo))
            return "it counts " + std::to_string(tamanho) + " bytes in its row, which holds " +
                   std::to_string(tamanhoNaLinha - kCabecalhoLongo);
        return {};
    }
    std::uint32_t onde = Le32(cabecalho + 4);
    if (marcas & kUmaPagina) {
        if (!Pedaco(onde, inicio, fim, problema))
            return problema;
        if (fim - inicio != tamanho)
            return "it counts " + std::to_string(tamanho) + " bytes, its page holds " +
                   std::to_string(fim - inicio);
        return {};
    }
    if (marcas & ~kComprimento)
        return "its header is not one of a long value";
    // Each piece but the last adds at least a byte, and the whole is no longer than it counts:
    // the chain cannot go round for ever.
    std::uint64_t lidos = 0;
    do {
        if (!Pedaco(onde, inicio, fim, problema))
            return problema + " (after " + std::to_string(lidos) + " of its " +
                   std::to_string(tamanho) + " bytes)";
        const std::uint32_t naLinha = fim - inicio;
        if (naLinha < 4)
            return "a piece of it is cut short";
        lidos += naLinha - 4;
        if (lidos > tamanho)
            return "it counts " + std::to_string(tamanho) + " bytes, its pages hold more";
        onde = Le32(m_mdb->alt_pg_buf + inicio);
        if (naLinha == 4 && onde != 0)
            return "a piece of it is empty";
    } while (onde != 0);
    if (lidos != tamanho)
        return "it counts " + std::to_string(tamanho) + " bytes, its pages hold " +
               std::to_string(lidos);
    return {};
}

TTabela TLeitor::Le(MdbCatalogEntry* entrada)
{
    TTabela t;
    if (entrada->table_pg >= m_paginas) {
        t.estado = "unreadable";
        t.problema =
            "its definition: " + ForaDoArquivo(static_cast<std::uint32_t>(entrada->table_pg));
        return t;
    }
    MdbTableDef* tabela = m_b.read_table(entrada);
    if (!tabela || !m_b.read_columns(tabela)) {
        t.estado = "unreadable";
        t.problema = tabela ? "its columns do not read" : "its definition does not read";
        if (tabela)
            m_b.free_tabledef(tabela);
        return t;
    }
    t.contadas = tabela->num_rows;
    Definicao(static_cast<std::uint32_t>(entrada->table_pg), t);
    Mapa(tabela->usage_map, tabela->map_sz, "its usage map", t);
    Mapa(tabela->free_usage_map, tabela->freemap_sz, "its free-space map", t);

    // Long values through the library, then followed to their end here.
    std::vector<std::vector<char>> valores(tabela->num_cols);
    std::vector<MdbColumn*> longas;
    for (unsigned i = 0; i < tabela->num_cols; ++i) {
        auto* coluna = static_cast<MdbColumn*>(g_ptr_array_index(tabela->columns, i));
        if (!TipoLongo(coluna->col_type))
            continue;
        valores[i].resize(m_mdb->bind_size);
        m_b.bind_column(tabela, static_cast<int>(i + 1), valores[i].data(), nullptr);
        longas.push_back(coluna);
    }
    m_b.rewind_table(tabela);
    while (m_b.fetch_row(tabela)) {
        ++t.lidas;
        for (MdbColumn* coluna : longas) {
            if (coluna->cur_value_len < kCabecalhoLongo)
                continue; // null, or empty
            const std::string problema =
                ValorLongo(m_mdb->pg_buf + coluna->cur_value_start, coluna->cur_value_len);
            if (!problema.empty())
                t.Falha("row " + std::to_string(t.lidas) + ", column " + coluna->name +
                        ": its long value: " + problema);
        }
    }
    m_b.free_tabledef(tabela);
    if (t.lidas < t.contadas && t.estado == "whole")
        t.estado = "partial";
    return t;
}

bool DoSistema(const TBibliotecaMdb& b, MdbCatalogEntry* entrada)
{
    // Flags, not names, mark the system's own (ACE hides tables named f_<hex>_Data), yet
    // every MSys table carries the flags too.
    return !b.is_user_table(entrada) || std::strncmp(entrada->object_name, "MSys", 4) == 0;
}

void Envia(const TEnviaLinha& envia, const std::string& nome, bool sistema, const TTabela& t)
{
    envia("table\t" + Campo(nome) + "\t" + (sistema ? "system" : "user") + "\t" + t.estado + "\t" +
          std::to_string(t.lidas) + "\t" + std::to_string(t.contadas) + "\t" + Campo(t.problema));
}

} // namespace

void LeBancoComMdb(const TBibliotecaMdb& biblioteca, MdbHandle* mdb, std::uint64_t tamanho,
                   const TEnviaLinha& envia)
{
    if (!mdb) {
        envia("open");
        return;
    }
    if (!biblioteca.read_catalog(mdb, MDB_TABLE)) {
        biblioteca.close(mdb);
        envia("catalog");
        return;
    }
    TLeitor leitor(biblioteca, mdb, tamanho);
    // The catalog itself, MSysObjects, is always the table defined on page 2: it is read as such
    // even when its own rows no longer list it.
    MdbCatalogEntry catalogo{};
    catalogo.mdb = mdb;
    catalogo.object_type = MDB_TABLE;
    catalogo.table_pg = 2;
    std::snprintf(catalogo.object_name, sizeof catalogo.object_name, "%s", "MSysObjects");
    Envia(envia, catalogo.object_name, true, leitor.Le(&catalogo));
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* entrada = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entrada->object_type != MDB_TABLE || entrada->table_pg == catalogo.table_pg)
            continue;
        Envia(envia, entrada->object_name, DoSistema(biblioteca, entrada), leitor.Le(entrada));
    }
    biblioteca.close(mdb);
    envia("end");
}

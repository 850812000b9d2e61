#include "mdb/IndicesMdb.h"

#include <iterator>
#include <unordered_set>
#include <vector>

namespace {

// Page types, in a page's first byte.
constexpr unsigned char kPaginaDeTabela = 0x02;
constexpr unsigned char kPaginaIntermediaria = 0x03;
constexpr unsigned char kPaginaFolha = 0x04;
// The kind of an index that is a foreign key: it may use another index's pages.
constexpr unsigned char kChaveEstrangeira = 0x02;

std::uint32_t Le16(const unsigned char* p)
{
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t Le32(const unsigned char* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

// Where Jet 3 and Jet 4 (and ACE, which keeps Jet 4's) put what is read here. A table's
// definition holds, after its columns and their names, an entry for each tree of index pages,
// then an entry for each index as the user sees it (naming the tree that it uses, since foreign
// keys may share one), then those indexes' names. An index page starts with a header that names
// its neighbours, then a mask with a bit for each byte of its entries, set where one ends.
struct TLeiaute
{
    std::size_t tamanhoDoNome; // bytes that give a name's length
    std::size_t entradaArvore; // bytes of a tree's entry
    std::size_t raiz;          // where in it the tree's first page is
    std::size_t entradaIndice; // bytes of an index's entry
    std::size_t arvore;        // where in it the number of its tree is
    std::size_t tipo;          // where in it its kind is
    std::size_t vizinhas;      // where an index page names its previous, next and tail pages
    std::size_t mascara;       // where its mask starts
    std::size_t entradas;      // where its first entry starts, right after the mask
};

constexpr TLeiaute kJet3{1, 39, 34, 20, 4, 19, 8, 0x16, 0xF8};
constexpr TLeiaute kJet4{2, 52, 38, 28, 8, 23, 12, 0x1B, 0x1E0};

std::string ForaDoArquivo(std::uint32_t pagina, std::uint64_t paginas)
{
    return "page " + std::to_string(pagina) + ", past the end (" + std::to_string(paginas) +
           " pages)";
}

// A table's definition, its pages joined as the library joins them: the first whole, each next
// one after its 8-byte header; joined only as far as it is read.
class TDefinicao
{
public:
    TDefinicao(const TBibliotecaMdb& b, MdbHandle* mdb, std::uint64_t paginas,
               std::uint32_t primeira)
        : m_b(b), m_mdb(mdb), m_paginas(paginas), m_seguinte(primeira)
    {
    }

    // The n bytes at `onde`, valid until the next call; null where the definition ends first.
    const unsigned char* Bytes(std::uint64_t onde, std::uint64_t n)
    {
        const auto tamanho = static_cast<std::size_t>(m_mdb->fmt->pg_size);
        while (onde + n > m_bytes.size()) {
            if (m_seguinte == 0 || m_seguinte >= m_paginas || !m_juntas.insert(m_seguinte).second)
                return nullptr;
            if (m_b.read_alt_pg(m_mdb, m_seguinte) != static_cast<ssize_t>(tamanho))
                return nullptr;
            const unsigned char* pagina = m_mdb->alt_pg_buf;
            if (pagina[0] != kPaginaDeTabela)
                return nullptr;
            m_bytes.insert(m_bytes.end(), pagina + (m_bytes.empty() ? 0 : 8), pagina + tamanho);
            m_seguinte = Le32(pagina + 4);
        }
        return m_bytes.data() + onde;
    }

private:
    const TBibliotecaMdb& m_b;
    MdbHandle* m_mdb;
    const std::uint64_t m_paginas;
    std::uint32_t m_seguinte;
    std::unordered_set<std::uint32_t> m_juntas;
    std::vector<unsigned char> m_bytes;
};

// What an index page names: the pages below it (none for a leaf) and beside it.
struct TPaginaDeIndice
{
    std::vector<std::uint32_t> abaixo;
    std::uint32_t vizinhas[3] = {};
};

class TIndices
{
public:
    TIndices(const TBibliotecaMdb& b, MdbHandle* mdb, std::uint64_t paginas,
             std::uint32_t definicao)
        : m_b(b), m_mdb(mdb), m_leiaute(IS_JET3(mdb) ? kJet3 : kJet4), m_paginas(paginas),
          m_definicao(definicao), m_def(b, mdb, paginas, definicao)
    {
    }

    std::string Verifica();

private:
    std::vector<std::string> Nomes(std::uint64_t onde, std::uint32_t indices,
                                   std::uint32_t arvores);
    std::string Arvore(std::uint32_t raiz);
    std::string Le(std::uint32_t numero, TPaginaDeIndice& pagina);

    const TBibliotecaMdb& m_b;
    MdbHandle* m_mdb;
    const TLeiaute& m_leiaute;
    const std::uint64_t m_paginas;
    const std::uint32_t m_definicao;
    TDefinicao m_def;
};

std::string TIndices::Verifica()
{
    const MdbFormatConstants& f = *m_mdb->fmt;
    const char* const kCurta = "its definition ends before its indexes' entries";
    const unsigned char* cabecalho = m_def.Bytes(0, f.tab_cols_start_offset);
    if (!cabecalho)
        return kCurta;
    const std::uint32_t colunas = Le16(cabecalho + f.tab_num_cols_offset);
    const std::uint32_t indices = Le32(cabecalho + f.tab_num_idxs_offset);
    const std::uint32_t arvores = Le32(cabecalho + f.tab_num_ridxs_offset);
    std::uint64_t onde = f.tab_cols_start_offset +
                         static_cast<std::uint64_t>(arvores) * f.tab_ridx_entry_size +
                         static_cast<std::uint64_t>(colunas) * f.tab_col_entry_size;
    for (std::uint32_t i = 0; i < colunas; ++i) {
        const unsigned char* tamanho = m_def.Bytes(onde, m_leiaute.tamanhoDoNome);
        if (!tamanho)
            return kCurta;
        onde +=
            m_leiaute.tamanhoDoNome + (m_leiaute.tamanhoDoNome == 1 ? tamanho[0] : Le16(tamanho));
    }
    std::vector<std::uint32_t> raizes;
    for (std::uint32_t i = 0; i < arvores; ++i, onde += m_leiaute.entradaArvore) {
        const unsigned char* entrada = m_def.Bytes(onde, m_leiaute.entradaArvore);
        if (!entrada)
            return kCurta;
        raizes.push_back(Le32(entrada + m_leiaute.raiz));
    }
    const std::vector<std::string> nomes = Nomes(onde, indices, arvores);
    for (std::uint32_t i = 0; i < arvores; ++i) {
        const std::string problema = Arvore(raizes[i]);
        if (!problema.empty())
            return "its index " + nomes[i] + ": " + problema;
    }
    return {};
}

// Each tree's name: that of the first index that uses it, a foreign key's only where no other
// index does; its number where the definition names none.
std::vector<std::string> TIndices::Nomes(std::uint64_t onde, std::uint32_t indices,
                                         std::uint32_t arvores)
{
    std::vector<std::string> nomes;
    for (std::uint32_t i = 0; i < arvores; ++i)
        nomes.push_back("#" + std::to_string(i));
    std::vector<std::uint32_t> arvore;
    std::vector<bool> estrangeira;
    for (std::uint32_t i = 0; i < indices; ++i, onde += m_leiaute.entradaIndice) {
        const unsigned char* entrada = m_def.Bytes(onde, m_leiaute.entradaIndice);
        if (!entrada)
            return nomes;
        arvore.push_back(Le32(entrada + m_leiaute.arvore));
        estrangeira.push_back(entrada[m_leiaute.tipo] == kChaveEstrangeira);
    }
    std::vector<bool> nomeada(arvores), propria(arvores);
    for (std::uint32_t i = 0; i < indices; ++i) {
        const unsigned char* tamanho = m_def.Bytes(onde, m_leiaute.tamanhoDoNome);
        if (!tamanho)
            return nomes;
        const std::uint32_t n = m_leiaute.tamanhoDoNome == 1 ? tamanho[0] : Le16(tamanho);
        onde += m_leiaute.tamanhoDoNome;
        const unsigned char* nome = m_def.Bytes(onde, n);
        if (!nome)
            return nomes;
        onde += n;
        const std::uint32_t a = arvore[i];
        if (a >= arvores || propria[a] || (nomeada[a] && estrangeira[i]))
            continue;
        // Each byte of a name gives at most three of UTF-8.
        std::vector<char> texto(3 * static_cast<std::size_t>(n) + 1);
        m_b.unicode2ascii(m_mdb, reinterpret_cast<const char*>(nome), n, texto.data(),
                          texto.size());
        nomes[a] = texto.data();
        nomeada[a] = true;
        propria[a] = !estrangeira[i];
    }
    return nomes;
}

// Reads page `numero` as a page of this table's indexes, into alt_pg_buf; empty when it is one,
// else what is wrong with it.
std::string TIndices::Le(std::uint32_t numero, TPaginaDeIndice& pagina)
{
    const auto tamanho = static_cast<std::size_t>(m_mdb->fmt->pg_size);
    if (numero >= m_paginas)
        return ForaDoArquivo(numero, m_paginas);
    const std::string qual = "page " + std::to_string(numero);
    if (m_b.read_alt_pg(m_mdb, numero) != static_cast<ssize_t>(tamanho))
        return qual + " does not read";
    const unsigned char* p = m_mdb->alt_pg_buf;
    if (p[0] != kPaginaIntermediaria && p[0] != kPaginaFolha)
        return qual + " is not an index page";
    const std::uint32_t dona = Le32(p + 4);
    if (dona != m_definicao)
        return qual + " belongs to another table (defined on page " + std::to_string(dona) + ")";
    for (int i = 0; i < 3; ++i)
        pagina.vizinhas[i] = Le32(p + m_leiaute.vizinhas + 4 * i);
    pagina.abaixo.clear();
    if (p[0] == kPaginaFolha)
        return {};
    // Each entry of an intermediate page ends with the page below it, most significant byte
    // first. The first entry starts right after the mask; bit k of the mask marks an entry that
    // ends k bytes after that.
    std::size_t inicio = m_leiaute.entradas;
    const std::size_t bits = (m_leiaute.entradas - m_leiaute.mascara) * 8;
    for (std::size_t bit = 1; bit < bits; ++bit) {
        if ((p[m_leiaute.mascara + bit / 8] >> (bit % 8) & 1) == 0)
            continue;
        const std::size_t fim = m_leiaute.entradas + bit;
        if (fim > tamanho)
            return qual + ": its entries run past its end";
        if (fim - inicio < 4)
            return qual + ": an entry too short to name a page";
        const unsigned char* abaixo = p + fim - 4;
        pagina.abaixo.push_back(static_cast<std::uint32_t>(abaixo[0]) << 24 | abaixo[1] << 16 |
                                abaixo[2] << 8 | abaixo[3]);
        inicio = fim;
    }
    return {};
}

// One tree: each page reached from above once, then the pages named beside them that the tree
// does not reach (the leaves that new rows filled after its last, which only their neighbours
// name). Every page is read once: a tree that goes round in a circle ends.
std::string TIndices::Arvore(std::uint32_t raiz)
{
    std::unordered_set<std::uint32_t> lidas;
    std::vector<std::uint32_t> abaixo{raiz};
    std::vector<std::uint32_t> aoLado;
    TPaginaDeIndice pagina;
    while (!abaixo.empty()) {
        const std::uint32_t numero = abaixo.back();
        abaixo.pop_back();
        if (!lidas.insert(numero).second)
            return "its tree reaches page " + std::to_string(numero) + " twice";
        std::string problema = Le(numero, pagina);
        if (!problema.empty())
            return problema;
        abaixo.insert(abaixo.end(), pagina.abaixo.begin(), pagina.abaixo.end());
        aoLado.insert(aoLado.end(), std::begin(pagina.vizinhas), std::end(pagina.vizinhas));
    }
    while (!aoLado.empty()) {
        const std::uint32_t numero = aoLado.back();
        aoLado.pop_back();
        if (numero == 0 || !lidas.insert(numero).second)
            continue;
        std::string problema = Le(numero, pagina);
        if (!problema.empty())
            return problema;
        aoLado.insert(aoLado.end(), std::begin(pagina.vizinhas), std::end(pagina.vizinhas));
    }
    return {};
}

} // namespace

std::string VerificaIndices(const TBibliotecaMdb& biblioteca, MdbHandle* mdb, std::uint64_t paginas,
                            std::uint32_t definicao)
{
    return TIndices(biblioteca, mdb, paginas, definicao).Verifica();
}

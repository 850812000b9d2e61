#include "core/SalvaBackUp.h"

#include "core/Inflater.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

// The pieces in which the backup is read and expanded.
constexpr std::size_t kPedaco = 65536;

// zlib's state, ended on every path.
class TInflate
{
public:
    TInflate()
    {
        const int ret = inflateInit(&z);
        if (ret != Z_OK)
            throw ECompressionError(z.msg ? z.msg : zError(ret)); // nothing was allocated
    }
    ~TInflate() { inflateEnd(&z); }
    TInflate(const TInflate&) = delete;
    TInflate& operator=(const TInflate&) = delete;

    z_stream z{};
};

// Expands the stream in the first `ate` bytes of backUp with zlib, the reference inflater,
// handing recebe each piece as soon as inflate has made it. True when the stream ends whole
// within them, false when they run out before it ends: every byte handed out then is exact, for
// inflate gives out nothing that the bytes it has read do not decide. Any other fault raises
// ECompressionError before the piece of the call that met it is handed out (earlier pieces may
// already be wrong).
bool Expande(TStream& backUp, std::uint64_t ate, const TRecebeExpandido& recebe,
             const TProgresso& progresso)
{
    backUp.Seek(0);
    TInflate inflater;
    z_stream& z = inflater.z;
    std::vector<unsigned char> entrada(kPedaco);
    std::vector<unsigned char> saida(kPedaco);
    std::uint64_t lidos = 0;
    for (;;) {
        if (z.avail_in == 0 && lidos < ate) {
            const std::size_t n = backUp.ReadFull(
                entrada.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(kPedaco, ate - lidos)));
            if (n == 0)
                throw EReadError("the file ended early"); // shortened since it was measured
            lidos += n;
            z.next_in = entrada.data();
            z.avail_in = static_cast<uInt>(n);
            if (progresso)
                progresso(lidos, ate);
        }
        z.next_out = saida.data();
        z.avail_out = kPedaco;
        const int ret = inflate(&z, Z_NO_FLUSH);
        if (ret == Z_NEED_DICT)
            throw ECompressionError(TCompressionFault::Header, "needs a preset dictionary");
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
            throw ECompressionError(ZLibFault(ret, z.msg), z.msg ? z.msg : zError(ret));
        const std::size_t feitos = kPedaco - z.avail_out;
        if (feitos > 0 && recebe)
            recebe(saida.data(), feitos);
        if (ret == Z_STREAM_END)
            return true;
        // All read, and room left over: inflate has given all that the input decides.
        if (z.avail_in == 0 && lidos == ate && z.avail_out > 0)
            return false;
    }
}

// Where the backup's bytes end once its trailing zeros are left out.
std::uint64_t FimSemZeros(TStream& backUp)
{
    std::vector<unsigned char> pedaco(kPedaco);
    auto fim = static_cast<std::uint64_t>(backUp.Size());
    while (fim > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPedaco, fim));
        backUp.Seek(static_cast<std::int64_t>(fim - n));
        if (backUp.ReadFull(pedaco.data(), n) != n)
            throw EReadError("the file ended early");
        for (std::size_t i = n; i-- > 0;)
            if (pedaco[i] != 0)
                return fim - n + i + 1;
        fim -= n;
    }
    return 0;
}

// Counts the whole pages of the expanded bytes as they come, and notes the last one that looks
// like a page of the database's format.
class TContaPaginas
{
public:
    explicit TContaPaginas(TCorte& corte) : m_corte(corte), m_pagina(kCabecalhoAccess) {}

    void Recebe(const unsigned char* bytes, std::size_t n)
    {
        m_corte.expandidos += n;
        while (n > 0 && !m_pagina.empty()) {
            const std::size_t parte = std::min(n, m_pagina.size() - m_cheios);
            std::memcpy(m_pagina.data() + m_cheios, bytes, parte);
            m_cheios += parte;
            bytes += parte;
            n -= parte;
            if (m_cheios == m_pagina.size())
                Cheia();
        }
    }

private:
    void Cheia()
    {
        TCorte& c = m_corte;
        if (c.tamanhoPagina == 0) {
            // The header: it says whether pages follow, and of what size. The first page is
            // then read on to its end.
            c.formato = LeFormatoAccess(m_pagina.data(), m_pagina.size());
            c.tamanhoPagina = c.formato.TamanhoPagina();
            c.paginasConferidas = !c.formato.criptografado;
            m_pagina.resize(c.tamanhoPagina);
            m_pagina.shrink_to_fit();
            return;
        }
        m_cheios = 0;
        const bool primeira = c.paginasInteiras == 0;
        ++c.paginasInteiras;
        if (primeira || !c.paginasConferidas || PareceUmaPagina(m_pagina.data(), c.formato.versao))
            c.paginasMantidas = c.paginasInteiras;
    }

    TCorte& m_corte;
    std::vector<unsigned char> m_pagina; // the header first, then each page; empty for no pages
    std::size_t m_cheios = 0;
};

} // namespace

bool PareceUmaPagina(const unsigned char* pagina, int versao)
{
    switch (pagina[0]) {
    case 0x01: // data
    case 0x03: // index, inner
    case 0x04: // index, leaf
    case 0x05: // usage map
    case 0x08:
    case 0x09:
        return pagina[1] == 0x01;
    case 0x02: // table definition
        return pagina[1] == 0x01 && (versao != 0 || std::memcmp(pagina + 2, "VC", 2) == 0);
    default:
        return false;
    }
}

TCorte ExaminaCorte(TStream& backUp, const TProgresso& progresso)
{
    TCorte corte;
    const std::uint64_t ate = FimSemZeros(backUp);
    corte.zerosNoFim = static_cast<std::uint64_t>(backUp.Size()) - ate;
    TContaPaginas paginas(corte);
    corte.inteiro = Expande(
        backUp, ate,
        [&paginas](const unsigned char* bytes, std::size_t n) { paginas.Recebe(bytes, n); },
        progresso);
    if (corte.inteiro)
        corte.paginasMantidas = 0;
    return corte;
}

void SalvaCorte(TStream& backUp, const TCorte& corte, TDestinationStream& destino,
                const TProgresso& progresso)
{
    const std::uint64_t mantidos = corte.BytesMantidos();
    const std::uint64_t ate = static_cast<std::uint64_t>(backUp.Size()) - corte.zerosNoFim;
    std::uint64_t escritos = 0;
    std::uint64_t expandidos = 0;
    const bool inteiro = Expande(
        backUp, ate,
        [&](const unsigned char* bytes, std::size_t n) {
            expandidos += n;
            const auto parte =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, mantidos - escritos));
            if (parte > 0)
                destino.Write(bytes, parte);
            escritos += parte;
        },
        progresso);
    // The same bytes as examined, or another backup by now: nothing of that is written.
    if (inteiro || expandidos != corte.expandidos || escritos != mantidos)
        throw EReadError("the backup changed while it was read");
    destino.Commit();
}

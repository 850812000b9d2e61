#include "mdb/VerificaBanco.h"

#include "core/FormatoAccess.h"
#include "mdb/LeituraMdb.h"
#include "system/ChildProcess.h"
#include "system/FileStream.h"
#include "system/UnnamedFile.h"

#include <cstring>
#include <sstream>

namespace {

// The library reads a sound database at hundreds of MiB a second; these leave it ample room on a
// slow, busy machine, and end an endless loop in a bounded time.
constexpr std::chrono::seconds kTempoMinimo{15};
constexpr std::uint64_t kBytesPorSegundo = 8u << 20;
// Its memory stays within a few MiB whatever the file's size; a loop gone wrong eats GiBs.
constexpr std::uint64_t kMemoria = 512u << 20;
// What the library says when it is sent to a page past the end of the file.
const char* const kAlemDoFim = "is beyond EOF";
// The longest of the library's words that a reason quotes.
constexpr std::size_t kPalavrasMaximo = 120;

// The last line that the library printed, if any: its reason, after any warnings.
std::string UltimaLinha(const std::string& saida)
{
    std::string texto = saida;
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r' || texto.back() == ' '))
        texto.pop_back();
    const auto corte = texto.find_last_of('\n');
    std::string linha = corte == std::string::npos ? texto : texto.substr(corte + 1);
    if (linha.size() > kPalavrasMaximo)
        linha = linha.substr(0, kPalavrasMaximo) + "...";
    return linha;
}

std::string ComPalavras(const std::string& motivo, const std::string& saida)
{
    const std::string palavras = UltimaLinha(saida);
    return palavras.empty() ? motivo : motivo + ": " + palavras;
}

// What the child answered (LeBancoComMdb), in words; fills the counts when all read.
void Interpreta(const std::string& resposta, const std::string& saida, TResultadoBanco& r)
{
    std::istringstream in(resposta);
    std::string tipo;
    in >> tipo;
    if (tipo == "ok" && in >> r.tabelas >> r.linhas)
        return;
    r.estado = TEstadoBanco::Danificado;
    std::string nome;
    if (tipo == "open") {
        r.motivo = ComPalavras("the library cannot open it", saida);
    } else if (tipo == "catalog") {
        r.motivo = ComPalavras("its catalog does not read", saida);
    } else if (tipo == "table") {
        std::getline(in >> std::ws, nome);
        r.motivo = ComPalavras("table " + nome + " does not read", saida);
    } else if (long long lidas = 0, contadas = 0; tipo == "rows" && in >> lidas >> contadas) {
        std::getline(in >> std::ws, nome);
        r.motivo = "table " + nome + ": " + std::to_string(lidas) +
                   " rows read, its definition counts " + std::to_string(contadas);
    } else {
        r.motivo = ComPalavras("the check gave no answer", saida);
    }
}

} // namespace

TLimitesBanco LimitesPara(std::uint64_t tamanhoBanco)
{
    return {kTempoMinimo + std::chrono::seconds(tamanhoBanco / kBytesPorSegundo), kMemoria};
}

bool PodeVerificarBanco()
{
    return true;
}

TResultadoBanco VerificaBanco(const std::string& caminho)
{
    std::uint64_t tamanho;
    {
        TFileStream arquivo(caminho, TFileMode::OpenRead);
        tamanho = static_cast<std::uint64_t>(arquivo.Size());
    }
    return VerificaBanco(caminho, LimitesPara(tamanho));
}

TResultadoBanco VerificaBanco(const std::string& caminho, const TLimitesBanco& limites)
{
    TFormatoAccess formato;
    std::uint64_t tamanho;
    {
        TFileStream arquivo(caminho, TFileMode::OpenRead);
        unsigned char inicio[kCabecalhoAccess];
        std::size_t lidos = 0;
        for (std::size_t n; lidos < sizeof inicio &&
                            (n = arquivo.Read(inicio + lidos, sizeof inicio - lidos)) > 0;)
            lidos += n;
        formato = LeFormatoAccess(inicio, lidos);
        tamanho = static_cast<std::uint64_t>(arquivo.Size());
    }

    TResultadoBanco r;
    r.versao = formato.NomeVersao();
    r.estado = TEstadoBanco::Danificado;
    if (!formato.access) {
        r.motivo = "it does not start like an Access database";
        return r;
    }
    const std::size_t pagina = formato.TamanhoPagina();
    if (pagina == 0) {
        r.motivo = "no engine writes " + r.versao;
        return r;
    }
    if (tamanho % pagina != 0) {
        r.motivo = "its " + std::to_string(tamanho) + " bytes are not a whole number of " +
                   std::to_string(pagina) + "-byte pages";
        return r;
    }

    TChildLimits limitesFilho;
    limitesFilho.time = limites.tempo;
    limitesFilho.memory = limites.memoria;
    // The library reads on past a page it cannot find, with a warning: in a file cut short,
    // whole tables drop out of the catalog and nothing else says so. A sound database never
    // points past its own end.
    std::string alemDoFim;
    const TChildOutcome fim =
        RunInChild([&caminho] { return LeBancoComMdb(caminho); }, limitesFilho,
                   [&alemDoFim](const std::string& linha) {
                       if (alemDoFim.empty() && linha.find(kAlemDoFim) != std::string::npos)
                           alemDoFim = linha;
                   });

    r.estado = TEstadoBanco::Integro;
    switch (fim.end) {
    case TChildOutcome::TEnd::Crashed:
        r.estado = TEstadoBanco::Danificado;
        r.motivo = std::string("the library crashed reading it: ") + strsignal(fim.signal);
        break;
    case TChildOutcome::TEnd::TimedOut:
        r.estado = TEstadoBanco::Danificado;
        r.motivo = "the library did not finish reading it in " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(limites.tempo).count()) +
                   " s";
        break;
    case TChildOutcome::TEnd::Finished:
        if (fim.exitCode != 0) {
            r.estado = TEstadoBanco::Danificado;
            r.motivo = ComPalavras("the check stopped", fim.output);
        } else {
            Interpreta(fim.result, fim.output, r);
        }
        break;
    }
    if (r.estado == TEstadoBanco::Integro && !alemDoFim.empty()) {
        r.estado = TEstadoBanco::Danificado;
        r.motivo = ComPalavras("it refers to pages past its end", alemDoFim);
    }
    // ACE's own encryption is beyond the library: any failure on such a file is that, not damage
    // that can be seen. Jet 4's scrambled pages it reads, so a failure there is damage.
    if (r.estado == TEstadoBanco::Danificado && formato.criptografado && formato.versao >= 2) {
        r.estado = TEstadoBanco::Criptografado;
        r.motivo.clear();
    }
    return r;
}

TCopiaParaVerificar::TCopiaParaVerificar() : m_copia(std::make_unique<TUnnamedFileStream>()) {}

TCopiaParaVerificar::~TCopiaParaVerificar() = default;

void TCopiaParaVerificar::Recebe(const unsigned char* bytes, std::size_t n)
{
    m_copia->Write(bytes, n);
}

TResultadoBanco TCopiaParaVerificar::Verifica()
{
    return VerificaBanco(m_copia->ProcPath());
}

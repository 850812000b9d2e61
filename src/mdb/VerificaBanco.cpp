// The deep check, the same on every system: what the file's start says, the limits, and the copy
// that a backup expands into. Each system reads the database in a child process its own way
// (LeituraNoFilho.h); VeredictoBanco.cpp words what the child found.
#include "mdb/VerificaBanco.h"

#include "core/FormatoAccess.h"
#include "mdb/LeituraNoFilho.h"
#include "mdb/VeredictoBanco.h"
#include "system/Exceptions.h"
#include "system/FileStream.h"
#include "system/UnnamedFile.h"

namespace {

// The library reads a sound database at hundreds of MiB a second of processor time; these leave
// it a hundred times that, and end an endless loop in a bounded time.
constexpr std::chrono::seconds kProcessadorMinimo{15};
constexpr std::uint64_t kBytesPorSegundo = 4u << 20;
// Past this the check is given up: a machine too busy to give the child a tenth of the
// processor, or a child stopped from outside.
constexpr int kRelogioPorProcessador = 10;
// Its memory stays within a few MiB besides the file; a loop gone wrong eats GiBs.
constexpr std::uint64_t kMemoria = 512u << 20;
// Why there is no copy, when the folder took no more.
const char* const kSemEspaco = "no room";
// Writes to the copy are gathered into pieces this large: the expansion hands out small ones.
constexpr std::size_t kPedacoDaCopia = 1 << 20;

// The database in the open file arquivo, of that size, from the table at desde on.
TResultadoBanco VerificaAberto(std::intptr_t arquivo, std::uint64_t tamanho,
                               const TLimitesBanco& limites, std::size_t desde = 0)
{
    unsigned char inicio[kCabecalhoAccess];
    const TFormatoAccess formato =
        LeFormatoAccess(inicio, LeInicio(arquivo, inicio, sizeof inicio));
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
    return Veredicto(formato, LeNoFilho(arquivo, tamanho, limites, desde), limites);
}

} // namespace

TLeituraNoFilho::TFim ComoTerminou(TChildEnd fim)
{
    using TFim = TLeituraNoFilho::TFim;
    switch (fim) {
    case TChildEnd::Finished:
        break;
    case TChildEnd::Crashed:
        return TFim::Caiu;
    case TChildEnd::CpuLimit:
        return TFim::SemProcessador;
    case TChildEnd::WallLimit:
        return TFim::SemTempo;
    case TChildEnd::Signalled:
        return TFim::Interrompida;
    }
    return TFim::Respondeu;
}

TLimitesBanco LimitesPara(std::uint64_t tamanhoBanco)
{
    const std::chrono::seconds processador =
        kProcessadorMinimo + std::chrono::seconds(tamanhoBanco / kBytesPorSegundo);
    return {processador, processador * kRelogioPorProcessador, kMemoria};
}

TResultadoBanco VerificaBanco(const std::string& caminho)
{
    TFileStream arquivo(caminho, TFileMode::OpenRead);
    const auto tamanho = static_cast<std::uint64_t>(arquivo.Size());
    return VerificaAberto(arquivo.Handle(), tamanho, LimitesPara(tamanho));
}

TResultadoBanco VerificaBanco(const std::string& caminho, const TLimitesBanco& limites)
{
    return VerificaBanco(caminho, limites, 0);
}

TResultadoBanco VerificaBanco(const std::string& caminho, const TLimitesBanco& limites,
                              std::size_t desde)
{
    TFileStream arquivo(caminho, TFileMode::OpenRead);
    return VerificaAberto(arquivo.Handle(), static_cast<std::uint64_t>(arquivo.Size()), limites,
                          desde);
}

// The folder is kept as given: on Windows the temporary folder's own name may hold characters
// that the program's text cannot, and only the system's name of it reaches the file.
TCopiaParaVerificar::TCopiaParaVerificar(const std::string& pasta) : m_pasta(pasta) {}

TCopiaParaVerificar::~TCopiaParaVerificar() = default;

void TCopiaParaVerificar::Desiste(const std::string& porque)
{
    m_copia.reset(); // what it held goes back to the folder at once
    m_pendentes.clear();
    m_pendentes.shrink_to_fit();
    m_semCopia = porque;
}

void TCopiaParaVerificar::Descarrega()
{
    if (!m_copia || m_pendentes.empty())
        return;
    try {
        m_copia->Write(m_pendentes.data(), m_pendentes.size());
        m_pendentes.clear();
    } catch (const ENoRoom&) {
        Desiste(kSemEspaco);
    } catch (const EWriteError& e) {
        Desiste("cannot write a copy in " + Pasta() + ": " + e.Detail());
    }
}

void TCopiaParaVerificar::Escreve(const unsigned char* bytes, std::size_t n)
{
    if (!m_semCopia.empty())
        return;
    m_pendentes.insert(m_pendentes.end(), bytes, bytes + n);
    if (!m_decidido && m_pendentes.size() >= kCabecalhoAccess) {
        m_decidido = true;
        m_access = LeFormatoAccess(m_pendentes.data(), m_pendentes.size()).access;
        if (!m_access)
            return Desiste("not an Access database");
        try {
            m_copia = std::make_unique<TUnnamedFileStream>(m_pasta);
        } catch (const EFCreateError& e) {
            return Desiste("cannot make a copy in " + Pasta() + ": " + e.Reason());
        }
    }
    if (m_decidido && m_pendentes.size() >= kPedacoDaCopia)
        Descarrega();
}

void TCopiaParaVerificar::Recebe(const unsigned char* bytes, std::size_t n)
{
    m_recebidos += n;
    Escreve(bytes, n);
}

TStream* TCopiaParaVerificar::Copia()
{
    if (!m_decidido && m_semCopia.empty()) {
        // Shorter than an Access header: nothing to copy.
        m_decidido = true;
        Desiste("not an Access database");
    }
    Descarrega();
    if (!m_copia)
        return nullptr;
    m_copia->Seek(0);
    return m_copia.get();
}

TResultadoBanco TCopiaParaVerificar::Verifica()
{
    TResultadoBanco r;
    r.estado = TEstadoBanco::NaoVerificado;
    try {
        if (Copia())
            return VerificaAberto(m_copia->Handle(), m_recebidos, LimitesPara(m_recebidos));
    } catch (const Exception& e) {
        // The copy that does not read back, a child that cannot be started: the check could not
        // be made, which says nothing of the database.
        r.motivo = e.Detail().empty() ? e.Message() : e.Message() + ": " + e.Detail();
        return r;
    }
    r.motivo = m_semCopia == kSemEspaco
                   ? "no room for a copy of " + std::to_string(m_recebidos) + " bytes in " + Pasta()
                   : m_semCopia;
    return r;
}

std::string TCopiaParaVerificar::Pasta() const
{
    return m_pasta.empty() ? TemporaryFolder() : m_pasta;
}

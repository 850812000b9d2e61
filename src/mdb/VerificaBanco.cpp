// The deep check on POSIX: the database's file, open, is mapped into a child process's memory and
// read there by libmdb (LeituraMdb.cpp), under limits; VeredictoBanco.cpp words what it found.
#include "mdb/VerificaBanco.h"

#include "core/FormatoAccess.h"
#include "mdb/LeituraMdb.h"
#include "mdb/VeredictoBanco.h"
#include "system/ChildProcess.h"
#include "system/Exceptions.h"
#include "system/Paths.h"
#include "system/UnnamedFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The library reads a sound database at hundreds of MiB a second of processor time; these leave
// it a hundred times that, and end an endless loop in a bounded time.
constexpr std::chrono::seconds kProcessadorMinimo{15};
constexpr std::uint64_t kBytesPorSegundo = 4u << 20;
// Past this the check is given up: a machine too busy to give the child a tenth of the
// processor, or a child stopped from outside.
constexpr int kRelogioPorProcessador = 10;
// Its memory stays within a few MiB besides the file, which the child maps; a loop gone wrong
// eats GiBs.
constexpr std::uint64_t kMemoria = 512u << 20;
// Why there is no copy, when the folder took no more.
const char* const kSemEspaco = "no room";
// Writes to the copy are gathered into pieces this large: the expansion hands out small ones.
constexpr std::size_t kPedacoDaCopia = 1 << 20;

// Reads the first bytes of the file: what its header says.
TFormatoAccess Cabecalho(int fd)
{
    unsigned char inicio[kCabecalhoAccess];
    std::size_t lidos = 0;
    while (lidos < sizeof inicio) {
        const ssize_t n =
            pread(fd, inicio + lidos, sizeof inicio - lidos, static_cast<off_t>(lidos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError(SysErrorMessage(errno));
        if (n == 0)
            break;
        lidos += static_cast<std::size_t>(n);
    }
    return LeFormatoAccess(inicio, lidos);
}

// In the child: the file into memory, and the library over it.
void LeNoFilho(int fd, std::uint64_t tamanho, const TSendLine& envia)
{
    void* mapa = mmap(nullptr, tamanho, PROT_READ, MAP_SHARED, fd, 0);
    if (mapa == MAP_FAILED) {
        envia("map\t" + SysErrorMessage(errno));
        return;
    }
    const TBibliotecaMdb& biblioteca = BibliotecaLigada();
    LeBancoComMdb(biblioteca, biblioteca.open_buffer(mapa, tamanho, MDB_NOFLAGS), tamanho, envia);
    munmap(mapa, tamanho);
}

TLeituraNoFilho::TFim ComoTerminou(TChildOutcome::TEnd fim)
{
    using TFim = TLeituraNoFilho::TFim;
    switch (fim) {
    case TChildOutcome::TEnd::Finished:
        break;
    case TChildOutcome::TEnd::Crashed:
        return TFim::Caiu;
    case TChildOutcome::TEnd::CpuLimit:
        return TFim::SemProcessador;
    case TChildOutcome::TEnd::WallLimit:
        return TFim::SemTempo;
    case TChildOutcome::TEnd::Signalled:
        return TFim::Interrompida;
    }
    return TFim::Respondeu;
}

// The database in the open file fd, of that size.
TResultadoBanco VerificaAberto(int fd, std::uint64_t tamanho, const TLimitesBanco& limites)
{
    const TFormatoAccess formato = Cabecalho(fd);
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
    limitesFilho.cpu = limites.processador;
    limitesFilho.wall = limites.relogio;
    limitesFilho.memory = limites.memoria + tamanho; // the file, mapped
    TLeituraNoFilho leitura;
    const TChildOutcome fim = RunInChild(
        [fd, tamanho](const TSendLine& envia) { LeNoFilho(fd, tamanho, envia); }, limitesFilho,
        [&leitura](const std::string& linha) {
            if (linha.empty())
                return;
            if (leitura.primeiroAviso.empty())
                leitura.primeiroAviso = linha;
            leitura.ultimoAviso = linha;
        });
    leitura.fim = ComoTerminou(fim.end);
    leitura.status = fim.exitCode;
    leitura.comoCaiu = fim.signal != 0 ? strsignal(fim.signal) : "";
    leitura.resposta = fim.result;
    return Veredicto(formato, leitura, limites);
}

} // namespace

TLimitesBanco LimitesPara(std::uint64_t tamanhoBanco)
{
    const std::chrono::seconds processador =
        kProcessadorMinimo + std::chrono::seconds(tamanhoBanco / kBytesPorSegundo);
    return {processador, processador * kRelogioPorProcessador, kMemoria};
}

bool PodeVerificarBanco()
{
    return true;
}

TResultadoBanco VerificaBanco(const std::string& caminho)
{
    struct stat st;
    if (stat(caminho.c_str(), &st) != 0)
        throw EFOpenError(caminho, SysErrorMessage(errno));
    return VerificaBanco(caminho, LimitesPara(static_cast<std::uint64_t>(st.st_size)));
}

TResultadoBanco VerificaBanco(const std::string& caminho, const TLimitesBanco& limites)
{
    const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw EFOpenError(caminho, SysErrorMessage(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = errno;
        close(fd);
        throw EFOpenError(caminho, code != 0 ? SysErrorMessage(code) : kNotARegularFile);
    }
    try {
        TResultadoBanco r = VerificaAberto(fd, static_cast<std::uint64_t>(st.st_size), limites);
        close(fd);
        return r;
    } catch (...) {
        close(fd);
        throw;
    }
}

TCopiaParaVerificar::TCopiaParaVerificar(const std::string& pasta)
    : m_pasta(pasta.empty() ? TemporaryFolder() : pasta)
{
}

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
        Desiste("cannot write a copy in " + m_pasta + ": " + e.Detail());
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
            return Desiste("cannot make a copy in " + m_pasta + ": " + e.Reason());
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
            return VerificaAberto(m_copia->Descriptor(), m_recebidos, LimitesPara(m_recebidos));
    } catch (const Exception& e) {
        // The copy that does not read back, a child that cannot be started: the check could not
        // be made, which says nothing of the database.
        r.motivo = e.Detail().empty() ? e.Message() : e.Message() + ": " + e.Detail();
        return r;
    }
    r.motivo = m_semCopia == kSemEspaco
                   ? "no room for a copy of " + std::to_string(m_recebidos) + " bytes in " + m_pasta
                   : m_semCopia;
    return r;
}

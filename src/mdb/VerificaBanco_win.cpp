// The deep check on Windows: libmdb-3.dll, beside tvl.exe, read by a child process (tvl.exe
// started again by itself, FilhoMdb_win.cpp) that inherits a handle of the file to check. The
// verdicts and their words are those of the POSIX check.
#include "core/FormatoAccess.h"
#include "mdb/BibliotecaMdb_win.h"
#include "mdb/FilhoMdb_win.h"
#include "mdb/VerificaBanco.h"
#include "system/ChildProcess_win.h"
#include "system/Exceptions.h"
#include "system/Paths.h"
#include "system/TempFile_win.h"
#include "system/Text_win.h"

#include <cstdio>
#include <sstream>
#include <windows.h>

namespace {

// The library reads a sound database at hundreds of MiB a second; these leave it ample room on a
// slow machine, and end an endless loop in a bounded time.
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

// What the child answered, in words; fills the counts when all read.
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

// An exception's code in words, as a crash report names it.
std::string NomeDaExcecao(std::uint32_t codigo)
{
    const char* nome = nullptr;
    switch (codigo) {
    case EXCEPTION_ACCESS_VIOLATION:
        nome = "access violation";
        break;
    case EXCEPTION_STACK_OVERFLOW:
        nome = "stack overflow";
        break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        nome = "division by zero";
        break;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        nome = "illegal instruction";
        break;
    case EXCEPTION_IN_PAGE_ERROR:
        nome = "in-page error";
        break;
    case STATUS_STACK_BUFFER_OVERRUN:
        nome = "stack buffer overrun";
        break;
    default:
        break;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(codigo));
    return nome ? std::string(nome) + " (" + hex + ")" : std::string("exception ") + hex;
}

std::string EmSegundos(std::chrono::milliseconds tempo)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(tempo).count()) + " s";
}

// The first bytes of the file and its size, read through the handle from its start.
TFormatoAccess LeInicio(HANDLE arquivo, std::uint64_t& tamanho)
{
    LARGE_INTEGER size{};
    LARGE_INTEGER inicio{};
    if (!GetFileSizeEx(arquivo, &size) || !SetFilePointerEx(arquivo, inicio, nullptr, FILE_BEGIN))
        throw EReadError(SysErrorMessage(static_cast<int>(GetLastError())));
    tamanho = static_cast<std::uint64_t>(size.QuadPart);
    unsigned char bytes[kCabecalhoAccess];
    DWORD lidos = 0;
    for (DWORD n = 1; lidos < sizeof bytes && n > 0; lidos += n)
        if (!ReadFile(arquivo, bytes + lidos, sizeof bytes - lidos, &n, nullptr))
            throw EReadError(SysErrorMessage(static_cast<int>(GetLastError())));
    return LeFormatoAccess(bytes, lidos);
}

TResultadoBanco VerificaAberto(HANDLE arquivo, const TLimitesBanco* limitesDados)
{
    std::uint64_t tamanho = 0;
    const TFormatoAccess formato = LeInicio(arquivo, tamanho);
    const TLimitesBanco limites = limitesDados ? *limitesDados : LimitesPara(tamanho);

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

    TProcessLimits limitesFilho;
    limitesFilho.cpu = limites.tempo;
    // Generous: only a child that never gets the processor, or waits for ever, meets it.
    limitesFilho.wall = 4 * limites.tempo + std::chrono::seconds(60);
    limitesFilho.memory = limites.memoria;
    // The library reads on past a page it cannot find, with a warning: in a file cut short,
    // whole tables drop out of the catalog and nothing else says so. A sound database never
    // points past its own end.
    std::string alemDoFim;
    TProcessOutcome fim =
        RunThisProgram(kTarefaLerBanco, reinterpret_cast<std::intptr_t>(arquivo), limitesFilho,
                       [&alemDoFim](const std::string& linha) {
                           if (alemDoFim.empty() && linha.find(kAlemDoFim) != std::string::npos)
                               alemDoFim = linha;
                       });
    // The library's words and names are UTF-8.
    fim.result = ProgramTextFromUtf8(fim.result);
    fim.output = ProgramTextFromUtf8(fim.output);
    alemDoFim = ProgramTextFromUtf8(alemDoFim);

    r.estado = TEstadoBanco::Integro;
    switch (fim.end) {
    case TProcessOutcome::TEnd::Crashed:
        r.estado = TEstadoBanco::Danificado;
        r.motivo = "the library crashed reading it: " + NomeDaExcecao(fim.exitCode);
        break;
    case TProcessOutcome::TEnd::CpuLimit:
        r.estado = TEstadoBanco::Danificado;
        r.motivo = "the library did not finish reading it in " + EmSegundos(limites.tempo);
        break;
    case TProcessOutcome::TEnd::WallLimit:
        // Not the file's doing: the machine gave the child no time to read it.
        throw Exception("cannot look inside the database",
                        "its check did not end in " + EmSegundos(limitesFilho.wall));
    case TProcessOutcome::TEnd::Finished:
        if (fim.exitCode == 1) // this program's own failure (the DLL, the copy), not the file's
            throw Exception("cannot look inside the database", UltimaLinha(fim.output));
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

// Where the DLL is missing, the build is as one that has none.
void ExigeBiblioteca()
{
    if (!PodeVerificarBanco())
        throw Exception("this build cannot look inside a database");
}

TResultadoBanco VerificaArquivo(const std::string& caminho, const TLimitesBanco* limites)
{
    ExigeBiblioteca();
    const HANDLE arquivo = CreateFileA(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo == INVALID_HANDLE_VALUE)
        throw EFOpenError(ExpandFileName(caminho),
                          SysErrorMessage(static_cast<int>(GetLastError())));
    try {
        TResultadoBanco r = VerificaAberto(arquivo, limites);
        CloseHandle(arquivo);
        return r;
    } catch (...) {
        CloseHandle(arquivo);
        throw;
    }
}

} // namespace

// The copy to check: on Windows a file in the temporary folder that goes with its last handle.
class TUnnamedFileStream : public TTempFile
{
};

TLimitesBanco LimitesPara(std::uint64_t tamanhoBanco)
{
    return {kTempoMinimo + std::chrono::seconds(tamanhoBanco / kBytesPorSegundo), kMemoria};
}

bool PodeVerificarBanco()
{
    const std::wstring dll = ArquivoBibliotecaMdb();
    const DWORD atributos = dll.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(dll.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && !(atributos & FILE_ATTRIBUTE_DIRECTORY);
}

TResultadoBanco VerificaBanco(const std::string& caminho, const TLimitesBanco& limites)
{
    return VerificaArquivo(caminho, &limites);
}

TResultadoBanco VerificaBanco(const std::string& caminho)
{
    return VerificaArquivo(caminho, nullptr);
}

TCopiaParaVerificar::TCopiaParaVerificar()
{
    ExigeBiblioteca();
    m_copia = std::make_unique<TUnnamedFileStream>();
}

TCopiaParaVerificar::~TCopiaParaVerificar() = default;

void TCopiaParaVerificar::Recebe(const unsigned char* bytes, std::size_t n)
{
    m_copia->Write(bytes, n);
}

TResultadoBanco TCopiaParaVerificar::Verifica()
{
    return VerificaAberto(reinterpret_cast<HANDLE>(m_copia->Handle()), nullptr);
}

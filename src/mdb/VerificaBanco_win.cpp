// The deep check's child on Windows: tvl.exe started again by itself (FilhoMdb_win.cpp), in a Job
// Object, reads the database with libmdb-3.dll from a handle of the open file that it is given.
#include "mdb/BibliotecaMdb_win.h"
#include "mdb/FilhoMdb_win.h"
#include "mdb/LeituraNoFilho.h"
#include "system/ChildProcess_win.h"
#include "system/Exceptions.h"
#include "system/Paths.h"
#include "system/Text_win.h"

#include <cstdio>
#include <windows.h>

namespace {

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

} // namespace

bool PodeVerificarBanco()
{
    const std::wstring dll = ArquivoBibliotecaMdb();
    const DWORD atributos = dll.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(dll.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && !(atributos & FILE_ATTRIBUTE_DIRECTORY);
}

std::size_t LeInicio(std::intptr_t arquivo, unsigned char* bytes, std::size_t n)
{
    std::size_t lidos = 0;
    while (lidos < n) {
        // At that offset, whatever the handle's own position.
        OVERLAPPED onde{};
        onde.Offset = static_cast<DWORD>(lidos);
        DWORD r = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(arquivo), bytes + lidos,
                      static_cast<DWORD>(n - lidos), &r, &onde)) {
            const DWORD erro = GetLastError();
            if (erro == ERROR_HANDLE_EOF)
                break;
            throw EReadError(SysErrorMessage(static_cast<int>(erro)));
        }
        if (r == 0)
            break;
        lidos += r;
    }
    return lidos;
}

TLeituraNoFilho LeNoFilho(std::intptr_t arquivo, std::uint64_t, const TLimitesBanco& limites,
                          std::size_t desde)
{
    TProcessLimits limitesFilho;
    limitesFilho.cpu = limites.processador;
    limitesFilho.wall = limites.relogio;
    limitesFilho.memory = limites.memoria;
    TLeituraNoFilho leitura;
    const TProcessOutcome fim =
        RunThisProgram(TarefaLerBanco(desde), arquivo, limitesFilho,
                       [&leitura](const std::string& linha) { leitura.Aviso(linha); });
    leitura.fim = ComoTerminou(fim.end);
    leitura.status = static_cast<int>(fim.exitCode);
    leitura.comoCaiu = fim.end == TProcessOutcome::TEnd::Crashed ? NomeDaExcecao(fim.exitCode) : "";
    // The library's names and words are UTF-8.
    leitura.resposta = ProgramTextFromUtf8(fim.result);
    leitura.primeiroAviso = ProgramTextFromUtf8(leitura.primeiroAviso);
    leitura.ultimoAviso = ProgramTextFromUtf8(leitura.ultimoAviso);
    return leitura;
}

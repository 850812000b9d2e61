#include "mdb/FilhoMdb_win.h"

#include "mdb/BibliotecaMdb_win.h"
#include "mdb/LeituraMdb.h"
#include "system/ChildProcess_win.h"
#include "system/Exceptions.h"
#include "system/Paths.h"
#include "system/Text_win.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {
const char* const kLerBanco = "mdb:";
} // namespace

std::string TarefaLerBanco(std::size_t desde)
{
    return kLerBanco + std::to_string(desde);
}

namespace {

std::uint64_t Tamanho(std::intptr_t arquivo)
{
    LARGE_INTEGER tamanho{};
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(arquivo), &tamanho))
        throw Exception("cannot read the copy to check",
                        SysErrorMessage(static_cast<int>(GetLastError())));
    return static_cast<std::uint64_t>(tamanho.QuadPart);
}

// The handle as a C stream, in binary mode: in text mode the library would take a byte 1A for
// the end and CR LF for LF, and no catalog would read.
FILE* AbreParaLer(std::intptr_t arquivo)
{
    const int fd = _open_osfhandle(arquivo, _O_RDONLY | _O_BINARY);
    if (fd < 0)
        throw Exception("cannot read the copy to check", std::strerror(errno));
    FILE* stream = _fdopen(fd, "rb");
    if (!stream) {
        const int erro = errno;
        _close(fd);
        throw Exception("cannot read the copy to check", std::strerror(erro));
    }
    return stream;
}

// The reader over the file that the handle holds, with the DLL's functions. What stops the
// reading before the library has the file is this program's, not the database's: said as such.
void LeBanco(std::intptr_t arquivo, std::size_t desde, const TSendLine& envia)
{
    const TBibliotecaMdb* biblioteca = nullptr;
    std::uint64_t tamanho = 0;
    FILE* stream = nullptr;
    try {
        biblioteca = &CarregaBibliotecaMdb();
        tamanho = Tamanho(arquivo);
        stream = AbreParaLer(arquivo);
    } catch (const Exception& e) {
        const std::string porque =
            e.Detail().empty() ? e.Message() : e.Message() + ": " + e.Detail();
        envia("unchecked\t" + Utf8FromProgramText(porque));
        return;
    }
    LeBancoComMdb(*biblioteca, biblioteca->handle_from_stream(stream, MDB_NOFLAGS), tamanho, envia,
                  desde);
}

} // namespace

int ExecutaFilhoMdb(int argc, char** argv)
{
    return BeChild(argc, argv,
                   [](const std::string& tarefa, std::intptr_t arquivo, const TSendLine& envia) {
                       const std::size_t n = std::strlen(kLerBanco);
                       const std::string desde = tarefa.substr(std::min(n, tarefa.size()));
                       if (tarefa.compare(0, n, kLerBanco) != 0 || desde.empty() ||
                           desde.find_first_not_of("0123456789") != std::string::npos)
                           throw Exception("no such task: " + tarefa);
                       LeBanco(arquivo, std::stoull(desde), envia);
                   });
}

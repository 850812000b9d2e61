// The deep check's child on POSIX: the database's file, open, is mapped into the memory of a
// process forked from this one, and read there by libmdb (LeituraMdb.cpp), under limits.
#include "mdb/LeituraMdb.h"
#include "mdb/LeituraNoFilho.h"
#include "system/ChildProcess.h"
#include "system/Exceptions.h"
#include "system/Paths.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// In the child: the file into memory, and the library over it, from the table at desde on.
void LeMapeado(int fd, std::uint64_t tamanho, std::size_t desde, const TSendLine& envia)
{
    void* mapa = mmap(nullptr, tamanho, PROT_READ, MAP_SHARED, fd, 0);
    if (mapa == MAP_FAILED) {
        envia("unchecked\tthe copy could not be put in memory for the library: " +
              SysErrorMessage(errno));
        return;
    }
    const TBibliotecaMdb& biblioteca = BibliotecaLigada();
    LeBancoComMdb(biblioteca, biblioteca.open_buffer(mapa, tamanho, MDB_NOFLAGS), tamanho, envia,
                  desde);
    munmap(mapa, tamanho);
}

} // namespace

bool PodeVerificarBanco()
{
    return true;
}

std::size_t LeInicio(std::intptr_t arquivo, unsigned char* bytes, std::size_t n)
{
    const int fd = static_cast<int>(arquivo);
    std::size_t lidos = 0;
    while (lidos < n) {
        const ssize_t r = pread(fd, bytes + lidos, n - lidos, static_cast<off_t>(lidos));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw EReadError(SysErrorMessage(errno));
        if (r == 0)
            break;
        lidos += static_cast<std::size_t>(r);
    }
    return lidos;
}

TLeituraNoFilho LeNoFilho(std::intptr_t arquivo, std::uint64_t tamanho,
                          const TLimitesBanco& limites, std::size_t desde)
{
    const int fd = static_cast<int>(arquivo);
    TChildLimits limitesFilho;
    limitesFilho.cpu = limites.processador;
    limitesFilho.wall = limites.relogio;
    limitesFilho.memory = limites.memoria + tamanho; // the file, mapped
    TLeituraNoFilho leitura;
    const TChildOutcome fim = RunInChild(
        [fd, tamanho, desde](const TSendLine& envia) { LeMapeado(fd, tamanho, desde, envia); },
        limitesFilho, [&leitura](const std::string& linha) { leitura.Aviso(linha); });
    leitura.fim = ComoTerminou(fim.end);
    leitura.status = fim.exitCode;
    leitura.comoCaiu = fim.signal != 0 ? strsignal(fim.signal) : "";
    leitura.resposta = fim.result;
    return leitura;
}

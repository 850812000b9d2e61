// The deep check of an Access database: beyond the backup's checksum, whether the database itself
// reads, table by table and row by row, with mdbtools' libmdb. The library runs in a child
// process, so that its crash or endless loop on a damaged file is reported, never suffered.
// Nothing here names a type of the library or of GLib.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TUnnamedFileStream;

enum class TEstadoBanco
{
    Integro,       // every table and every row read, as many rows as each table counts
    Danificado,    // something did not read: motivo says what
    Criptografado, // encrypted in a way the library cannot read: nothing could be checked
};

struct TResultadoBanco
{
    TEstadoBanco estado = TEstadoBanco::Integro;
    std::string versao; // "Jet 4", "ACE 14"...
    int tabelas = 0;    // user tables, the system's own left out
    long long linhas = 0;
    // Danificado: what went wrong, in words, with the library's own last words where it had any.
    std::string motivo;
};

struct TLimitesBanco
{
    std::chrono::milliseconds tempo;
    std::uint64_t memoria; // address space the library may take
};

// Limits that a sound database of that size is far within: reading it takes milliseconds per
// MiB, and the library's memory does not grow with the file.
TLimitesBanco LimitesPara(std::uint64_t tamanhoBanco);

// Whether this build can look inside a database (the Windows build has no libmdb).
bool PodeVerificarBanco();

// Checks the database in the file at caminho, which may be a name such as "/proc/self/fd/N"
// (TUnnamedFileStream::ProcPath()): its start and version, a whole number of its version's
// pages, then in a child process: it opens, its catalog reads, and each user table's rows read
// to the end, as many as the table's definition counts. Raises EFOpenError or EReadError when
// the file itself cannot be read, and Exception when this build cannot look inside or no child
// process can be started.
TResultadoBanco VerificaBanco(const std::string& caminho, const TLimitesBanco& limites);
TResultadoBanco VerificaBanco(const std::string& caminho);

// A database as a backup expands, kept in a file without a name until it is checked: nothing of
// it is ever left on disk, however the program ends.
class TCopiaParaVerificar
{
public:
    // In the temporary folder ($TMPDIR). Raises EFCreateError naming it, and Exception where
    // this build cannot look inside a database.
    TCopiaParaVerificar();
    ~TCopiaParaVerificar();
    TCopiaParaVerificar(const TCopiaParaVerificar&) = delete;
    TCopiaParaVerificar& operator=(const TCopiaParaVerificar&) = delete;

    // Raises EWriteError when the folder takes no more.
    void Recebe(const unsigned char* bytes, std::size_t n);
    // VerificaBanco on all that was received.
    TResultadoBanco Verifica();

private:
    std::unique_ptr<TUnnamedFileStream> m_copia;
};

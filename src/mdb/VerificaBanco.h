// The deep check of an Access database: beyond the backup's checksum, whether the database itself
// reads, table by table, row by row and value by value, with mdbtools' libmdb. The library runs
// in a child process, so that its crash or endless loop on a damaged file is reported, never
// suffered. Nothing here names a type of the library or of GLib.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TUnnamedFileStream;

enum class TEstadoBanco
{
    // Every table (the system's own too) read to its last row and every value to its last page,
    // each page it names inside the file, no warning from the library. A table may hold more rows
    // than its definition counts (a count not kept up to date): nota says so.
    Integro,
    Danificado,    // something is wrong with the file: motivo says what
    Criptografado, // encrypted in a way the library cannot read: nothing inside was checked
                   // The check could not be made (no room for the copy, memory refused, ended from
                   // outside, no end in a generous time): motivo says why. Nothing is known about
                   // the database inside.
    NaoVerificado,
};

// One table as the check read it.
struct TTabelaLida
{
    enum class TLeitura
    {
        Inteira,  // every row and every value read
        Parcial,  // fewer rows than it counts, or a value or a page that did not read
        Ilegivel, // its definition or its columns do not read
    };
    std::string nome;
    bool doSistema = false; // the catalog and the other tables of the system's own
    TLeitura leitura = TLeitura::Inteira;
    long long lidas = 0;    // rows read
    long long contadas = 0; // the row count that its definition keeps
    std::string problema;   // the first thing that did not read, in words; empty when none
};

struct TResultadoBanco
{
    TEstadoBanco estado = TEstadoBanco::Integro;
    std::string versao; // "Jet 4", "ACE 14"...
    int tabelas = 0;    // user tables, the system's own left out
    long long linhas = 0;
    // Danificado, NaoVerificado: what went wrong or why nothing could be checked, in words, with
    // the library's own words where it had any.
    std::string motivo;
    // Integro: "table T counts 3 rows, 4 read" when a user table holds more rows than it counts.
    std::string nota;
    // The tables in the catalog's order, as far as the check got.
    std::vector<TTabelaLida> lidas;
};

struct TLimitesBanco
{
    std::chrono::seconds processador;  // processor time that the library may use
    std::chrono::milliseconds relogio; // wall-clock time after which the check is given up
    std::uint64_t memoria;             // address space the library may take
};

// Limits that a sound database of that size is far within: reading it takes milliseconds of
// processor time per MiB, and the library's memory does not grow with the file.
TLimitesBanco LimitesPara(std::uint64_t tamanhoBanco);

// Whether this build can look inside a database (the Windows build has no libmdb).
bool PodeVerificarBanco();

// Checks the database in the file at caminho: its start and version, a whole number of its
// version's pages, then in a child process that reads it all (TEstadoBanco::Integro). Raises
// EFOpenError or EReadError when the file itself cannot be read, and Exception when this build
// cannot look inside or no child process can be started.
TResultadoBanco VerificaBanco(const std::string& caminho, const TLimitesBanco& limites);
TResultadoBanco VerificaBanco(const std::string& caminho);

// A database as a backup expands, kept in a file without a name until it is checked: nothing of
// it is ever left on disk, however the program ends. Only an Access database is copied: the
// first bytes decide, and anything else is let through without a copy.
class TCopiaParaVerificar
{
public:
    // In folder (empty: the temporary folder, $TMPDIR); nothing is made before the first bytes
    // show an Access database. Raises Exception where this build cannot look inside a database.
    explicit TCopiaParaVerificar(const std::string& pasta = {});
    ~TCopiaParaVerificar();
    TCopiaParaVerificar(const TCopiaParaVerificar&) = delete;
    TCopiaParaVerificar& operator=(const TCopiaParaVerificar&) = delete;

    // Raises nothing: a copy that cannot be made or written (no room in the folder) is given up,
    // and Verifica() says so, while the backup expands on.
    void Recebe(const unsigned char* bytes, std::size_t n);
    // VerificaBanco on all that was received: NaoVerificado where no whole copy could be made.
    TResultadoBanco Verifica();
    // The whole database as received, at its first byte, for a restore of the very bytes that
    // were checked; null where there is no whole copy (not an Access database, no room).
    TStream* Copia();

private:
    void Escreve(const unsigned char* bytes, std::size_t n);
    void Descarrega();
    void Desiste(const std::string& porque);

    std::string m_pasta;
    std::vector<unsigned char> m_pendentes; // received, not yet written
    std::unique_ptr<TUnnamedFileStream> m_copia;
    std::uint64_t m_recebidos = 0;
    bool m_decidido = false; // the first bytes have shown whether it is an Access database
    bool m_access = false;
    std::string m_semCopia; // why there is no copy, once given up
};

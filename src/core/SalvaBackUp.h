// What a backup cut short still holds. A zlib stream that merely ends early expands, up to where
// it ends, into exactly the database's first bytes: those whole pages are a database that reads
// as far as they go. Any other fault is noticed only after wrong bytes have come out, so nothing
// of such a backup is kept.
#pragma once

#include "core/CopiaBackUp.h"
#include "core/FormatoAccess.h"

#include <cstddef>
#include <cstdint>

class TStream;
class TDestinationStream;

struct TCorte
{
    bool inteiro = false;              // the stream ends whole: there is nothing to salvage
    std::uint64_t zerosNoFim = 0;      // zero bytes at the end of the backup, left out
    std::uint64_t expandidos = 0;      // bytes that the stream gave before it ended
    TFormatoAccess formato;            // what the first of them say
    std::size_t tamanhoPagina = 0;     // its pages' size; 0 when it is no Access database we know
    std::uint64_t paginasInteiras = 0; // whole pages among the bytes expanded
    // Of those, the pages up to the last one that looks like a page of its format; what follows
    // it is left out. Encoded pages (Jet's scrambling, ACE's encryption) cannot be looked at, and
    // are all kept.
    std::uint64_t paginasMantidas = 0;
    bool paginasConferidas = false; // the last pages were looked at (they are not encoded)

    std::uint64_t BytesMantidos() const { return paginasMantidas * tamanhoPagina; }
};

// Expands the backup from its start, its trailing zero bytes left out, and says what a salvage
// keeps, keeping nothing. A copy that died after its file had been extended ends in zeros, which
// would expand without a fault into bytes that are no database. Raises ECompressionError for a
// stream that has any other fault than ending early, and what the backup's reads raise; the
// backup must be a file that can seek.
TCorte ExaminaCorte(TStream& backUp, const TProgresso& progresso = {});

// Expands the backup again, as ExaminaCorte examined it, into destino: its first
// corte.BytesMantidos() bytes, every one of them made before the stream ran out; then commits
// destino. Raises EReadError when the backup no longer expands as it did, and what ExaminaCorte
// and destino raise.
void SalvaCorte(TStream& backUp, const TCorte& corte, TDestinationStream& destino,
                const TProgresso& progresso = {});

// Whether a page of a database of that version, other than its first, looks like one: a type
// that engines write (data, table definition, index, usage map, and two more that they leave
// undocumented) and a 1 after it, as every page has; a Jet 3 table definition goes on with "VC".
bool PareceUmaPagina(const unsigned char* pagina, int versao);

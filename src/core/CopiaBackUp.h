// The copy between a database file and its backup file (*.Tvl).
//
// A backup file is exactly one zlib stream (RFC 1950) of the database file, made at level 9
// with a 32 KiB window, memory level 8 and the default strategy: it starts 78 DA and ends with
// the Adler-32 of the database's bytes. Nothing comes before or after it. Restoring accepts any
// zlib stream without a preset dictionary, whatever its level.
#pragma once

#include "core/FormatoAccess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class TStream;

// What an expansion gave.
struct TResultadoExpansao
{
    std::uint64_t tamanhoBanco = 0; // bytes of the database
    std::int64_t bytesAposFim = 0;  // bytes of the backup after the end of its stream, ignored
    TFormatoAccess formato;         // what the database's first bytes say
};

// Told, as the copy goes, how many of the source's bytes it has gone through and how many there
// are. It may throw EAbort to stop the copy, which then ends like any other failure.
using TProgresso = std::function<void(std::uint64_t lidos, std::uint64_t total)>;

// The two directions of the copy. In both, the database file (uncompressed) comes first and the
// backup file second.
//
// The destination is replaced only when the whole copy has succeeded; until then it is written
// under a temporary name in its folder. On any failure the temporary file is removed and a file
// that already had the destination's name stays as it was. Every file is closed on every path.
//
// Raises:
//   EFOpenError    the source cannot be opened (missing, held by another process); nothing is
//                  created
//   EFCreateError  the destination's folder takes no new file, or another process holds the
//                  destination; nothing is written
//   EReadError     the source could not be read, or the database file gave fewer bytes than its
//                  size ("Stream read error")
//   EWriteError    the destination could not take the bytes ("Stream write error")
//   ECompressionError  restoring: the backup is not a whole, valid zlib stream ("Error")
//   whatever Progresso throws

// Expands the backup file ArqBackUp into the database file ArqBanco. Progresso hears how many
// bytes of the backup have been consumed, of its size.
void RestauraBackUp(const std::string& ArqBanco, const std::string& ArqBackUp,
                    const TProgresso& Progresso = {});
// RestauraBackUp that also returns what came out, for a caller that warns about bytes after the
// stream or a database that is not one.
TResultadoExpansao RestauraBackUpVerificando(const std::string& ArqBanco,
                                             const std::string& ArqBackUp,
                                             const TProgresso& Progresso = {});

// Compresses the database file ArqBanco into the backup file ArqBackUp. Progresso hears how many
// bytes of the database have been read, of its size.
void FazBackUp(const std::string& ArqBanco, const std::string& ArqBackUp,
               const TProgresso& Progresso = {});

// Receives expanded bytes, in order, a piece at a time.
using TRecebeExpandido = std::function<void(const unsigned char* bytes, std::size_t n)>;

// The expansion loop that the restore and the verifier share: expands the zlib stream that
// backUp holds, handing every expanded byte to recebe (when given) in pieces of at most 1,024
// bytes. Each time the decompressor has consumed more of backUp, progresso hears how much, of
// backUp's size. Returns what came out, and how many bytes of backUp follow the end of the stream
// (a restore ignores them). Raises ECompressionError for a stream that is not whole and valid, and
// what backUp's reads, recebe and progresso raise.
TResultadoExpansao ExpandeBackUp(TStream& backUp, const TRecebeExpandido& recebe,
                                 const TProgresso& progresso);

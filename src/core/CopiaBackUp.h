// The copy between a database file and its backup file (*.Tvl).
//
// A backup file is exactly one zlib stream (RFC 1950) of the database file, made at level 9
// with a 32 KiB window, memory level 8 and the default strategy: it starts 78 DA and ends with
// the Adler-32 of the database's bytes. Nothing comes before or after it. Restoring accepts any
// zlib stream without a preset dictionary, whatever its level.
#pragma once

#include "core/FormatoAccess.h"
#include "system/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// What an expansion gave.
struct TResultadoExpansao
{
    std::uint64_t tamanhoBanco = 0; // bytes of the database
    std::int64_t bytesAposFim = 0;  // bytes of the backup after the end of its stream, ignored
    TFormatoAccess formato;         // what the database's first bytes say
};

// Told, as the copy goes, how many of the source's bytes it has gone through and how many there
// are: 0 when that is not known before the end (a pipe). It may throw EAbort to stop the copy,
// which then ends like any other failure.
using TProgresso = std::function<void(std::uint64_t lidos, std::uint64_t total)>;

// The two directions of the copy. In both, the database file (uncompressed) comes first and the
// backup file second. A restore returns what came out, whose size is what it wrote; a backup
// returns how many bytes it wrote.
//
// The source is opened before the destination is made, so a source that cannot be opened leaves
// the file system as it was. The destination gets its name only when the whole copy has
// succeeded; until then it has none in its folder (TAtomicFileStream). On any failure a file
// that already had the destination's name stays as it was. Every file is closed on every path.
// SeExistir says whether a file that has the destination's name is replaced (as the window
// does) or makes the copy fail.
//
// Raises:
//   EFOpenError    the source cannot be opened (missing, held by another process, not a regular
//                  file); nothing is created
//   EFCreateError  the destination's folder takes no new file, another process holds the
//                  destination, something other than a regular file has its name, or it is the
//                  source itself; nothing is written
//   EFileExists    SeExistir is Fail and the destination's name is taken, at the start or by the
//                  time the copy is done
//   EReadError     the source could not be read, or the database file gave fewer bytes than its
//                  size at the start ("Stream read error")
//   EWriteError    the destination could not take the bytes ("Stream write error")
//   ECompressionError  restoring: the backup is not a whole, valid zlib stream ("Error")
//   whatever Progresso throws

// Expands the backup file ArqBackUp into the database file ArqBanco. Progresso hears how many
// bytes of the backup have been consumed, of its size. What came out tells a caller that warns
// about bytes after the stream or a database that is not one.
TResultadoExpansao RestauraBackUp(const std::string& ArqBanco, const std::string& ArqBackUp,
                                  const TProgresso& Progresso = {},
                                  TIfExists SeExistir = TIfExists::Replace);

// Compresses the database file ArqBanco into the backup file ArqBackUp. Progresso hears how many
// bytes of the database have been read, of its size.
std::uint64_t FazBackUp(const std::string& ArqBanco, const std::string& ArqBackUp,
                        const TProgresso& Progresso = {}, TIfExists SeExistir = TIfExists::Replace);

// The same over ends that the caller has opened, for sources and destinations of any kind:
// standard input and output, pipes, FIFOs, devices. A source is read to its end; a database
// that is a regular file must give at least the size it had at the start. The destination is
// committed once the copy is whole.
TResultadoExpansao RestauraBackUp(TDestinationStream& Banco, TStream& BackUp,
                                  const TProgresso& Progresso = {});
std::uint64_t FazBackUp(TFileStream& Banco, TDestinationStream& BackUp,
                        const TProgresso& Progresso = {});

// Receives expanded bytes, in order, a piece at a time.
using TRecebeExpandido = std::function<void(const unsigned char* bytes, std::size_t n)>;

// The expansion loop that the restore and the verifier share: expands the zlib stream that
// BackUp holds, handing every expanded byte to Recebe (when given) in pieces of at most 1,024
// bytes. Each time the decompressor has consumed more of BackUp, Progresso hears how much, of
// BackUp's size. Returns what came out, and how many bytes of BackUp follow the end of the stream
// (a restore ignores them; a pipe is read to its end to count them all). Raises ECompressionError
// for a stream that is not whole and valid, and what BackUp's reads, Recebe and Progresso raise.
TResultadoExpansao ExpandeBackUp(TStream& BackUp, const TRecebeExpandido& Recebe,
                                 const TProgresso& Progresso);

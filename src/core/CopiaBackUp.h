// The copy between a database file and its backup file (*.Tvl).
//
// A backup file is exactly one zlib stream (RFC 1950) of the database file, made at level 9
// with a 32 KiB window, memory level 8 and the default strategy: it starts 78 DA and ends with
// the Adler-32 of the database's bytes. Nothing comes before or after it. Restoring accepts any
// zlib stream without a preset dictionary, whatever its level.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Told, after each piece of the source has been read, how many of the source's bytes have been
// read so far and how many there are. It may throw EAbort to stop the copy, which then ends like
// any other failure.
using TProgresso = std::function<void(std::uint64_t lidos, std::uint64_t total)>;

// Tipo 1 compresses the database file ArqBanco into the backup file ArqBackUp; any other value
// expands ArqBackUp into ArqBanco. The first path is always the uncompressed side.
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
//   EReadError     the database file gave fewer bytes than its size ("Stream read error")
//   EWriteError    the destination could not take the bytes ("Stream write error")
//   ECompressionError  the backup is not a whole, valid zlib stream ("Error")
//   whatever progresso throws
void EfetuaBackUp(std::uint8_t Tipo, const std::string& ArqBanco, const std::string& ArqBackUp,
                  const TProgresso& progresso = {});

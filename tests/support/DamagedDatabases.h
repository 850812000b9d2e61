// The sample Access databases as the deep check's tests read them, and damaged copies of them made
// here, byte by byte: the same copies on every system, so that every system's verdicts can be
// held to the same words.
#pragma once

#include "support/TestFiles.h"

#include <cstddef>
#include <string>

// The sample database of that file name, read from deepCheckSamples(); raises std::runtime_error
// when there is none.
Bytes sample(const std::string& name);

Bytes withByte(Bytes b, std::size_t at, unsigned char value);
Bytes withBytes(Bytes b, std::size_t at, const Bytes& value);
Bytes cutTo(Bytes b, std::size_t size);
// The whole 4096-byte pages of the first `share` of the file.
Bytes cutToShare(const Bytes& b, double share);
Bytes withPageFilled(Bytes b, std::size_t page, std::size_t pageSize, unsigned char value);

// Long values (memo, OLE) live on data pages marked "LVAL": every one of them zeroed (Jet 4).
Bytes withLongValuePagesZeroed(Bytes b);
// Every row of a Jet 4 catalog with an impossible number of columns, which the library refuses,
// with a warning each.
Bytes withEveryCatalogRowRefused(Bytes b);
// jet3-access97-small.mdb with the row count that Table1's definition keeps (2) set to rows.
Bytes withTable1Counting(Bytes jet3Small, unsigned char rows);
// An object's properties (ACE, Jet 4) with a record of length 0, which the library's parser reads
// for ever, allocating as it goes.
Bytes withPropertyRecordOfLengthZero(Bytes b);
// A Jet 4 or ACE file whose catalog names a row of garbage as its page usage map: on Linux the
// library dies of SIGSEGV in it.
Bytes makesTheLibraryCrash(Bytes jet4);

// An encrypted ACE header describes its encryption from byte 0x299 to 0x62A; 0x29B holds the
// major version of that description.
constexpr std::size_t kAceEncryption = 0x299;
constexpr std::size_t kAceEncryptionEnd = 0x62A;

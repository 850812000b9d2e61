// What the first bytes of an Access database (Jet or ACE) say about it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How many bytes of the start LeFormatoAccess looks at; the first 0x42 are enough to tell an
// Access database and its version, the rest describe ACE's encryption.
constexpr std::size_t kCabecalhoAccess = 0x2A3;

struct TFormatoAccess
{
    bool access = false; // "Standard Jet DB" or "Standard ACE DB" at bytes 4 to 18
    // Byte 0x14, the engine that wrote it: 0 Jet 3, 1 Jet 4, 2 ACE 12, 3 ACE 14, 4 ACE 15,
    // 5 ACE 16, 6 ACE 17; -1 when not an Access database.
    int versao = -1;
    // The header says that the pages are encoded: with the key that it keeps (Jet's scrambling,
    // which libmdb undoes), or with a password, by the cipher that an ACE header describes.
    bool criptografado = false;
    // The latter: ACE's own encryption, which nothing can read without the password.
    bool criptografiaAce = false;

    // "Jet 4", "ACE 14"...; "version N" for a value no engine writes; empty when not Access.
    std::string NomeVersao() const;
    // The size of its pages: 2,048 bytes for Jet 3, 4,096 for the rest; 0 for an unknown version.
    std::size_t TamanhoPagina() const;
};

// What the first `tamanho` bytes (at most kCabecalhoAccess are looked at) say.
TFormatoAccess LeFormatoAccess(const unsigned char* inicio, std::size_t tamanho);

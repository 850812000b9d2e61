// What the first bytes of an Access database (Jet or ACE) say about it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How many bytes of the start LeFormatoAccess reads.
constexpr std::size_t kCabecalhoAccess = 0x42;

struct TFormatoAccess
{
    bool access = false; // "Standard Jet DB" or "Standard ACE DB" at bytes 4 to 18
    // Byte 0x14, the engine that wrote it: 0 Jet 3, 1 Jet 4, 2 ACE 12, 3 ACE 14, 4 ACE 15,
    // 5 ACE 16, 6 ACE 17; -1 when not an Access database.
    int versao = -1;
    // The header holds an encryption key: the pages are scrambled (Jet 4) or encrypted (ACE).
    bool criptografado = false;

    // "Jet 4", "ACE 14"...; "version N" for a value no engine writes; empty when not Access.
    std::string NomeVersao() const;
    // The size of its pages: 2,048 bytes for Jet 3, 4,096 for the rest; 0 for an unknown version.
    std::size_t TamanhoPagina() const;
};

TFormatoAccess LeFormatoAccess(const unsigned char* inicio, std::size_t tamanho);

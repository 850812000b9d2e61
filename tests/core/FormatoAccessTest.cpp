// What the first bytes of a file say about it as an Access database, from headers made by hand.
#include "core/FormatoAccess.h"

#include "support/TestFiles.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

const unsigned char kNoKey[] = {0xFB, 0x8A, 0xBC, 0x4E};
const unsigned char kSomeKey[] = {0x12, 0x34, 0x56, 0x78};

// The start of a database: its signature at byte 4, its version at 0x14 and its key at 0x3E,
// zeros elsewhere, `size` bytes in all.
Bytes header(const char* signature, unsigned char version, const unsigned char* key,
             std::size_t size = 0x42)
{
    Bytes bytes(size, 0);
    std::copy_n(signature, 15, bytes.begin() + 4);
    bytes[0x14] = version;
    std::copy_n(key, 4, bytes.begin() + 0x3E);
    return bytes;
}

// An ACE header whose encryption is described, as a database with a password has it: the
// description's length, then its version (major, minor).
Bytes withAceEncryption(Bytes bytes, unsigned major, unsigned minor)
{
    bytes.resize(kCabecalhoAccess, 0);
    const unsigned char description[] = {
        0x40, 0, static_cast<unsigned char>(major), 0, static_cast<unsigned char>(minor), 0};
    std::copy_n(description, sizeof description, bytes.begin() + 0x299);
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

TEST(LeFormatoAccess, TellsTheEngineAndTheEncryptionFromTheFirstBytes)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool access;
        int versao;
        const char* nomeVersao;
        std::size_t pagina;
        bool criptografado;
        bool criptografiaAce;
    };
    const Bytes ace14 = header("Standard ACE DB", 3, kNoKey);
    const Case cases[] = {
        {"Jet 3", header("Standard Jet DB", 0, kNoKey), true, 0, "Jet 3", 2048, false, false},
        {"Jet 4", header("Standard Jet DB", 1, kNoKey), true, 1, "Jet 4", 4096, false, false},
        {"ACE 12", header("Standard ACE DB", 2, kNoKey), true, 2, "ACE 12", 4096, false, false},
        {"ACE 14", ace14, true, 3, "ACE 14", 4096, false, false},
        {"ACE 17", header("Standard ACE DB", 6, kNoKey), true, 6, "ACE 17", 4096, false, false},
        {"a version no engine writes", header("Standard ACE DB", 9, kNoKey), true, 9, "version 9",
         0, false, false},
        {"Jet 4 with a key", header("Standard Jet DB", 1, kSomeKey), true, 1, "Jet 4", 4096, true,
         false},
        {"ACE 14 with a password", withAceEncryption(ace14, 4, 4), true, 3, "ACE 14", 4096, true,
         true},
        {"ACE 14 with RC4", withAceEncryption(ace14, 2, 2), true, 3, "ACE 14", 4096, true, true},
        {"ACE 14 with a description of no known version", withAceEncryption(ace14, 5, 4), true, 3,
         "ACE 14", 4096, false, false},
        // Jet has no such description: whatever stands there is data.
        {"Jet 4 with bytes where ACE describes its encryption",
         withAceEncryption(header("Standard Jet DB", 1, kNoKey), 4, 4), true, 1, "Jet 4", 4096,
         false, false},
        {"too short to hold the key", cut(header("Standard Jet DB", 1, kNoKey), 0x41), false, -1,
         "", 0, false, false},
        {"another signature", header("Standard XYZ DB", 1, kNoKey), false, -1, "", 0, false, false},
        {"the signature in lower case", header("standard jet db", 1, kNoKey), false, -1, "", 0,
         false, false},
        {"nothing", {}, false, -1, "", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TFormatoAccess f = LeFormatoAccess(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(f.access, c.access);
        EXPECT_EQ(f.versao, c.versao);
        EXPECT_EQ(f.NomeVersao(), c.nomeVersao);
        EXPECT_EQ(f.TamanhoPagina(), c.pagina);
        EXPECT_EQ(f.criptografado, c.criptografado);
        EXPECT_EQ(f.criptografiaAce, c.criptografiaAce);
    }
}

} // namespace

// Small helpers for tests that work with real files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Names of the entries in a folder, sorted.
std::vector<std::string> listFolder(const std::string& folder);

// A fresh folder under the system's temporary folder, removed with everything in it at the end
// of the test. Its path ends with the system's separator.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // A path inside the folder; a '/' in name becomes the system's separator.
    std::string operator/(const std::string& name) const;
    // Names of the entries in the folder, sorted.
    std::vector<std::string> list() const { return listFolder(m_path); }

private:
    std::string m_path;
};

Bytes readFile(const std::string& path);
// The file's bytes as they are, in a string.
std::string readText(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
bool exists(const std::string& path);

// Bytes that compress somewhat like a database: runs of records with repeated fields and noise.
Bytes databaseLike(std::size_t size, std::uint32_t seed = 1);
// The bytes with the start of an Access database, not encrypted, written over their first 66, of
// a version (byte 0x14): 0 Jet 3, 1 Jet 4, 2 and up ACE.
Bytes accessLike(Bytes data, unsigned char version = 1);
// databaseLike's bytes so.
Bytes accessLike(std::size_t size, unsigned char version = 1, std::uint32_t seed = 1);
// Incompressible bytes.
Bytes randomBytes(std::size_t size, std::uint32_t seed = 1);
// A zlib stream of data made by zlib itself with the given level (and other defaults).
Bytes zlibCompress(const Bytes& data, int level);
// A zlib stream of data (level 9) made with the preset dictionary "Zorvana", which its header
// asks for.
Bytes withDictionary(const Bytes& data);
Bytes zlibUncompress(const Bytes& stream);

// Holds a file the way another program would, creating it if need be: on POSIX its own
// descriptor with an exclusive lock, on Windows another process with the file open unshared.
class OtherProgramHolding
{
public:
    explicit OtherProgramHolding(const std::string& path);
    ~OtherProgramHolding();
    OtherProgramHolding(const OtherProgramHolding&) = delete;
    OtherProgramHolding& operator=(const OtherProgramHolding&) = delete;

private:
    std::intptr_t m_handle;  // a descriptor, or the holding process
    std::intptr_t m_release; // Windows: the pipe whose closing lets the process go
};

#ifdef _WIN32
// The folder of the running test program, ending with a backslash: the build puts copies of the
// programs that the tests run (tvl.exe, tvl_holdfile.exe) there.
std::string programFolder();
#endif

// The words the file streams give for a fault, as the system words it here.
enum class Fault
{
    FileNotFound,
    PathNotFound, // a folder of the path is missing
    IsAFolder,    // a folder where a file was expected
    HeldByAnother,
    FileExists, // the name of a new file is taken
};
std::string systemText(Fault fault);

// The sample Access databases (.mdb, .accdb) in the folder that the build names in
// TVL_SAMPLE_DATABASES, sorted; none when it names none.
std::vector<std::string> sampleDatabases();
// Why sampleDatabases() found none, for a test that cannot run without them to say.
std::string noSampleDatabasesNote();
// The sample databases are not part of the repository: a test that needs them starts with this,
// and without them says so and checks nothing.
#define NEEDS_SAMPLES()                                                                            \
    do {                                                                                           \
        if (sampleDatabases().empty()) {                                                           \
            GTEST_SKIP() << noSampleDatabasesNote();                                               \
        }                                                                                          \
    } while (false)

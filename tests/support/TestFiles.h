// Small helpers for tests that work with real files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A fresh folder under the system's temporary folder, removed with everything in it at the end
// of the test. Its path ends with a separator.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> list() const;

private:
    std::string m_path;
};

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
bool exists(const std::string& path);

// Bytes that compress somewhat like a database: runs of records with repeated fields and noise.
Bytes databaseLike(std::size_t size, std::uint32_t seed = 1);
// Incompressible bytes.
Bytes randomBytes(std::size_t size, std::uint32_t seed = 1);
// A zlib stream of data made by zlib itself with the given level (and other defaults).
Bytes zlibCompress(const Bytes& data, int level);
Bytes zlibUncompress(const Bytes& stream);

// Holds a file the way another program would: its own descriptor with an exclusive lock.
class OtherProgramHolding
{
public:
    explicit OtherProgramHolding(const std::string& path);
    ~OtherProgramHolding();

private:
    int m_fd;
};

// The sample Access databases beside the checkout, or none.
std::vector<std::string> sampleDatabases();

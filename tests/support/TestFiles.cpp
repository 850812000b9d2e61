/*
 * Gives tests their files and bytes: folder and file access, generated data, zlib streams and a
 * search for sample databases. The sized accessLike stamps a header on databaseLike's output, and
 * both databaseLike and randomBytes draw from a generator seeded by the caller. Reading, writing,
 * zlibCompress and zlibUncompress throw std::runtime_error on failure, whereas sampleDatabases
 * returns an empty list, which noSampleDatabasesNote then explains.
 */
#include "support/TestFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <zlib.h>

namespace fs = std::filesystem;

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken rights away from the folder, and without write and search permission
    // its entries could not be removed. Errors go to ignored, as a destructor must not throw.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

std::string TempDir::operator/(const std::string& name) const
{
    std::string path = m_path + name;
    // Only the part after m_path is changed. m_path ends with the system's separator, so its last
    // character is the replacement; on POSIX that swaps '/' for itself.
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(m_path.size()), path.end(), '/',
                 m_path.back());
    return path;
}

std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string readText(const std::string& path)
{
    const Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path)
{
    return fs::exists(path);
}

Bytes databaseLike(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out;
    out.reserve(size);
    const char* names[] = {"Cafe expresso", "Pao de queijo", "Agua mineral", "Refrigerante lata"};
    while (out.size() < size) {
        // Indexing the literal picks a single char, zero two times in three. Adding a char keeps a
        // zero byte in the record, where adding a C string would stop at it.
        const std::string record = std::string("ITEM") + names[random() % 4] + "|" +
                                   std::to_string(random() % 100000) + "|" +
                                   std::to_string(random() % 50) + "\x00\x00\x01"[random() % 3];
        out.insert(out.end(), record.begin(), record.end());
        out.push_back(static_cast<unsigned char>(random()));
    }
    // The loop ends at or past size, so the last record is cut to fit.
    out.resize(size);
    return out;
}

Bytes accessLike(Bytes data, unsigned char version)
{
    // Needs at least 66 bytes of data: the last write below covers 0x3E to 0x41, and copy_n checks
    // no bounds.
    std::copy_n(version < 2 ? "Standard Jet DB" : "Standard ACE DB", 15, data.begin() + 4);
    data.at(0x14) = version;
    const unsigned char noKey[] = {0xFB, 0x8A, 0xBC, 0x4E}; // the key's mask over a zero key
    std::copy_n(noKey, 4, data.begin() + 0x3E);
    return data;
}

Bytes accessLike(std::size_t size, unsigned char version, std::uint32_t seed)
{
    return accessLike(databaseLike(size, seed), version);
}

Bytes randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<unsigned char>(random());
    return out;
}

Bytes zlibCompress(const Bytes& data, int level)
{
    // Starts as the worst-case length to allocate; compress2 replaces it with the length really
    // written.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

Bytes withDictionary(const Bytes& data)
{
    z_stream z{};
    deflateInit(&z, 9);
    const unsigned char dictionary[] = "Zorvana";
    // Has to come after deflateInit and before the first deflate. The length leaves out the
    // literal's closing zero, giving 7 bytes.
    deflateSetDictionary(&z, dictionary, sizeof dictionary - 1);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes zlibUncompress(const Bytes& stream)
{
    z_stream z{};
    inflateInit(&z);
    Bytes out;
    unsigned char buffer[65536];
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int ret;
    // Each pass appends what inflate put in the buffer: 100000 bytes of output arrive as 65536 and
    // then 34464. A truncated stream ends the loop with Z_BUF_ERROR and one from withDictionary
    // with Z_NEED_DICT, so both throw below.
    do {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        ret = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (ret == Z_OK);
    inflateEnd(&z);
    if (ret != Z_STREAM_END)
        throw std::runtime_error("not a whole zlib stream");
    return out;
}

std::vector<std::string> sampleDatabases()
{
    std::vector<std::string> paths;
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(TVL_SAMPLE_DATABASES, error)) {
        const auto ext = entry.path().extension();
        if (ext == ".mdb" || ext == ".accdb")
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string noSampleDatabasesNote()
{
    const std::string folder = TVL_SAMPLE_DATABASES;
    // Meant for use after sampleDatabases came back empty: the last return is reached by
    // elimination, without looking in the folder again.
    if (folder.empty())
        return "no sample databases: the build names no folder of them (configure with "
               "-DTVL_SAMPLE_DATABASES=FOLDER)";
    if (!fs::is_directory(folder))
        return "no sample databases: TVL_SAMPLE_DATABASES names " + folder +
               ", which is not a folder here";
    return "no sample databases: no .mdb or .accdb file in " + folder + " (TVL_SAMPLE_DATABASES)";
}

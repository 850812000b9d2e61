#include "support/DamagedDatabases.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
           static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

} // namespace

Bytes sample(const std::string& name)
{
    return readFile(deepCheckSample(name));
}

Bytes withByte(Bytes b, std::size_t at, unsigned char value)
{
    b.at(at) = value;
    return b;
}

Bytes withBytes(Bytes b, std::size_t at, const Bytes& value)
{
    std::copy(value.begin(), value.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

Bytes cutTo(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

Bytes cutToShare(const Bytes& b, double share)
{
    return cutTo(b, static_cast<std::size_t>(b.size() * share) / 4096 * 4096);
}

Bytes withPageFilled(Bytes b, std::size_t page, std::size_t pageSize, unsigned char value)
{
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(page * pageSize), pageSize, value);
    return b;
}

// Such pages are data pages (type 1) whose bytes 4 to 7 say "LVAL" where other data pages name
// the table that they belong to.
Bytes withLongValuePagesZeroed(Bytes b)
{
    for (std::size_t at = 0; at + 4096 <= b.size(); at += 4096)
        if (b[at] == 0x01 && std::memcmp(&b[at + 4], "LVAL", 4) == 0)
            std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), 4096, 0);
    return b;
}

// In a Jet 4 file, the catalog's rows are on the data pages of the table defined on page 2; each
// row starts with its number of columns.
Bytes withEveryCatalogRowRefused(Bytes b)
{
    for (std::size_t at = 0; at + 4096 <= b.size(); at += 4096) {
        if (b[at] != 0x01 || le32(b, at + 4) != 2)
            continue;
        const std::size_t rows = b[at + 12] | b[at + 13] << 8;
        for (std::size_t i = 0; i < rows; ++i) {
            const std::size_t offset = b[at + 14 + 2 * i] | b[at + 15 + 2 * i] << 8;
            if ((offset & 0xC000) == 0)
                b[at + (offset & 0x1FFF)] = b[at + (offset & 0x1FFF) + 1] = 0xFF;
        }
    }
    return b;
}

// A Jet 3 table's definition keeps its row count at byte 12 of its page: Table1 is defined on
// page 29.
Bytes withTable1Counting(Bytes jet3Small, unsigned char rows)
{
    constexpr std::size_t kCount = 29 * 2048 + 12;
    if (jet3Small.at(29 * 2048) != 0x02 || le32(jet3Small, kCount) != 2)
        throw std::runtime_error("Table1 is not where it was");
    return withByte(std::move(jet3Small), kCount, rows);
}

// Object properties are kept as a block that starts "MR2\0" and goes on in records that each
// start with their length: the second record of the first block gets length 0.
Bytes withPropertyRecordOfLengthZero(Bytes b)
{
    const char mr2[] = "MR2";
    const auto block = std::search(b.begin(), b.end(), mr2, mr2 + 4);
    if (block == b.end())
        throw std::runtime_error("no MR2 block");
    const std::size_t first = static_cast<std::size_t>(block - b.begin()) + 4;
    const std::size_t second = first + (b[first] | b[first + 1] << 8 | b[first + 2] << 16);
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(second), 4, 0);
    return b;
}

// Page 2 holds the definition of the catalog table, and its byte 0x37 the row of the catalog's
// page usage map.
Bytes makesTheLibraryCrash(Bytes jet4)
{
    return withByte(std::move(jet4), 2 * 4096 + 0x37, 0xFF);
}

// Sizes as tvl prints them: the exact count always, and below 1,024 bytes nothing else.
#include "cli/Report.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

TEST(HumanSize, ScalesToTheLargestUnitThatKeepsOneOrMore)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1.0 KiB, 1024 bytes"},
        {1536, "1.5 KiB, 1536 bytes"},
        {1587, "1.5 KiB, 1587 bytes"}, // 1.5498 KiB
        {1588, "1.6 KiB, 1588 bytes"}, // 1.5508 KiB
        {300000, "293.0 KiB, 300000 bytes"},
        {1048524, "1023.9 KiB, 1048524 bytes"},
        {1048525, "1.0 MiB, 1048525 bytes"}, // 1023.95 KiB would print as 1024.0 KiB
        {1048576, "1.0 MiB, 1048576 bytes"},
        {5000000000, "4.7 GiB, 5000000000 bytes"},
        {1099511627776, "1.0 TiB, 1099511627776 bytes"},
        {1125899906842624, "1024.0 TiB, 1125899906842624 bytes"}, // no larger unit
        {18446744073709551615u, "16777216.0 TiB, 18446744073709551615 bytes"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(HumanSize(bytes), text) << bytes;
}

} // namespace

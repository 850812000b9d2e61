/*
 * Runs DataDoNome over a table of file names and checks whether it accepts each one and, for those
 * accepted, the local time it reads from the digits.
 */
#include "core/ListaBackUps.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(DataDoNome, OnlyTheNamesThePointOfSaleProgramGivesHoldADate)
{
    struct Case
    {
        const char* name;
        bool dated;
        TLocalTime date;
    };
    // An accepted name is yyyymmdd, a spaced hyphen, hhmmss and the extension in any case:
    // "20140217 - 221959.Tvl" gives 17 February 2014, 22:19:59.
    const Case cases[] = {
        {"20140217 - 221959.Tvl", true, {2014, 2, 17, 22, 19, 59}},
        {"20140217 - 221959.TVL", true, {2014, 2, 17, 22, 19, 59}},
        {"19991231 - 000000.tvl", true, {1999, 12, 31, 0, 0, 0}},
        {"20240229 - 120000.Tvl", true, {2024, 2, 29, 12, 0, 0}},
        {"20000229 - 120000.Tvl", true, {2000, 2, 29, 12, 0, 0}},
        {"20140431 - 235959.Tvl", false, {}}, // April has 30 days
        {"20260231 - 120000.Tvl", false, {}},
        {"20250229 - 120000.Tvl", false, {}}, // not a leap year
        {"19000229 - 120000.Tvl", false, {}}, // nor is a century, unless a fourth one
        {"20141317 - 221959.Tvl", false, {}}, // month 13
        {"20140200 - 221959.Tvl", false, {}}, // day 0
        {"20140217 - 241959.Tvl", false, {}}, // hour 24
        {"20140217 - 226059.Tvl", false, {}}, // minute 60
        {"20140217 - 221960.Tvl", false, {}}, // second 60
        {"20140217-221959.Tvl", false, {}},
        {"20140217 - 221959 (2).Tvl", false, {}},
        {"2014021x - 221959.Tvl", false, {}},
        {"20140217 - 221959.mdb", false, {}},
        {"copia.Tvl", false, {}},
    };
    for (const Case& c : cases) {
        // Declared afresh for each row, so a date read from an earlier name cannot pass for this
        // one's.
        TLocalTime date;
        EXPECT_EQ(DataDoNome(c.name, date), c.dated) << c.name;
        // After a refusal the contents of date are left unchecked, so callers must go by the
        // returned bool.
        if (c.dated) {
            EXPECT_EQ(date, c.date) << c.name;
        }
    }
}

} // namespace

#include "core/NomeRestaurado.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* backup;
    const char* restored;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.backup;
}

class NomeRestauradoCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(NomeRestauradoCases, Derives)
{
    EXPECT_EQ(NomeRestaurado(GetParam().backup), GetParam().restored);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NomeRestauradoCases,
    ::testing::Values(Case{"/sistema/BKP Tavrel/20140217 - 221959.Tvl",
                           "/sistema/BKP Tavrel/Zorvana 20140217 - 221959.mdb"},
                      Case{"/x/abc.Tvl", "/x/Zorvana abc.mdb"},
                      Case{"/x/x.zip", "/x/Zorvana x.mdb"}, // any extension of three letters
                      Case{"/x/backup2014",
                           "/x/Zorvana backup.mdb"}, // no extension: four characters all the same
                      Case{"/x/abcd", "/x/Zorvana .mdb"},   // four characters: an empty stem
                      Case{"/x/abc", "/x/Zorvana abc.mdb"}, // three or fewer stay whole
                      Case{"/x/a", "/x/Zorvana a.mdb"},
                      Case{"abc.Tvl", "Zorvana abc.mdb"}, // no folder
                      Case{"/x/Cópia ação.Tvl", "/x/Zorvana Cópia ação.mdb"},
                      Case{"/x/ãçõ", "/x/Zorvana ãçõ.mdb"}, // three characters, six bytes
                      Case{"/x/dadosçãoé",
                           "/x/Zorvana dados.mdb"}, // whole characters dropped, not bytes
                      Case{"/x/a.b/c.Tvl", "/x/a.b/Zorvana c.mdb"}));

} // namespace

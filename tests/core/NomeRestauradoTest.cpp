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

#ifdef _WIN32
// Windows paths: a folder part ends at a backslash or a drive's colon, and text is in the ANSI
// code page (Windows-1252 here: one byte per character).
INSTANTIATE_TEST_SUITE_P(
    Names, NomeRestauradoCases,
    ::testing::Values(Case{"C:\\Sistema\\BKP Tavrel\\20140217 - 221959.Tvl",
                           "C:\\Sistema\\BKP Tavrel\\Zorvana 20140217 - 221959.mdb"},
                      Case{"C:\\x\\abc.Tvl", "C:\\x\\Zorvana abc.mdb"},
                      Case{"C:\\x\\x.zip", "C:\\x\\Zorvana x.mdb"},
                      Case{"C:\\x\\backup2014", "C:\\x\\Zorvana backup.mdb"},
                      Case{"C:\\x\\abcd", "C:\\x\\Zorvana .mdb"},
                      Case{"C:\\x\\abc", "C:\\x\\Zorvana abc.mdb"},
                      Case{"C:\\x\\a", "C:\\x\\Zorvana a.mdb"}, Case{"abc.Tvl", "Zorvana abc.mdb"},
                      Case{"C:abc.Tvl", "C:Zorvana abc.mdb"}, // relative to the drive's folder
                      Case{"\\\\servidor\\dados\\a.Tvl", "\\\\servidor\\dados\\Zorvana a.mdb"},
                      Case{"C:\\x\\C\xF3pia a\xE7\xE3o.Tvl",
                           "C:\\x\\Zorvana C\xF3pia a\xE7\xE3o.mdb"},
                      Case{"C:\\x\\dados\xE7\xE3o\xE9", "C:\\x\\Zorvana dados.mdb"},
                      Case{"C:\\a.b\\c.Tvl", "C:\\a.b\\Zorvana c.mdb"}));
#else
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
#endif

// The command line's rule: only a final ".Tvl", in any case, is dropped; any other name stays
// whole. The folder part is the window's.
class NomeRestauradoLinhaDeComandoCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(NomeRestauradoLinhaDeComandoCases, Derives)
{
#ifdef _WIN32
    const std::string pasta = "C:\\x\\";
#else
    const std::string pasta = "/x/";
#endif
    EXPECT_EQ(NomeRestauradoLinhaDeComando(pasta + GetParam().backup), pasta + GetParam().restored);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NomeRestauradoLinhaDeComandoCases,
    ::testing::Values(Case{"20140217 - 221959.Tvl", "Zorvana 20140217 - 221959.mdb"},
                      Case{"20240101", "Zorvana 20240101.mdb"}, // no extension: whole
                      Case{"abc.tvl", "Zorvana abc.mdb"},       // any case
                      Case{"abc.TVL", "Zorvana abc.mdb"}, Case{"abc.tVl", "Zorvana abc.mdb"},
                      Case{"x.zip", "Zorvana x.zip.mdb"}, // another extension stays
                      Case{"abc", "Zorvana abc.mdb"}, Case{"Tvl", "Zorvana Tvl.mdb"},
                      Case{"abcTvl", "Zorvana abcTvl.mdb"}, // no dot: no extension
                      Case{".Tvl", "Zorvana .mdb"}, Case{"a.Tvl.Tvl", "Zorvana a.Tvl.mdb"},
                      Case{"a.Tvlx", "Zorvana a.Tvlx.mdb"}));

} // namespace

// The deep check where only POSIX can show it: against mdbtools' own tools, and on a full disk.
#include "mdb/VerificaBanco.h"
#include "support/DamagedDatabases.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// What mdbtools' own mdb-tables lists: the user tables, one a line.
int mdbTablesCount(const std::string& path)
{
    FILE* p = popen(("mdb-tables -1 '" + path + "' 2>/dev/null").c_str(), "r");
    if (!p)
        return -1;
    int lines = 0;
    for (int c; (c = std::fgetc(p)) != EOF;)
        lines += c == '\n';
    return pclose(p) == 0 ? lines : -1;
}

// Any sample, those of VerificaBanco.EverySampleReadsWhole and those added later.
TEST(VerificaBanco, EverySampleThatReadsHasTheTablesMdbToolsLists)
{
    NEEDS_SAMPLES();
    for (const std::string& path : sampleDatabases()) {
        const TResultadoBanco r = VerificaBanco(path);
        if (r.estado == TEstadoBanco::Integro) {
            EXPECT_EQ(r.tabelas, mdbTablesCount(path))
                << path << " (mdb-tables comes with mdbtools: scripts/install-deps.sh)";
        }
    }
}

TEST(TCopiaParaVerificar, WithoutRoomTheCheckIsNotMadeAndSaysHowMuchWasNeeded)
{
    NEEDS_SAMPLES();
    TempDir dir;
    SmallDisk disk(dir / "disk", "64k");
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs could be mounted (" << disk.why() << "): this needs root";
    const Bytes data = sample("jet4-epiinfo-ecoli.mdb");
    TCopiaParaVerificar copy(dir / "disk");
    for (std::size_t at = 0; at < data.size(); at += 1024)
        copy.Recebe(data.data() + at, std::min<std::size_t>(1024, data.size() - at));
    const TResultadoBanco r = copy.Verifica();
    EXPECT_EQ(r.estado, TEstadoBanco::NaoVerificado);
    EXPECT_EQ(r.motivo,
              "no room for a copy of " + std::to_string(data.size()) + " bytes in " + dir / "disk");
    EXPECT_EQ(copy.Copia(), nullptr);
}

} // namespace

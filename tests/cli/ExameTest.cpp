// What restore --latest and restore --deep write is what they examined, whatever the backup's
// name holds by the time they write it.
#include "cli/Exame.h"

#include "support/TestFiles.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Takes the first path that ends in name. The path must be longer than name, or the subtraction in
// compare would wrap around.
Bytes sample(const std::string& name)
{
    for (const std::string& path : sampleDatabases())
        if (path.size() > name.size() &&
            path.compare(path.size() - name.size(), name.size(), name) == 0)
            return readFile(path);
    throw std::runtime_error("no sample database " + name);
}

TEST(RestauraExame, WritesTheBytesExaminedThoughTheNameWasGivenToAnotherBackupMeanwhile)
{
    NEEDS_SAMPLES();
    const Bytes examined = sample("jet3-access97-small.mdb");
    // A different database, so a restore that opened the backup by its name again would give other
    // bytes and fail the comparison below.
    const Bytes other = sample("jet4-epiinfo-ecoli.mdb");
    for (const bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "from the checked copy" : "from the backup read again");
        TempDir dir;
        writeFile(dir / "20240601 - 080000.Tvl", zlibCompress(examined, 9));
        writeFile(dir / "other.Tvl", zlibCompress(other, 9));
        TExame exame = Examina(dir / "20240601 - 080000.Tvl", deep, {});
        ASSERT_TRUE(exame.Bom());
        EXPECT_EQ(exame.Conferido(), deep);
        // The other backup takes the examined one's name between the examination and the restore,
        // the moment this test is about.
        ASSERT_EQ(std::rename((dir / "other.Tvl").c_str(), (dir / "20240601 - 080000.Tvl").c_str()),
                  0);

        TAtomicFileStream restored(dir / "restored.mdb", TIfExists::Fail, exame.origem.get());
        const TResultadoExpansao r = RestauraExame(exame, restored, {});
        // Size and content must both be those of the backup examined, in either mode.
        EXPECT_EQ(r.tamanhoBanco, examined.size());
        EXPECT_EQ(readFile(dir / "restored.mdb"), examined);
    }
}

} // namespace

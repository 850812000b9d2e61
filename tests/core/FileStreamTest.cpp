#include "system/FileStream.h"

#include "support/TestFiles.h"
#include "system/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(TFileStream, ReadsAndKnowsItsSize)
{
    TempDir dir;
    writeFile(dir / "a", {1, 2, 3, 4, 5});
    TFileStream file(dir / "a", TFileMode::OpenRead);
    EXPECT_EQ(file.Size(), 5);
    unsigned char buffer[3];
    file.ReadBuffer(buffer, 3);
    EXPECT_EQ(file.Position(), 3);
    EXPECT_THROW(file.ReadBuffer(buffer, 3), EReadError); // only two are left
    file.Seek(1);
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{2, 3, 4}));
    EXPECT_EQ(file.Position(), 4);
}

TEST(TFileStream, HoldsItsFileAgainstOtherPrograms)
{
    TempDir dir;
    writeFile(dir / "a", {1});
    {
        TFileStream file(dir / "a", TFileMode::OpenRead);
        EXPECT_THROW(OtherProgramHolding other(dir / "a"), std::runtime_error);
    }
    OtherProgramHolding other(dir / "a"); // closing the stream let it go
}

TEST(TFileStream, AFolderIsNotAFile)
{
    TempDir dir;
    try {
        TFileStream file(dir.path(), TFileMode::OpenRead);
        FAIL() << "a folder was opened";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + dir.path() + "\". " + systemText(Fault::IsAFolder));
    }
}

TEST(TAtomicFileStream, ReplacesOnlyOnCommit)
{
    TempDir dir;
    writeFile(dir / "db", {'o', 'l', 'd'});
    {
        TAtomicFileStream out(dir / "db");
        out.Write("new", 3);
#ifdef _WIN32
        EXPECT_THROW(readFile(dir / "db"), std::runtime_error); // held unshared while we work
#else
        EXPECT_EQ(readFile(dir / "db"), (Bytes{'o', 'l', 'd'})); // the lock is only advisory
#endif
        EXPECT_EQ(dir.list().size(), 2u); // the temporary file beside it
    }
    EXPECT_EQ(readFile(dir / "db"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"db"});
    {
        TAtomicFileStream out(dir / "db");
        out.Write("new", 3);
        out.Commit();
    }
    EXPECT_EQ(readFile(dir / "db"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"db"});
}

TEST(TAtomicFileStream, AFolderInTheWayCannotBeReplaced)
{
    TempDir dir;
    try {
        TAtomicFileStream out(dir.path());
        FAIL() << "a folder was taken for a file";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + dir.path() + "\". " + systemText(Fault::IsAFolder));
    }
    EXPECT_TRUE(dir.list().empty());
}

} // namespace

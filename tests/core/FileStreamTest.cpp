#include "system/FileStream.h"

#include "support/TestFiles.h"
#include "system/Exceptions.h"
#include "system/Paths.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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

// A failure names the file by the name that the program was given, which is what a user typed;
// the message shows the full path.
TEST(TFileStream, ErrorsNameTheFileAsItWasGiven)
{
    try {
        TFileStream missing("no such backup.Tvl", TFileMode::OpenRead);
        ADD_FAILURE() << "opened a file that does not exist";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.FileName(), "no such backup.Tvl");
        EXPECT_NE(e.Message().find(ExpandFileName("no such backup.Tvl")), std::string::npos);
    }
#ifndef _WIN32
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const std::unique_ptr<TFileStream> out = TFileStream::OfDescriptor(full, "out.mdb");
    close(full);
    try {
        out->Write("x", 1);
        ADD_FAILURE() << "wrote to a full device";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.FileName(), "out.mdb");
    }
#endif
}

// Readers share a file (two verifications of one backup at once), and keep out a program that
// holds it alone, as a writer does; such a program keeps readers out in turn.
TEST(TFileStream, ReadersShareTheirFileAndKeepOtherProgramsOut)
{
    TempDir dir;
    writeFile(dir / "a", {1});
    {
        TFileStream file(dir / "a", TFileMode::OpenRead);
        TFileStream another(dir / "a", TFileMode::OpenRead);
        unsigned char byte = 0;
        EXPECT_EQ(another.Read(&byte, 1), 1u);
        EXPECT_EQ(file.Read(&byte, 1), 1u);
        EXPECT_THROW(OtherProgramHolding other(dir / "a"), std::runtime_error);
    }
    OtherProgramHolding other(dir / "a"); // closing the streams let it go
    EXPECT_THROW(TFileStream(dir / "a", TFileMode::OpenRead), EFOpenError);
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
        TAtomicFileStream out(dir / "db", TIfExists::Replace);
        out.Write("new", 3);
#ifdef _WIN32
        EXPECT_THROW(readFile(dir / "db"), std::runtime_error); // held unshared while we work
        EXPECT_EQ(dir.list().size(), 2u);                       // the temporary file beside it
#else
        EXPECT_EQ(readFile(dir / "db"), (Bytes{'o', 'l', 'd'})); // the lock is only advisory
        EXPECT_EQ(dir.list(), std::vector<std::string>{"db"});   // the new file has no name yet
#endif
    }
    EXPECT_EQ(readFile(dir / "db"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"db"});
    {
        TAtomicFileStream out(dir / "db", TIfExists::Replace);
        out.Write("new", 3);
        out.Commit();
        EXPECT_EQ(out.Position(), 3);
    }
    EXPECT_EQ(readFile(dir / "db"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"db"});
}

// Without replacing, the name is claimed when the file is done: whoever took it meanwhile keeps
// it, and the new file goes.
TEST(TAtomicFileStream, WithoutReplacingANameTakenMeanwhileWins)
{
    TempDir dir;
    TAtomicFileStream out(dir / "db", TIfExists::Fail);
    out.Write("new", 3);
    writeFile(dir / "db", {'o', 'l', 'd'});
    try {
        out.Commit();
        FAIL() << "the file was replaced";
    } catch (const EFileExists& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot create file \"" + (dir / "db") + "\". " + systemText(Fault::FileExists));
    }
    EXPECT_EQ(readFile(dir / "db"), (Bytes{'o', 'l', 'd'}));
    EXPECT_THROW(TAtomicFileStream(dir / "db", TIfExists::Fail), EFileExists); // at once now
}

TEST(TAtomicFileStream, AFolderInTheWayCannotBeReplaced)
{
    TempDir dir;
    try {
        TAtomicFileStream out(dir.path(), TIfExists::Replace);
        FAIL() << "a folder was taken for a file";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + dir.path() + "\". " + systemText(Fault::IsAFolder));
    }
    EXPECT_TRUE(dir.list().empty());
}

// Restoring a backup onto itself would destroy it.
TEST(TAtomicFileStream, TheFileBeingReadIsNotItsDestination)
{
    TempDir dir;
    writeFile(dir / "a.Tvl", {1, 2, 3});
    {
        TFileStream source(dir / "a.Tvl", TFileMode::OpenRead);
        try {
            TAtomicFileStream out(dir / "a.Tvl", TIfExists::Replace, &source);
            FAIL() << "the source was taken for the destination";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot create file \"" + (dir / "a.Tvl") + "\". It is the file being read");
        }
    }
    EXPECT_EQ(readFile(dir / "a.Tvl"), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.Tvl"});
}

} // namespace

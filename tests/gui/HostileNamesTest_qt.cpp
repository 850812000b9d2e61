// A backup whose name and folder a shell or a format string would misread, restored through the
// window: it restores beside itself, and the folder reaches the file manager as the one argument
// of xdg-open, with no shell in between. A stand-in xdg-open first on PATH records how it was
// called.
#include "GuiTest.h"
#include "Principal.h"
#include "gui/Shell.h"
#include "support/TestFiles.h"

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace {

// PATH with a folder in front, for the life of the object.
class PathInFront
{
public:
    explicit PathInFront(const std::string& folder) : m_old(std::getenv("PATH"))
    {
        setenv("PATH", (folder + ":" + m_old).c_str(), 1);
    }
    ~PathInFront() { setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// No double quotes: Qt's file dialog reads a typed name that has them as several quoted names.
// Choosing such a file with the mouse works, but is not something the driver can do.
const char* const kFolder = "BKP Tavrel; $(touch pwned) `touch pwned` 'x' & -rf ção";
const char* const kBackUp = "-20140217 - 221959 $(touch pwned); 'a' | %s%n%1 ação.Tvl";
const char* const kRestaurado = "Zorvana -20140217 - 221959 $(touch pwned); 'a' | %s%n%1 ação.mdb";

TEST(HostileNamesTest, RestoreOpensTheFolderAsOneArgumentAndRunsNothingElse)
{
    TempDir dir;
    const std::string folder = dir / kFolder + "/";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const Bytes banco = accessLike(20000);
    writeFile(folder + kBackUp, zlibCompress(banco, 9));

    // The stand-in appends its argument count and then each argument, NUL-terminated, and then
    // says that it is done: the record may be read once it has ended.
    TempDir bin;
    const std::string record = bin / "record";
    const std::string done = bin / "done";
    const std::string script =
        "#!/bin/sh\n{ printf '%s\\0' \"$#\" \"$@\"; } >>'" + record + "' && : >'" + done + "'\n";
    writeFile(bin / "xdg-open", Bytes(script.begin(), script.end()));
    ASSERT_EQ(chmod((bin / "xdg-open").c_str(), 0755), 0);

    {
        PathInFront path(bin.path());
        TTestDriver driver;
        SetExploreFolderHook({}); // the real file-manager start, not the driver's record of it
        driver.PressEnter().TypeFileName(folder + kBackUp).PressEnter();
        Form1->btnExecutar.Click();
        EXPECT_SCRIPT_FOLLOWED(driver);

        // xdg-open runs detached: wait until it has ended. A shell between the window and it
        // would have split the name into several arguments, or run what it holds before
        // xdg-open started, so its one argument, as given, shows that nothing else ran.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!exists(done) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    ASSERT_TRUE(exists(done)) << "xdg-open was not started, or did not end";
    EXPECT_EQ(readText(record), std::string("1") + '\0' + folder + '\0');
    EXPECT_EQ(readFile(folder + kRestaurado), banco);
    EXPECT_EQ(listFolder(folder), (std::vector<std::string>{kBackUp, kRestaurado}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{kFolder}); // no "pwned" anywhere
    EXPECT_FALSE(exists("pwned"));
}

} // namespace

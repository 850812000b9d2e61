// Names that a shell, a format string or an option parser would take for something else must
// stay plain names: tvl restores and backs up such files, in a folder named no better, byte for
// byte, creates nothing else and runs nothing.
#include "support/TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome
{
    int status;
    std::string out;
    std::string err;
};

std::string readText(const std::string& path)
{
    const Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

// Runs tvl in the folder with exactly these arguments: no shell in between.
Outcome tvl(const std::string& folder, const std::vector<std::string>& args)
{
    TempDir io;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(folder.c_str()) != 0)
            _exit(126);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>("tvl")};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(std::getenv("TVL_EXE"), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(io / "out"),
            readText(io / "err")};
}

std::vector<std::string> listOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each would do harm if it reached a shell, printf or the option parser as anything but a name.
const std::vector<std::string> kHostileNames = {
    "-20140217 - 221959",      "--force",          "a'b\"c;d $(touch pwned) `touch pwned`",
    "x & y | z > w; rm -rf ~", "%s%n%x%p %1 {}",   "ação café ñ 日本語",
    "back\\slash *?[a-z]",     " spaces  around ", "line\nbreak\ttab",
};

const char* const kFolder = "BKP Tavrel; $(touch pwned) `touch pwned` 'x' \"y\" -rf ção";

TEST(HostileNames, RestoreAndBackupThroughTvlAsPlainNames)
{
    TempDir dir;
    const std::string folder = dir / kFolder + "/";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const Bytes data = databaseLike(70000);
    const Bytes backup = zlibCompress(data, 9);

    std::vector<std::string> expected;
    for (const std::string& name : kHostileNames) {
        SCOPED_TRACE(name);
        const std::string tvlName = name + ".Tvl";
        const std::string restored = "Zorvana " + name + ".mdb";
        writeFile(folder + tvlName, backup);

        // By a name relative to the folder; "--" ends the options, as for any command.
        Outcome r = tvl(folder, {"restore", "--", tvlName});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Restored " + folder + restored + " (68.4 KiB, 70000 bytes)\n");
        EXPECT_EQ(readFile(folder + restored), data);

        // And back, by full paths both ways, into a backup of an equally hostile name.
        const std::string again = folder + name + " again.Tvl";
        r = tvl(dir.path(), {"backup", folder + restored, "-o", again});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(again), backup);

        expected.insert(expected.end(), {tvlName, restored, name + " again.Tvl"});
    }

    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listOf(folder), expected);
    EXPECT_EQ(dir.list(), std::vector<std::string>{kFolder}); // no "pwned" anywhere
}

// Without "--", a name that starts with a dash is an option to the parser: the command must then
// fail as a usage error and create nothing, rather than run with a misread argument.
TEST(HostileNames, ADashedNameWithoutDoubleDashIsAUsageErrorAndCreatesNothing)
{
    TempDir dir;
    writeFile(dir / "--force.Tvl", zlibCompress(databaseLike(100), 9));
    writeFile(dir / "-o.Tvl", zlibCompress(databaseLike(100), 9));
    for (const char* name : {"--force.Tvl", "-o.Tvl"}) {
        const Outcome r = tvl(dir.path(), {"restore", name});
        EXPECT_EQ(r.status, 2) << name << ": " << r.out << r.err;
    }
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"--force.Tvl", "-o.Tvl"}));
}

} // namespace

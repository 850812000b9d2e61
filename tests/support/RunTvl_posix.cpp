#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

TvlResult runTvl(const std::string& folder, const std::vector<std::string>& args,
                 const std::string& input)
{
    const char* named = std::getenv("TVL_EXE");
    if (!named || !*named)
        throw std::runtime_error("TVL_EXE does not name the tvl program");
    // Absolute, since the program starts in another folder.
    const std::string exe = std::filesystem::absolute(named).string();

    // Standard input, output and error are files of their own: nothing to drain while it runs.
    TempDir io;
    const std::string in = io / "in", out = io / "out", err = io / "err";
    writeFile(in, Bytes(input.begin(), input.end()));

    // All the child needs is made before the fork: between fork and exec it only calls what is
    // safe there.
    std::vector<char*> argv{const_cast<char*>("tvl")};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* dir = folder.empty() ? nullptr : folder.c_str();

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int fdIn = open(in.c_str(), O_RDONLY | O_CLOEXEC);
        const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fdIn < 0 || fdOut < 0 || fdErr < 0 || (dir && chdir(dir) != 0))
            _exit(126);
        if (dup2(fdIn, STDIN_FILENO) < 0 || dup2(fdOut, STDOUT_FILENO) < 0 ||
            dup2(fdErr, STDERR_FILENO) < 0)
            _exit(126);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(err)};
}

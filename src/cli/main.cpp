#include "cli/Tvl.h"

#include <csignal>
#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
#ifdef SIGXFSZ
    // A write past the file-size limit (ulimit -f) then fails, and is reported as "File too
    // large", instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifndef _WIN32
    // Started with a standard stream closed (cron, a service), the next file opened would take
    // its number, and what is written to the stream would land in that file: a backup, the copy
    // of a database being checked. /dev/null, open for reading only, holds the number, and a
    // write there still fails as on a closed stream.
    // (open gives the lowest number free.)
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", O_RDONLY);
#endif
    return RunTvl(argc, argv);
}

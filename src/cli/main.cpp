#include "cli/Tvl.h"

#include <csignal>

int main(int argc, char** argv)
{
#ifdef SIGXFSZ
    // A write past the file-size limit (ulimit -f) then fails, and is reported as "File too
    // large", instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    return RunTvl(argc, argv);
}

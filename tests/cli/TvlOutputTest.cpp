// Standard output that takes no more (a full disk, a pipe that no one reads) loses what tvl had
// to say: that is an error, never exit status 0.
#include "support/RunTvl.h"
#include "support/TestFiles.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

namespace {

const char* const kBackUp = "20240101 - 120000.Tvl";

TEST(TvlOutput, AFullStandardOutputIsAnErrorWhateverWritesToIt)
{
    TempDir dir;
    writeFile(dir / kBackUp, zlibCompress(accessLike(5000), 9));
    TvlSetup setup;
    setup.folder = dir.path();
    setup.output = "/dev/full";
    const std::vector<std::string> commands[] = {
        {"list"},
        {"list", "--json"},
        {"verify", kBackUp},
        {"restore", kBackUp, "-o", "out.mdb"},
        {"restore", "--latest", "--no-deep", "-o", "latest.mdb"},
        {"--help"},
        {"--version"},
    };
    for (const auto& args : commands) {
        const TvlResult r = runTvl(args, setup);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args.back();
        EXPECT_EQ(r.err, "tvl: standard output: cannot write (" +
                             std::string(std::strerror(ENOSPC)) + ")\n")
            << args[0] << " " << args.back();
    }
}

// Like other tools, tvl dies of SIGPIPE when the pipe's reader has gone; where SIGPIPE is ignored
// (a service), the failed write is the error.
TEST(TvlOutput, APipeThatNoOneReadsEndsTvlOrIsAnError)
{
    TempDir dir;
    writeFile(dir / kBackUp, zlibCompress(accessLike(5000), 9));
    TvlSetup setup;
    setup.folder = dir.path();
    setup.outputIsClosedPipe = true;
    const std::vector<std::string> commands[] = {{"list"}, {"verify", kBackUp}};
    for (const auto& args : commands) {
        setup.sigpipeIgnored = false;
        TvlResult r = runTvl(args, setup);
        EXPECT_EQ(r.signal, SIGPIPE) << args[0] << ": status " << r.status << ", " << r.err;
        setup.sigpipeIgnored = true;
        r = runTvl(args, setup);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "tvl: standard output: cannot write (" +
                             std::string(std::strerror(EPIPE)) + ")\n")
            << args[0];
    }
}

} // namespace

// Runs the tvl program as a user would and reads what it prints. The arguments reach it exactly
// as given, with no shell in between, so none is ever read as anything but itself. POSIX only:
// the Windows tests do not run tvl.
#pragma once

#include <string>
#include <vector>

struct TvlResult
{
    int status; // the exit status, or -1 when a signal ended it
    std::string out;
    std::string err;
};

// Runs the tvl that TVL_EXE names (ctest sets it) with args, in folder (empty: this process's
// own), with input on its standard input, and waits for it to end.
TvlResult runTvl(const std::string& folder, const std::vector<std::string>& args,
                 const std::string& input = {});

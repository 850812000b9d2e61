#pragma once

// The command line: tvl restore | backup | verify | list | salvage. Returns the exit status: 0 when
// all went well, 1 when something failed, 2 for a usage error.
int RunTvl(int argc, char** argv);

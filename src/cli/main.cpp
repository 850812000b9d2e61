#include "cli/Tvl.h"

int main(int argc, char** argv)
{
    return RunTvl(argc, argv);
}

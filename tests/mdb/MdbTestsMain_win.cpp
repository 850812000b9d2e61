// The deep check's tests on Windows start the check's child as tvl.exe does: this program again,
// in the child's mode, with libmdb-3.dll beside it.
#include "mdb/FilhoMdb_win.h"
#include "system/ChildProcess_win.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (IsChildCall(argc, argv))
        return ExecutaFilhoMdb(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The window tests' main: the program's own start, without the message loop. The modal windows
// run their own loops, where the test driver acts on them.
#include "BackUp.h"
#include "Principal.h"
#include "platform/Application.h"
#include "platform/TestDriver.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    PrepareForTests();
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->CreateForm(fBackUp);
    return RUN_ALL_TESTS();
}

// The window tests' main: the program's own start, without the message loop. The modal windows
// run their own loops, where the test driver acts on them.
#include "BackUp.h"
#include "Principal.h"
#include "driver/TestDriver.h"
#include "gui/Application.h"
#include "gui/Progress.h"

#include <gtest/gtest.h>

// For LeakSanitizer, when the tests are built with it: fontconfig, under Qt's font database,
// keeps its configuration to the end of the process on purpose. Leaks of our own still count.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    PrepareForTests();
    // No progress window unless a test asks for one (ProgressTest.cpp): on a slow or busy machine
    // a restore of the other tests could outlast the half second, and show one they do not expect.
    SetProgressDelay(std::chrono::hours(1));
    Application->Initialize(argc, argv);
    Application->CreateForm(Form1);
    Application->CreateForm(fBackUp);
    return RUN_ALL_TESTS();
}

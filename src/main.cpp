// The restore window's program: the main window, the hidden backup window, the message loop.
#include "BackUp.h"
#include "Principal.h"
#include "gui/Application.h"

int main()
{
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(fBackUp);
        Application->Run();
    } catch (...) {
        Application->HandleException();
    }
    return 0;
}

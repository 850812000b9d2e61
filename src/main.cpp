// The restore window's program: the main window, the hidden backup window, the message loop.
// Started with a backup's name (as the file manager opens one), it shows the window and offers
// to restore that backup at once.
#include "BackUp.h"
#include "Principal.h"
#include "gui/Application.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
#ifdef SIGXFSZ
    // A write past the file-size limit (ulimit -f) then fails, and is reported as an error,
    // instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        // Takes the toolkit's own options out of argc and argv; the rest is the program's.
        Application->Initialize(argc, argv);
        Application->CreateForm(Form1);
        Application->CreateForm(fBackUp);

        const TLinhaDeComando linha =
            LeLinhaDeComando(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
        if (!linha.Aviso.empty())
            std::fprintf(stderr, "%s: %s\n", Application->Title().c_str(), linha.Aviso.c_str());
        if (!linha.BackUp.empty()) {
            // The window first, so that the question comes over it, as after a click.
            Form1->Show();
            CallEventHandler([&linha] { Form1->AbreBackUp(linha.BackUp); });
        }
        Application->Run();
    } catch (...) {
        Application->HandleException();
    }
    return 0;
}

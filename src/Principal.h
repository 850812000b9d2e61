// The restore window, the program's main window: "Restaurar" expands a backup into a database
// file beside it, "Instruções" tells how to put that file in place of the live one. A backup
// named on the command line (as the file manager opens one) is offered for restoring at start.
#pragma once

#include "gui/Dialogs.h"
#include "gui/Forms.h"

#include <string>
#include <vector>

class TForm1 : public TForm
{
public:
    explicit TForm1(TComponent* Owner);

    TOpenDialog OpenDialog1{this};
    TSpeedButton btnExecutar{this, "btnExecutar"};
    TSpeedButton SpeedButton1{this, "SpeedButton1"};

    void btnExecutarClick(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
    // The restore command for a backup named at start instead of chosen in the dialog: the same
    // question, then the same restore as if Arquivo had been chosen there. A relative name is
    // taken from the current folder, as the dialog would give it in full.
    void AbreBackUp(const std::string& Arquivo);

private:
    bool ConfirmaRestauracao();
    void RestauraBackUp(const std::string& Arquivo);
};

extern TForm1* Form1;

// What the program makes of its command line (the arguments after the program's own name, once
// the toolkit has taken its options): exactly one argument that is no option names a backup to
// open; none asks for nothing; anything else is ignored, and Aviso says so in one line.
struct TLinhaDeComando
{
    std::string BackUp;
    std::string Aviso;
};
TLinhaDeComando LeLinhaDeComando(const std::vector<std::string>& Parametros);

// The restore window, the program's main window: "Restaurar" expands a backup into a database
// file beside it, "Instruções" tells how to put that file in place of the live one.
#pragma once

#include "gui/Dialogs.h"
#include "gui/Forms.h"

class TForm1 : public TForm
{
public:
    explicit TForm1(TComponent* Owner);

    TOpenDialog OpenDialog1{this};
    TSpeedButton btnExecutar{this, "btnExecutar"};
    TSpeedButton SpeedButton1{this, "SpeedButton1"};

    void btnExecutarClick(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
};

extern TForm1* Form1;

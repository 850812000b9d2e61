// The backup window: it carries the copy routine, and when some caller shows it, a title and a
// page that Enter or Escape closes. The program keeps it hidden.
#pragma once

#include "core/CopiaBackUp.h"
#include "gui/Forms.h"

#include <cstdint>
#include <string>

class TfBackUp : public TForm
{
public:
    explicit TfBackUp(TComponent* Owner);

    TPanel pTitulo{this, "pTitulo"};
    TNotebook Notebook1{this, "Notebook1"};
    TPanel Panel1{this, "Panel1"};
    TAnimate Animate1{this, "Animate1"};
    TGauge Gauge1{this, "Gauge1"};
    TLabel lAviso{this, "lAviso"};
    TPanel Panel2{this, "Panel2"};

    // The copy routine, by direction: Tipo 1 compresses the database file ArqBanco into the
    // backup ArqBackUp (FazBackUp); any other value expands ArqBackUp into ArqBanco
    // (RestauraBackUp) and returns what came out, for the caller to warn about a file that is no
    // Access database (a backup returns nothing of use). Uses nothing of the window. Progresso,
    // when given, hears after each piece of the source and may raise EAbort to stop the copy
    // (core/CopiaBackUp.h).
    TResultadoExpansao EfetuaBackUp(std::uint8_t Tipo, const std::string& ArqBanco,
                                    const std::string& ArqBackUp, const TProgresso& Progresso = {});
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormShow(TObject* Sender);
};

extern TfBackUp* fBackUp;

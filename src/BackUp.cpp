#include "BackUp.h"

TfBackUp* fBackUp = nullptr;

TfBackUp::TfBackUp(TComponent* Owner) : TForm(Owner, "BackUp")
{
    OnShow = Closure(this, &TfBackUp::FormShow);
    OnKeyDown = Closure(this, &TfBackUp::FormKeyDown);
}

TResultadoExpansao TfBackUp::EfetuaBackUp(std::uint8_t Tipo, const std::string& ArqBanco,
                                          const std::string& ArqBackUp, const TProgresso& Progresso)
{
    if (Tipo == 1) {
        FazBackUp(ArqBanco, ArqBackUp, Progresso);
        return {};
    }
    return RestauraBackUp(ArqBanco, ArqBackUp, Progresso);
}

// Whatever control has the focus: the window sees keys first.
void TfBackUp::FormKeyDown(TObject* /*Sender*/, Word& Key, TShiftState /*Shift*/)
{
    if (Key == VK::Return || Key == VK::Escape)
        Close();
}

// The layout keeps the page "Aguarde" current; every show starts on "Principal".
void TfBackUp::FormShow(TObject* /*Sender*/)
{
    Notebook1.SetPageIndex(0);
}

// The open-file dialog: the front end's stand-in for the VCL's TOpenDialog. Toolkit-neutral;
// Dialogs_qt.cpp and Dialogs_win.cpp implement it. Texts and paths: see Forms.h.
#pragma once

#include "gui/Forms.h"

#include <string>

class TOpenDialog : public TComponent
{
public:
    explicit TOpenDialog(TForm* Owner) : m_owner(Owner) {}

    // Shows the dialog modally, one file at a time, starting in InitialDir (the platform's
    // choice when that folder does not exist). True when the user chose a file, whose full path
    // is then in FileName; false when the user cancelled. A typed name need not exist, and no
    // extension is added to it.
    bool Execute();

    // Entries "description|pattern", several joined by '|'; patterns like "*.Tvl" (several
    // joined by ';') match without regard to case.
    std::string Filter;
    std::string InitialDir;
    std::string FileName;

private:
    TForm* m_owner;
};

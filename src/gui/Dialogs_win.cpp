// The open dialog over the system's common dialog, GetOpenFileNameA.
#include "gui/Dialogs.h"
#include "gui/Native_win.h"
#include "system/Exceptions.h"

#include <commdlg.h>
#include <vector>

bool TOpenDialog::Execute()
{
    // "desc|pat|desc|pat" as the system wants it: each part ended by a NUL, and one more at the
    // end.
    std::string filter = Filter;
    for (char& c : filter)
        if (c == '|')
            c = '\0';
    filter.append(2, '\0');

    HWND owner = GetActiveWindow();
    if (!owner && m_owner)
        owner = WindowOf(*m_owner);
    std::vector<char> file(MAX_PATH, '\0');
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
    // One file, which need not exist; no extension is added to a typed name. The program's
    // current folder stays where it was: left in the folder the user browsed to, it would keep
    // that folder from being renamed or removed while the program runs.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (GetOpenFileNameA(&dialog)) {
        FileName = file.data();
        return true;
    }
    // A cancel leaves no error code; anything else is a failure, not a cancel.
    if (const DWORD code = CommDlgExtendedError())
        throw Exception("The open dialog failed (error " + std::to_string(code) + ")");
    return false;
}

// Starting the file manager: the desktop's handler for the folder, xdg-open, started detached
// with the folder as its one argument. No shell reads the folder's name, so no name can run a
// command.
#include "gui/Shell.h"
#include "gui/Widgets_qt.h"

#include <QProcess>

void StartFileManager(const std::string& Folder)
{
    // Neither a missing xdg-open nor the file manager's own failure is reported.
    QProcess::startDetached(QStringLiteral("xdg-open"), {ToQt(Folder)});
}

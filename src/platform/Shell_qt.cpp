// Starting the file manager: the desktop's handler for the folder, xdg-open, started detached
// with the folder as its one argument. No shell reads the folder's name, so no name can run a
// command.
#include "platform/Shell.h"
#include "platform/Widgets_qt.h"

#include <QProcess>

namespace {
std::function<void(const std::string&)>& hook()
{
    static std::function<void(const std::string&)> instance;
    return instance;
}
} // namespace

void SetExploreFolderHook(std::function<void(const std::string& Folder)> hook_)
{
    hook() = std::move(hook_);
}

void ExploreFolder(const std::string& Folder)
{
    if (hook()) {
        hook()(Folder);
        return;
    }
    // Neither a missing xdg-open nor the file manager's own failure is reported.
    QProcess::startDetached(QStringLiteral("xdg-open"), {ToQt(Folder)});
}

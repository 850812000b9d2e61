// The part of starting the file manager that is the same on every system: the test seam.
#include "gui/Shell.h"

namespace {
std::function<void(const std::string&)>& hook()
{
    static std::function<void(const std::string&)> instance;
    return instance;
}
} // namespace

void SetExploreFolderHook(std::function<void(const std::string& Folder)> Hook)
{
    hook() = std::move(Hook);
}

void ExploreFolder(const std::string& Folder)
{
    if (hook())
        hook()(Folder);
    else
        StartFileManager(Folder);
}

// The toolkit-neutral half of the test driver: the script of steps and what it saw.
#include "driver/TestDriverScript.h"
#include "gui/Shell.h"

// Builds the script of steps that a toolkit's driver takes later, and reports how the run went.
// The chained calls append to the back of the queue and the toolkit's side removes from the front,
// so whatever is still queued when Problems runs was never taken. Living scripts form a stack
// through newest, and its top receives the folder openings.
std::string TStep::describe() const
{
    switch (kind) {
    case Enter:
        return "press Enter";
    case Escape:
        return "press Escape";
    case Close:
        return "close the window";
    case Click:
        return "click button " + std::to_string(button);
    case Type:
        return "type \"" + name + "\"";
    case LetRun:
        return "let the progress window run";
    }
    return {};
}

TScript::TScript() : previous(newest)
{
    newest = this;
    // Captures nothing and reads newest when a folder is opened, so the record goes to the script
    // on top at that moment.
    SetExploreFolderHook([](const std::string& folder) {
        TSeenWindow w;
        w.Kind = TSeenWindow::FolderOpened;
        w.Folder = folder;
        newest->seen.push_back(std::move(w));
    });
}

TScript::~TScript()
{
    // Relies on scripts ending in the reverse order of their creation.
    newest = previous;
    if (!newest)
        SetExploreFolderHook({});
}

TTestDriver& TTestDriver::PressEnter()
{
    Script().steps.push_back({TStep::Enter, 0, {}});
    return *this;
}

TTestDriver& TTestDriver::PressEscape()
{
    Script().steps.push_back({TStep::Escape, 0, {}});
    return *this;
}

TTestDriver& TTestDriver::CloseWindow()
{
    Script().steps.push_back({TStep::Close, 0, {}});
    return *this;
}

TTestDriver& TTestDriver::ClickButton(int id)
{
    Script().steps.push_back({TStep::Click, id, {}});
    return *this;
}

TTestDriver& TTestDriver::TypeFileName(const std::string& Name)
{
    Script().steps.push_back({TStep::Type, 0, Name});
    return *this;
}

TTestDriver& TTestDriver::LetRun()
{
    Script().steps.push_back({TStep::LetRun, 0, {}});
    return *this;
}

const std::vector<TSeenWindow>& TTestDriver::Seen() const
{
    return Script().seen;
}

std::vector<std::string> TTestDriver::Problems() const
{
    // A copy, so that asking twice does not list a step twice.
    std::vector<std::string> problems = Script().problems;
    for (const TStep& step : Script().steps)
        problems.push_back("step not taken: " + step.describe());
    return problems;
}

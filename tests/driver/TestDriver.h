// Test seams of the front-end layer: drives the real modal windows (message boxes, the open
// dialog) the way a person at the keyboard would, and records what they showed and which
// folders were opened. Toolkit-neutral, so the same tests serve every implementation of the
// layer; TestDriver.cpp keeps the script, TestDriver_qt.cpp and TestDriver_win.cpp take its steps.
// Linked into tests only.
#pragma once

#include <string>
#include <vector>

struct TScript;

struct TSeenWindow
{
    enum TKind
    {
        MessageBox,
        OpenDialog,
        FolderOpened,
        Progress
    };
    TKind Kind = MessageBox;
    std::string Caption;      // the box's or the dialog's title
    std::string Text;         // the box's message, or the progress window's text
    unsigned Icon = 0;        // the box's icon as an MB::Icon* word; 0 for none
    std::vector<int> Buttons; // the box's buttons as ID:: codes, in order
    int DefaultButton = 0;    // the box's default button as an ID:: code
    std::string Folder; // the folder the dialog showed, or the one opened; ends with its separator
    std::string Filter; // the dialog's current filter as shown
    int Position = 0;   // a progress window's bar, in percent, the last time the driver looked
};

// Sets the platform up for tests before Application->Initialize (on Qt: the offscreen platform
// unless QT_QPA_PLATFORM says otherwise, and the offscreen plugin's chatter filtered out).
void PrepareForTests();

// Steps are taken in order, each on the modal window that is open when its turn comes; a window
// that stays open (a yes/no box ignores Escape) takes the next step too. Each window is recorded
// once, when the first step reaches it. While a driver lives, folder openings are recorded
// instead of started. A modal window that opens when no step is left is recorded, closed and
// listed in Problems.
//
// A progress window is looked at as soon as it shows, so a step reaches it while the work still
// runs. It takes one step, LetRun or one that cancels it (Escape, CloseWindow,
// ClickButton(ID::Cancel)), and is then left alone until it closes.
class TTestDriver
{
public:
    TTestDriver();
    ~TTestDriver();
    TTestDriver(const TTestDriver&) = delete;
    TTestDriver& operator=(const TTestDriver&) = delete;

    TTestDriver& PressEnter();
    TTestDriver& PressEscape();
    // The title bar's close button.
    TTestDriver& CloseWindow();
    // A box's button, by its ID:: code.
    TTestDriver& ClickButton(int id);
    // The open dialog: types Name into its file-name field and presses Enter.
    TTestDriver& TypeFileName(const std::string& Name);
    // A progress window: lets the work go on until the window closes by itself.
    TTestDriver& LetRun();

    const std::vector<TSeenWindow>& Seen() const;
    // Steps never taken and windows that had no step; empty when the run went as scripted.
    std::vector<std::string> Problems() const;

    struct TState;

private:
    // The part of the state that every toolkit keeps alike (TestDriverScript.h).
    TScript& Script() const;

    TState* m_state;
};

// A progress window for long work that runs inside an event handler, on the user-interface
// thread: the work calls Update between its pieces, and that is where the windows get painted
// and the user gets a chance to cancel. Toolkit-neutral: Progress.cpp decides when to show and
// when to look at the window, Progress_qt.cpp draws it over Qt Widgets, Progress_win.cpp over
// Win32. Texts: see Forms.h.
#pragma once

#include "gui/Forms.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TProgressWindow; // the implementation's window; defined by each implementation

class TProgressDialog
{
public:
    // Nothing shows yet: work that ends within about half a second looks as if there were no
    // progress window at all.
    TProgressDialog(TForm* Owner, const std::string& Caption, const std::string& Text);
    // Closes the window, if it was shown, and gives the owner back its input.
    ~TProgressDialog();
    TProgressDialog(const TProgressDialog&) = delete;
    TProgressDialog& operator=(const TProgressDialog&) = delete;

    // Between pieces of work: Done of Total units are through. Every few tens of milliseconds it
    // lets the windows paint; once the work has lasted long enough it shows a modal window over
    // Owner with the caption, the text, a bar for Done of Total and a "Cancelar" button. Until
    // then no input is taken, and afterwards only the progress window takes any, so no other
    // command can start meanwhile. Raises EAbort once the user has cancelled (the button, Escape
    // or the window's close button).
    void Update(std::uint64_t Done, std::uint64_t Total);
    bool Visible() const;

private:
    using TClock = std::chrono::steady_clock;

    // Per implementation.
    void ShowWindow();
    void SetPosition(int Percent);
    // Handles what the window system has pending: painting always, input only while the
    // progress window is there to block the others.
    void ProcessMessages();
    bool Cancelled() const;

    TForm* m_owner;
    std::string m_caption;
    std::string m_text;
    TClock::time_point m_start;
    TClock::time_point m_lastLook;
    TClock::time_point m_lastMove; // of the bar
    bool m_looked = false;
    std::unique_ptr<TProgressWindow> m_window; // once shown
};

// Test seam: how long work runs before its progress window shows (half a second unless set);
// returns the delay it replaces.
std::chrono::milliseconds SetProgressDelay(std::chrono::milliseconds Delay);

// The test driver over Win32: a thread timer, which the modal windows' own message loops
// dispatch, finds the modal window open on the thread (a message box, the open dialog or a
// progress window, all of the dialog class) and acts on it as the keyboard or the mouse would.
#include "driver/TestDriverScript.h"
#include "gui/Application.h"
#include "gui/Native_win.h"
#include "gui/Shell.h"

#include <algorithm>
#include <commctrl.h>
#include <commdlg.h>
#include <cstring>
#include <dlgs.h>
#include <utility>

namespace {

const char* const kSeenProperty = "TvlSeenByDriver";
const char* const kStepTakenProperty = "TvlStepTaken";
const char* const kSeenAtProperty = "TvlSeenAt";
const char* const kLookClass = "TvlTestDriverLook";
constexpr int kMessageTextId = 0xFFFF; // the static that holds a message box's text
constexpr UINT kTickMilliseconds = 5;
// How long a key waits for its window to take the keyboard focus, however busy the machine.
constexpr ULONGLONG kFocusWaitMilliseconds = 20000;

std::string ClassName(HWND window)
{
    char name[64];
    const int n = GetClassNameA(window, name, sizeof name);
    return std::string(name, static_cast<std::size_t>(std::max(n, 0)));
}

std::string Text(HWND window)
{
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The enabled, visible dialog-class window of this thread: the modal window on top (the one
// under it, if any, is disabled while it is open).
BOOL CALLBACK FindModal(HWND window, LPARAM found) noexcept
{
    char name[16];
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, "#32770") == 0 && IsWindowVisible(window) && IsWindowEnabled(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND ModalWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindModal, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The open dialog has its list of file types; a message box has no such control.
bool IsOpenDialog(HWND window)
{
    return GetDlgItem(window, cmb1) != nullptr;
}

// A progress window is the dialog with a progress bar.
HWND ProgressBarOf(HWND window)
{
    return FindWindowExA(window, nullptr, PROGRESS_CLASSA, nullptr);
}

bool IsProgressWindow(HWND window)
{
    return ProgressBarOf(window) != nullptr;
}

int PositionOf(HWND window)
{
    return static_cast<int>(SendMessageA(ProgressBarOf(window), PBM_GETPOS, 0, 0));
}

struct TButton
{
    int left;
    int id;
    bool isDefault;
};

BOOL CALLBACK CollectButton(HWND child, LPARAM buttons) noexcept
{
    if (ClassName(child) != "Button" || !IsWindowVisible(child))
        return TRUE;
    RECT rect;
    GetWindowRect(child, &rect);
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(child, GWL_STYLE));
    reinterpret_cast<std::vector<TButton>*>(buttons)->push_back(
        {rect.left, GetDlgCtrlID(child), (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON});
    return TRUE;
}

// Found by its style and its picture: the control's id differs between systems.
BOOL CALLBACK FindIcon(HWND child, LPARAM icon) noexcept
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(child, GWL_STYLE));
    if (ClassName(child) != "Static" || (style & SS_TYPEMASK) != SS_ICON)
        return TRUE;
    const auto shown = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    const struct
    {
        LPCSTR id;
        unsigned word;
    } icons[] = {{IDI_HAND, MB::IconError},
                 {IDI_QUESTION, MB::IconQuestion},
                 {IDI_EXCLAMATION, MB::IconWarning},
                 {IDI_ASTERISK, MB::IconInformation}};
    for (const auto& i : icons)
        if (shown && shown == LoadIconA(nullptr, i.id))
            *reinterpret_cast<unsigned*>(icon) = i.word;
    return TRUE;
}

// A key goes where a keyboard's would: to the control with the focus, which only the active
// window has. Without it (another program's window is active) the key is not pressed at all:
// the window's own handling would read it differently, taking Enter on a box for OK instead of
// its default button.
bool HasFocus(HWND window)
{
    const HWND focus = GetFocus();
    return focus && GetAncestor(focus, GA_ROOT) == window;
}

bool PostKey(HWND window, WPARAM key)
{
    if (!HasFocus(window))
        return false;
    const HWND focus = GetFocus();
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
    return true;
}

} // namespace

struct TTestDriver::TState : TScript
{
    static TState* Current() { return static_cast<TState*>(newest); }

    UINT_PTR timer = 0;
    // Work goes on behind a progress window only until its end: the timer's next tick could
    // come too late, so a progress window that is being activated has the driver look at once,
    // from the next message the work's loop takes.
    HHOOK activation = nullptr;
    HWND look = nullptr; // a message-only window whose message is that look
    // The window that a key waits on to take the focus, and since when.
    HWND focusAwaited = nullptr;
    ULONGLONG focusAwaitedSince = 0;

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) noexcept;
    static LRESULT CALLBACK WatchActivation(int code, WPARAM wParam, LPARAM lParam) noexcept;
    static LRESULT CALLBACK LookProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    void tick();
    bool awaitsFocus(const TStep& step, HWND window);
    void record(HWND window);
    void take(const TStep& step, HWND window);
    void dismiss(HWND window);
    void keyboardElsewhere(const TStep& step, HWND window);
};

void TTestDriver::TState::record(HWND window)
{
    TSeenWindow w;
    w.Caption = Text(window);
    if (IsOpenDialog(window)) {
        w.Kind = TSeenWindow::OpenDialog;
        char folder[MAX_PATH] = "";
        SendMessageA(window, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
        w.Folder = folder;
        if (!w.Folder.empty() && w.Folder.back() != '\\')
            w.Folder += '\\';
        w.Filter = Text(GetDlgItem(window, cmb1));
    } else if (IsProgressWindow(window)) {
        w.Kind = TSeenWindow::Progress;
        w.Text = Text(FindWindowExA(window, nullptr, "Static", nullptr));
        std::vector<TButton> buttons;
        EnumChildWindows(window, &CollectButton, reinterpret_cast<LPARAM>(&buttons));
        for (const TButton& b : buttons)
            w.Buttons.push_back(b.id);
        w.Position = PositionOf(window);
    } else {
        w.Kind = TSeenWindow::MessageBox;
        w.Text = Text(GetDlgItem(window, kMessageTextId));
        EnumChildWindows(window, &FindIcon, reinterpret_cast<LPARAM>(&w.Icon));
        std::vector<TButton> buttons;
        EnumChildWindows(window, &CollectButton, reinterpret_cast<LPARAM>(&buttons));
        std::sort(buttons.begin(), buttons.end(),
                  [](const TButton& a, const TButton& b) { return a.left < b.left; });
        for (const TButton& b : buttons) {
            w.Buttons.push_back(b.id);
            if (b.isDefault)
                w.DefaultButton = b.id;
        }
    }
    SetPropA(window, kSeenAtProperty, reinterpret_cast<HANDLE>(seen.size() + 1));
    seen.push_back(std::move(w));
}

// Closes a window that had no step: the box's or dialog's own way of cancelling.
void TTestDriver::TState::dismiss(HWND window)
{
    if (IsOpenDialog(window) || IsProgressWindow(window))
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    else
        EndDialog(window, IDCANCEL);
}

// A window takes the keyboard focus when it is activated, which can come a few ticks after it
// shows, and later on a busy machine: a key waits for the focus, within a bound, before it is
// called a key for a window without it.
bool TTestDriver::TState::awaitsFocus(const TStep& step, HWND window)
{
    if ((step.kind != TStep::Enter && step.kind != TStep::Escape) || HasFocus(window))
        return false;
    if (focusAwaited != window) {
        focusAwaited = window;
        focusAwaitedSince = GetTickCount64();
    }
    return GetTickCount64() - focusAwaitedSince < kFocusWaitMilliseconds;
}

void TTestDriver::TState::keyboardElsewhere(const TStep& step, HWND window)
{
    problems.push_back(step.describe() + ": the keyboard focus is not in \"" + Text(window) + "\"");
    dismiss(window);
}

void TTestDriver::TState::take(const TStep& step, HWND window)
{
    switch (step.kind) {
    case TStep::Enter:
        if (!PostKey(window, VK_RETURN))
            keyboardElsewhere(step, window);
        break;
    case TStep::Escape:
        if (!PostKey(window, VK_ESCAPE))
            keyboardElsewhere(step, window);
        break;
    case TStep::Close:
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case TStep::Click: {
        const HWND button = GetDlgItem(window, step.button);
        if (IsOpenDialog(window) || !button || !IsWindowVisible(button)) {
            problems.push_back("no button " + std::to_string(step.button) + " in \"" +
                               Text(window) + "\"");
            dismiss(window);
            break;
        }
        PostMessageA(button, BM_CLICK, 0, 0);
        break;
    }
    case TStep::Type: {
        if (!IsOpenDialog(window)) {
            problems.push_back("no file name field in \"" + Text(window) + "\"");
            dismiss(window);
            break;
        }
        SendMessageA(window, CDM_SETCONTROLTEXT, cmb13,
                     reinterpret_cast<LPARAM>(step.name.c_str()));
        SetFocus(GetDlgItem(window, cmb13));
        if (!PostKey(window, VK_RETURN))
            keyboardElsewhere(step, window);
        break;
    }
    case TStep::LetRun:
        if (!IsProgressWindow(window))
            problems.push_back("no progress window to let run, but \"" + Text(window) + "\"");
        break;
    }
}

void TTestDriver::TState::tick()
{
    const HWND window = ModalWindow();
    if (!window)
        return;
    if (!GetPropA(window, kSeenProperty)) {
        SetPropA(window, kSeenProperty, reinterpret_cast<HANDLE>(1));
        record(window);
    }
    if (IsProgressWindow(window) && GetPropA(window, kStepTakenProperty)) {
        const auto at = reinterpret_cast<std::size_t>(GetPropA(window, kSeenAtProperty));
        if (at > 0 && at <= seen.size())
            seen[at - 1].Position = PositionOf(window);
        return;
    }
    if (!steps.empty() && awaitsFocus(steps.front(), window))
        return;
    if (IsProgressWindow(window))
        SetPropA(window, kStepTakenProperty, reinterpret_cast<HANDLE>(1));
    if (steps.empty()) {
        problems.push_back("no step for the window \"" + Text(window) + "\"");
        dismiss(window);
        return;
    }
    const TStep step = steps.front();
    steps.pop_front();
    focusAwaited = nullptr; // a later window may come back with the same handle
    take(step, window);
}

void CALLBACK TTestDriver::TState::Tick(HWND, UINT, UINT_PTR, DWORD) noexcept
{
    TState* const current = Current();
    if (!current)
        return;
    try {
        current->tick();
    } catch (const std::exception& e) {
        current->problems.push_back(std::string("the driver failed: ") + e.what());
    }
}

LRESULT CALLBACK TTestDriver::TState::WatchActivation(int code, WPARAM wParam,
                                                      LPARAM lParam) noexcept
{
    TState* const current = Current();
    if (code == HCBT_ACTIVATE && current && IsProgressWindow(reinterpret_cast<HWND>(wParam)))
        PostMessageA(current->look, WM_APP, 0, 0);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK TTestDriver::TState::LookProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) noexcept
{
    if (message == WM_APP) {
        Tick(nullptr, 0, 0, 0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void PrepareForTests()
{
    // A crash ends the test program at once instead of waiting on a crash dialog nobody sees.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

TTestDriver::TTestDriver() : m_state(new TState)
{
    m_state->timer = SetTimer(nullptr, 0, kTickMilliseconds, &TState::Tick);
    static const bool registered = [] {
        WNDCLASSA look{};
        look.lpfnWndProc = &TState::LookProc;
        look.hInstance = GetModuleHandleA(nullptr);
        look.lpszClassName = kLookClass;
        return RegisterClassA(&look) != 0;
    }();
    if (registered)
        m_state->look = CreateWindowExA(0, kLookClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    m_state->activation =
        SetWindowsHookExA(WH_CBT, &TState::WatchActivation, nullptr, GetCurrentThreadId());
}

TTestDriver::~TTestDriver()
{
    KillTimer(nullptr, m_state->timer);
    if (m_state->activation)
        UnhookWindowsHookEx(m_state->activation);
    if (m_state->look)
        DestroyWindow(m_state->look);
    delete m_state;
}

TScript& TTestDriver::Script() const
{
    return *m_state;
}

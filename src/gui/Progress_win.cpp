// The progress window over Win32: the text, a bar and a "Cancelar" button, over the owner, the
// application's other windows disabled while it shows.
#include "gui/Native_win.h"
#include "gui/Progress.h"
#include "system/Exceptions.h"

#include <commctrl.h>
#include <memory>

namespace {

// The test driver (TestDriver_win.cpp) knows the window as the dialog with a progress bar.
constexpr int kTextId = 100;
constexpr int kBarId = 101;
constexpr int kMargin = 12;
constexpr int kTextWidth = 320;
constexpr int kBarHeight = 18;
constexpr int kButtonWidth = 75, kButtonHeight = 23;

} // namespace

class TProgressWindow
{
public:
    TProgressWindow(HWND owner, const std::string& caption, const std::string& text);
    ~TProgressWindow()
    {
        // The others enabled first: destroyed while its owner is still disabled, the window
        // would hand the activation to another program's window instead of the owner.
        modal.reset();
        DestroyWindow(window);
    }
    TProgressWindow(const TProgressWindow&) = delete;
    TProgressWindow& operator=(const TProgressWindow&) = delete;

    HWND window = nullptr;
    HWND bar = nullptr;
    // "Cancelar", Escape and the close button all set it. The window stays, and keeps the
    // others from taking input, until the work has stopped and its owner closes it.
    bool cancelled = false;
    std::unique_ptr<TModalState> modal; // once shown

private:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
};

INT_PTR CALLBACK TProgressWindow::Proc(HWND window, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        return FALSE; // the focus is set once the window shows
    }
    // Escape and the close button come as IDCANCEL too.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        if (auto* self = reinterpret_cast<TProgressWindow*>(GetWindowLongPtrA(window, DWLP_USER)))
            self->cancelled = true;
        return TRUE;
    }
    return FALSE;
}

TProgressWindow::TProgressWindow(HWND owner, const std::string& caption, const std::string& text)
{
    // A modeless dialog: Escape, Enter and the close button work as in any dialog. Its parts are
    // placed in pixels below, so the template holds none.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    struct
    {
        DLGTEMPLATE dialog;
        WORD menu, windowClass, title;
    } const empty{{style, 0, 0, 0, 0, 0, 0}, 0, 0, 0};
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    window = CreateDialogIndirectParamA(instance, &empty.dialog, owner, &Proc,
                                        reinterpret_cast<LPARAM>(this));
    if (!window)
        throw Exception("Cannot create the progress window");
    SetWindowTextA(window, caption.c_str());

    // The owner's font, so that it looks like the owner.
    const auto font = owner ? reinterpret_cast<HFONT>(SendMessageA(owner, WM_GETFONT, 0, 0))
                            : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    RECT measured{0, 0, kTextWidth, 0};
    const HDC dc = GetDC(window);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    ReleaseDC(window, dc);
    const int textHeight = measured.bottom;

    int y = kMargin;
    const auto add = [&](const char* cls, const char* title, DWORD childStyle, int x, int cx,
                         int cy, int id) {
        const HWND control =
            CreateWindowExA(0, cls, title, WS_CHILD | WS_VISIBLE | childStyle, x, y, cx, cy, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return control;
    };
    add("STATIC", text.c_str(), SS_LEFT | SS_NOPREFIX, kMargin, kTextWidth, textHeight, kTextId);
    y += textHeight + 8;
    bar = add(PROGRESS_CLASSA, "", 0, kMargin, kTextWidth, kBarHeight, kBarId);
    SendMessageA(bar, PBM_SETRANGE32, 0, 100);
    y += kBarHeight + kMargin;
    const HWND button =
        add("BUTTON", "Cancelar", WS_TABSTOP | BS_DEFPUSHBUTTON,
            kMargin + (kTextWidth - kButtonWidth) / 2, kButtonWidth, kButtonHeight, IDCANCEL);
    y += kButtonHeight + kMargin;

    // Centred over the owner, or the screen without one.
    RECT frame{0, 0, kTextWidth + 2 * kMargin, y};
    AdjustWindowRectEx(&frame, style, FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE)));
    RECT over{};
    if (owner)
        GetWindowRect(owner, &over);
    else
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &over, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(window, nullptr, over.left + (over.right - over.left - width) / 2,
                 over.top + (over.bottom - over.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    modal = std::make_unique<TModalState>(window);
    ::ShowWindow(window, SW_SHOW);
    SetFocus(button);
}

TProgressDialog::TProgressDialog(TForm* Owner, const std::string& Caption, const std::string& Text)
    : m_owner(Owner), m_caption(Caption), m_text(Text), m_start(TClock::now())
{
}

TProgressDialog::~TProgressDialog() = default;

bool TProgressDialog::Visible() const
{
    return m_window && IsWindowVisible(m_window->window);
}

void TProgressDialog::ShowWindow()
{
    m_window = std::make_unique<TProgressWindow>(m_owner ? WindowOf(*m_owner) : nullptr, m_caption,
                                                 m_text);
}

void TProgressDialog::SetPosition(int Percent)
{
    SendMessageA(m_window->bar, PBM_SETPOS, static_cast<WPARAM>(Percent), 0);
}

void TProgressDialog::ProcessMessages()
{
    // Before the window shows nothing blocks the other windows, so input waits in the queue as
    // it did when the work never looked up; whatever modal window comes next keeps it from the
    // windows that window blocks.
    const HWND window = m_window ? m_window->window : nullptr;
    const UINT which =
        window ? PM_REMOVE : PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, which)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam)); // for the loop that ends the program
            return;
        }
        if (window && IsDialogMessageA(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool TProgressDialog::Cancelled() const
{
    return m_window && m_window->cancelled;
}

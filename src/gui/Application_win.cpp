// The application object over the Win32 message loop, and the message box over MessageBoxA.
#include "gui/Application.h"
#include "gui/Native_win.h"

#include <commctrl.h>
#include <vector>

namespace {

const char* const kBoxProcProperty = "TvlBoxProc";

// Keys for a form that sees them first reach its OnKeyDown before the control they are for, in
// whichever loop takes them from the queue: the application's own or a test's.
LRESULT CALLBACK KeyPreviewHook(int code, WPARAM wParam, LPARAM lParam) noexcept
{
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        auto* message = reinterpret_cast<MSG*>(lParam);
        if (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN) {
            TForm* form = KeyPreviewFormOf(message->hwnd);
            if (form && PreviewKey(*form, *message))
                message->message = WM_NULL; // taken: the control never sees it
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Escape and the close button answer IDCANCEL only in a box that has a Cancel button, and IDOK in
// a box with OK alone; a box with neither ignores them. Windows' own boxes follow these rules;
// Wine's end any box with IDCANCEL, so they are kept here for every box this program shows.
class TBoxRules
{
public:
    TBoxRules()
        : m_previous(s_current),
          m_hook(SetWindowsHookExA(WH_CBT, &WatchCreation, nullptr, GetCurrentThreadId()))
    {
        s_current = this;
    }
    ~TBoxRules()
    {
        if (m_hook)
            UnhookWindowsHookEx(m_hook);
        s_current = m_previous;
    }
    TBoxRules(const TBoxRules&) = delete;
    TBoxRules& operator=(const TBoxRules&) = delete;

private:
    // The first dialog made while the rules stand is the box.
    static LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam) noexcept
    {
        TBoxRules* self = s_current;
        if (code == HCBT_CREATEWND && self && !self->m_box) {
            const auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
            if (create->lpszClass == MAKEINTATOM(32770)) {
                self->m_box = reinterpret_cast<HWND>(wParam);
                SetPropA(self->m_box, kBoxProcProperty,
                         reinterpret_cast<HANDLE>(SetWindowLongPtrA(
                             self->m_box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProc))));
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        const auto original = reinterpret_cast<WNDPROC>(GetPropA(box, kBoxProcProperty));
        if (message == WM_NCDESTROY)
            RemovePropA(box, kBoxProcProperty);
        if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && !GetDlgItem(box, IDCANCEL)) {
            const HWND ok = GetDlgItem(box, IDOK);
            if (!ok)
                return 0;
            wParam = MAKEWPARAM(IDOK, BN_CLICKED);
            lParam = reinterpret_cast<LPARAM>(ok);
        }
        return CallWindowProcA(original, box, message, wParam, lParam);
    }

    static inline TBoxRules* s_current = nullptr;
    TBoxRules* m_previous;
    HHOOK m_hook;
    HWND m_box = nullptr;
};

} // namespace

TModalState::TModalState(HWND except) : m_except(except), m_focus(GetFocus())
{
    EnumThreadWindows(GetCurrentThreadId(), &DisableOne, reinterpret_cast<LPARAM>(this));
}

TModalState::~TModalState()
{
    for (HWND window : m_disabled)
        EnableWindow(window, TRUE);
    if (m_focus && IsWindow(m_focus))
        SetFocus(m_focus);
}

BOOL CALLBACK TModalState::DisableOne(HWND window, LPARAM self) noexcept
{
    auto* state = reinterpret_cast<TModalState*>(self);
    if (window == state->m_except || !IsWindowVisible(window) || !IsWindowEnabled(window))
        return TRUE;
    try {
        state->m_disabled.push_back(window);
    } catch (...) {
        return FALSE; // out of memory: leave the rest enabled
    }
    EnableWindow(window, FALSE);
    return TRUE;
}

// The application object lives as long as the program: the forms are destroyed by Run, never by
// a static destructor.
TApplication* Application = new TApplication;

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

// The program's arguments are main's as they are: Windows has no options of its own there.
void TApplication::Initialize(int& /*Argc*/, char** /*Argv*/)
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_ANIMATE_CLASS | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    RegisterWindowClasses();
    SetWindowsHookExA(WH_GETMESSAGE, &KeyPreviewHook, nullptr, GetCurrentThreadId());
}

void TApplication::Run()
{
    if (TForm* mainForm = MainForm()) {
        if (!mainForm->Visible())
            mainForm->Show();
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    DestroyForms();
}

std::string TApplication::ExeName() const
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string TApplication::Title() const
{
    return DefaultTitle(ExeName());
}

std::string DefaultTitle(const std::string& exeName)
{
    // Walk by characters: in a double-byte code page a trail byte may equal '\\'.
    const char* name = exeName.c_str();
    for (const char* at = name; *at; at = CharNextA(at))
        if (*at == '\\' || *at == '/' || *at == ':')
            name = at + 1;
    std::string title(name);
    title = title.substr(0, title.find('.'));
    if (!title.empty()) {
        const auto first = static_cast<std::size_t>(CharNextA(title.c_str()) - title.c_str());
        CharLowerBuffA(title.data() + first, static_cast<DWORD>(title.size() - first));
    }
    return title;
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags)
{
    // The owner is the box's own business: it disables and enables it itself.
    const HWND owner = GetActiveWindow();
    TModalState modal(owner);
    TBoxRules rules;
    return MessageBoxA(owner, Text.c_str(), Caption.c_str(), Flags);
}

// Forms over Win32: a form is a top-level window of the layer's own class, made from its layout
// (FormLayout_win.cpp) with its controls (FormControls_win.cpp) in it. Its window procedure paints
// the background, hides the window on closing, and gives keys to the form's OnKeyDown.
#include "gui/Forms_win.h"

#include "gui/Application.h"
#include "gui/Forms.h"
#include "system/Exceptions.h"

#include <map>
#include <memory>
#include <vector>

namespace {

const char* const kFormClass = "TvlForm";
// The window property that ties a window to its TFormImpl; the window procedure and the key
// preview both reach the object through it.
const char* const kFormProperty = "TvlForm";

// Null for a window that is no form, and for a form's window before WM_NCCREATE or after
// WM_NCDESTROY.
TFormImpl* FormImplOf(HWND window)
{
    return static_cast<TFormImpl*>(GetPropA(window, kFormProperty));
}

} // namespace

class TFormImpl
{
public:
    TFormImpl(TForm* form, const std::string& layoutName);
    ~TFormImpl();
    TFormImpl(const TFormImpl&) = delete;
    TFormImpl& operator=(const TFormImpl&) = delete;

    void Place();
    HWND Control(const std::string& name) const;

    // Called by the system, so no exception may leave it; noexcept turns an escaping one into
    // termination.
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    TForm* form;
    HWND window = nullptr;
    bool keyPreview = false;
    std::string position;
    TColour colour{COLOR_BTNFACE};
    // Owned here and lent to the controls as a bare handle, so it has to outlive their windows.
    TGdiHandle<HFONT> font;

private:
    // Makes the control of a layout's entry in the form's window or in its parent control.
    void AddControl(const TLayoutItem& item);

    // Filled in layout order, which is why a Parent can only name an earlier entry. A repeated
    // name keeps the later window.
    std::map<std::string, HWND> m_controls;
    std::vector<std::unique_ptr<TControlState>> m_states;
};

TFormImpl::TFormImpl(TForm* form_, const std::string& layoutName) : form(form_)
{
    const TLayout layout = LoadLayout(layoutName);
    const TProperties& properties = layout.form.properties;
    font = FontNamed(Property(properties, "Font", "MS Sans Serif,-11"));
    colour = ColourNamed(Property(properties, "Color", "clBtnFace"));
    position = Property(properties, "Position", "poDesigned");
    keyPreview = Property(properties, "KeyPreview") == "True";

    // Grows the client area to the whole window's size; left and top turn negative. With 3-pixel
    // borders and a 20-pixel caption, 300 x 200 becomes (-3, -23, 303, 203), hence a window of 306
    // x 226.
    RECT frame{0, 0, layout.cx, layout.cy};
    AdjustWindowRectEx(&frame, layout.style, FALSE, layout.exStyle);
    // Forms after the first belong to the main form: no taskbar button of their own.
    const TForm* mainForm = Application->MainForm();
    // The last argument reaches Proc in WM_NCCREATE. Messages arrive before this call returns,
    // while the member window is still null, so the font and colour that Proc uses are set above.
    // WS_VISIBLE is removed to keep the form hidden until Show.
    window = CreateWindowExA(
        layout.exStyle, kFormClass, layout.caption.c_str(), layout.style & ~WS_VISIBLE,
        CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
        mainForm ? WindowOf(*mainForm) : nullptr, nullptr, GetModuleHandleA(nullptr), this);
    if (!window)
        throw Exception("Cannot create the window \"" + layoutName + "\"");
    // The destructor does not run for an object whose constructor throws, so the window is
    // destroyed here, while the states of the controls already made still exist.
    try {
        for (const TLayoutItem& item : layout.items)
            AddControl(item);
    } catch (...) {
        DestroyWindow(window);
        throw;
    }
}

TFormImpl::~TFormImpl()
{
    DestroyWindow(window); // its controls with it, before their states go
}

void TFormImpl::AddControl(const TLayoutItem& item)
{
    TControlParent parent{window, nullptr, font.get(), colour};
    if (const std::string parentName = Property(item.properties, "Parent"); !parentName.empty()) {
        parent.window = Control(parentName);
        if (!parent.window)
            throw Exception("No control \"" + parentName + "\" before \"" + item.name + "\"");
        parent.state = StateOf(parent.window);
        // A parent without a state leaves the form's own font and colour in force.
        if (parent.state) {
            parent.font = parent.state->font;
            parent.colour = parent.state->colour;
        }
    }
    m_controls[item.name] = CreateControl(item, parent, m_states);
}

HWND TFormImpl::Control(const std::string& name) const
{
    const auto found = m_controls.find(name);
    return found == m_controls.end() ? nullptr : found->second;
}

// Centres the window over the work area or the main form; any other position leaves it where it
// is. Over a main form spanning 100 to 700, a window 306 wide gets its left edge at 100 + (600 -
// 306) / 2 = 247.
void TFormImpl::Place()
{
    RECT over{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &over, 0);
    if (position == "poMainFormCenter") {
        const TForm* mainForm = Application->MainForm();
        // The main form itself, or any form shown while the main one is hidden, is centred in the
        // work area instead.
        if (mainForm && mainForm != form && IsWindowVisible(WindowOf(*mainForm)))
            GetWindowRect(WindowOf(*mainForm), &over);
    } else if (position != "poScreenCenter") {
        return;
    }
    RECT own;
    GetWindowRect(window, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    SetWindowPos(window, nullptr, over.left + (over.right - over.left - width) / 2,
                 over.top + (over.bottom - over.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK TFormImpl::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == WM_NCCREATE)
        SetPropA(window, kFormProperty, reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    TFormImpl* self = FormImplOf(window);
    // Messages sent before WM_NCCREATE find no object yet and get the default treatment.
    if (!self)
        return DefWindowProcA(window, message, wParam, lParam);

    switch (message) {
    case WM_ERASEBKGND: {
        RECT rect;
        GetClientRect(window, &rect);
        const HBRUSH background = CreateSolidBrush(self->colour.Get());
        FillRect(reinterpret_cast<HDC>(wParam), &rect, background);
        DeleteObject(background);
        // Nonzero tells the system that the background is already erased.
        return 1;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(self->font.get());
    // Must not reach DefWindowProcA, which would destroy the window; the form keeps its handle and
    // can be shown again.
    case WM_CLOSE:
        // Closing hides the window; closing the main form ends the application's loop.
        ShowWindow(window, SW_HIDE);
        if (Application->MainForm() == self->form)
            PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A form with KeyPreview is the one KeyPreviewFormOf reports, so its keys are not offered
        // to the handler a second time here.
        if (!self->keyPreview) {
            const MSG key{window, message, wParam, lParam, 0, {}};
            if (PreviewKey(*self->form, key))
                return 0;
        }
        break;
    case WM_NCDESTROY:
        // From here on FormImplOf gives null for this window, so no later message touches the
        // object.
        RemovePropA(window, kFormProperty);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterWindowClasses()
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    // The background brush stays null, as WM_ERASEBKGND paints with each form's own colour.
    WNDCLASSEXA form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = &TFormImpl::Proc;
    form.hInstance = instance;
    form.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    form.lpszClassName = kFormClass;
    form.hIcon = LoadIconA(instance, "MAINICON");
    form.hIconSm = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, 16, 16, 0));
    RegisterClassExA(&form);
    RegisterControlClasses();
}

// The form to offer a key to before the given window sees it, or nullptr. GA_ROOT climbs through
// parents but not owners, so a control leads to its own form and never on to the main form that
// owns it.
TForm* KeyPreviewFormOf(HWND window)
{
    const TFormImpl* impl = window ? FormImplOf(GetAncestor(window, GA_ROOT)) : nullptr;
    return impl && impl->keyPreview ? impl->form : nullptr;
}

// True when the key should go no further: the handler set it to 0, or the form is no longer
// visible after the call.
bool PreviewKey(TForm& form, const MSG& message)
{
    if (!form.OnKeyDown)
        return false;
    Word key = static_cast<Word>(message.wParam);
    TShiftState shift = 0;
    // A negative state means the key is down.
    if (GetKeyState(VK_SHIFT) < 0)
        shift |= ssShift;
    if (GetKeyState(VK_MENU) < 0 || message.message == WM_SYSKEYDOWN)
        shift |= ssAlt;
    if (GetKeyState(VK_CONTROL) < 0)
        shift |= ssCtrl;
    CallEventHandler([&] { form.OnKeyDown(&form, key, shift); });
    return key == 0 || !IsWindowVisible(WindowOf(form));
}

HWND WindowOf(const TForm& form)
{
    return form.Impl()->window;
}

TForm::TForm(TComponent* /*Owner*/, const std::string& LayoutName)
    : m_impl(std::make_unique<TFormImpl>(this, LayoutName))
{
}

TForm::~TForm() = default;

void TForm::Show()
{
    m_impl->Place();
    // Runs before the window appears, so what the handler changes is there at first sight. It runs
    // on every Show, even when the form is already visible.
    CallEventHandler([this] {
        if (OnShow)
            OnShow(this);
    });
    ShowWindow(m_impl->window, SW_SHOW);
    SetForegroundWindow(m_impl->window);
}

void TForm::Close()
{
    // Takes the same path as the user's close button, and returns once the window is hidden.
    SendMessageA(m_impl->window, WM_CLOSE, 0, 0);
}

bool TForm::Visible() const
{
    return IsWindowVisible(m_impl->window) != FALSE;
}

std::string TForm::Caption() const
{
    return WindowText(m_impl->window);
}

TNativeControl* TForm::FindControl(const std::string& Name) const
{
    return NativeOf(m_impl->Control(Name));
}

// The forms' controls over Win32. Animations and progress bars are the system's own controls;
// the rest (speed buttons, panels, labels, notebooks and their pages) are windows of the layer's
// own classes that paint themselves as the class library's controls look. Here too are the
// members of the control classes of Forms.h (TControl, TSpeedButton, TNotebook, TGauge).
#include "gui/Application.h"
#include "gui/Forms.h"
#include "gui/Forms_win.h"
#include "system/Exceptions.h"

#include <commctrl.h>
#include <cstdlib>

namespace {

// CreateControl turns one layout entry into a child window: a system control for a gauge or an
// animation, otherwise a window of one of the two classes here, which RegisterControlClasses must
// have registered first. Each window of those classes has a TControlState with its look, its click
// handler and, for a notebook, its pages. The caller's vector owns that state and the window holds
// only a raw pointer to it, attached on WM_NCCREATE, so the state must outlive the window. The
// window procedures paint and track the mouse from it; the wrapper classes at the end reach it
// through StateOf.
const char* const kSpeedButtonClass = "TvlSpeedButton";
const char* const kPanelClass = "TvlPanel"; // panels, labels, notebooks and their pages
// The system's stock animations, in shell32.dll.
constexpr WORD kAviCopyFile = 161;

// A 1-pixel frame, as the class library draws bevels, leaving rect inside it.
void Frame3D(HDC dc, RECT& rect, COLORREF topLeft, COLORREF bottomRight)
{
    // ExtTextOutA with ETO_OPAQUE and no text just fills the rectangle with the background colour,
    // so no brush has to be made and deleted.
    const auto line = [dc](int x, int y, int cx, int cy, COLORREF colour) {
        SetBkColor(dc, colour);
        const RECT r{x, y, x + cx, y + cy};
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    };
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The top and left lines stop one pixel short, which leaves the top-right and bottom-left
    // corners to bottomRight. In a 10 by 5 rectangle the top line covers x 0 to 8, and the right
    // line takes x 9 over all 5 rows.
    line(rect.left, rect.top, w - 1, 1, topLeft);
    line(rect.left, rect.top, 1, h - 1, topLeft);
    line(rect.right - 1, rect.top, 1, h, bottomRight);
    line(rect.left, rect.bottom - 1, w, 1, bottomRight);
    // Shrinking the caller's rectangle lets a second call draw its bevel inside the first, and
    // keeps the caption off both.
    InflateRect(&rect, -1, -1);
}

// Panels, labels, notebooks and pages: a background, perhaps bevels, perhaps a caption.
void PaintPanel(HWND window, HDC dc)
{
    // The state must be attached already; PanelProc comes here only when it is.
    const TControlState& state = *StateOf(window);
    RECT rect;
    GetClientRect(window, &rect);
    const HBRUSH background = CreateSolidBrush(state.colour.Get());
    FillRect(dc, &rect, background);
    DeleteObject(background);
    // The kind has to be tested: CreateControl sets bevelOuter for any entry without a BevelOuter
    // property, so a label would get a raised edge too.
    if (state.kind == TControlKind::Panel) {
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
        if (state.bevelOuter)
            Frame3D(dc, rect, state.outerLowered ? dark : light, state.outerLowered ? light : dark);
        if (state.bevelInner)
            Frame3D(dc, rect, state.innerLowered ? dark : light, state.innerLowered ? light : dark);
    }
    const std::string caption = WindowText(window);
    if (caption.empty())
        return;
    const HGDIOBJ oldFont = SelectObject(dc, state.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, state.fontColour.Get());
    // DT_NOPREFIX makes an '&' in the caption show as itself instead of underlining the next
    // letter.
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &rect,
              state.textFormat | DT_NOPREFIX);
    // The device context may be the sender's own (WM_PRINTCLIENT), and a font must not be deleted
    // while it is selected, so the old one goes back.
    SelectObject(dc, oldFont);
}

// A raised button face, sunk while pressed, with the caption and the picture beside it centred
// together, 4 pixels apart.
void PaintSpeedButton(HWND window, HDC dc)
{
    const TControlState& state = *StateOf(window);
    RECT rect;
    GetClientRect(window, &rect);
    DrawFrameControl(dc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | (state.down ? DFCS_PUSHED : 0));
    const int shift = state.down ? 1 : 0;

    const std::string caption = WindowText(window);
    const HGDIOBJ oldFont = SelectObject(dc, state.font);
    SIZE text{};
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    // Zeroed, so that without a glyph the width stays 0 and both the layout sums and the drawing
    // below leave the picture out.
    BITMAP picture{};
    if (state.glyph.get())
        GetObjectA(state.glyph.get(), sizeof picture, &picture);
    // The gap counts only between two things. In a button 100 wide, a text of 40 and a picture of
    // 16 make 60, so left is 20: the picture stands at 20 and the text at 40, or with glyphRight
    // the text at 20 and the picture at 64. A pressed button adds 1 to each.
    const int spacing = picture.bmWidth > 0 && !caption.empty() ? 4 : 0;
    const int width = text.cx + spacing + picture.bmWidth;
    const int left = (rect.right - width) / 2 + shift;
    const int textLeft = state.glyphRight ? left : left + picture.bmWidth + spacing;
    const int pictureLeft = state.glyphRight ? left + text.cx + spacing : left;

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, state.fontColour.Get());
    TextOutA(dc, textLeft, (rect.bottom - text.cy) / 2 + shift, caption.c_str(),
             static_cast<int>(caption.size()));
    SelectObject(dc, oldFont);

    if (picture.bmWidth > 0) {
        TMemoryDC source(dc, state.glyph.get());
        // The picture's bottom-left pixel names the transparent colour: every pixel of that colour
        // lets the button face through.
        const COLORREF transparent = GetPixel(source.get(), 0, picture.bmHeight - 1);
        TransparentBlt(dc, pictureLeft, (rect.bottom - picture.bmHeight) / 2 + shift,
                       picture.bmWidth, picture.bmHeight, source.get(), 0, 0, picture.bmWidth,
                       picture.bmHeight, transparent);
    }
}

// The state that a control window was made with, kept from its first message on; none before.
TControlState* AttachedState(HWND window, UINT message, LPARAM lParam)
{
    // lpCreateParams is the last argument CreateControl gave to CreateWindowExA. Until this
    // message StateOf gives null, and the window procedures pass such messages to the default
    // handling.
    if (message == WM_NCCREATE)
        SetWindowLongPtrA(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    return StateOf(window);
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    const TControlState* state = AttachedState(window, message, lParam);
    if (!state)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        PaintPanel(window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    // The sender supplies the device context in wParam, so there is no BeginPaint and no update
    // region to validate.
    case WM_PRINTCLIENT:
        PaintPanel(window, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(state->font);
    // The default handling stores the new text, which PaintPanel reads back through WindowText;
    // without the invalidation the old caption would stay on the screen.
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return result;
    }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A speed button clicks when the mouse is released over it, as a push button does, but never
// takes the focus.
LRESULT CALLBACK SpeedButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    TControlState* state = AttachedState(window, message, lParam);
    if (!state)
        return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        PaintSpeedButton(window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintSpeedButton(window, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(state->font);
    case WM_SETCURSOR:
        // Only the client area gets the control's own cursor. TRUE ends the processing, as the
        // default handling would put the class's arrow back.
        if (state->cursor && LOWORD(lParam) == HTCLIENT) {
            SetCursor(state->cursor);
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // With the capture, moves and the release still arrive here when the mouse has left the
        // button, so it can rise outside and sink again on return.
        SetCapture(window);
        state->tracking = state->down = true;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        if (state->tracking) {
            RECT rect;
            GetClientRect(window, &rect);
            // Captured coordinates can be negative, left of or above the button: an x of -3
            // arrives as the word 65533, and only the cast to short makes it -3 again.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            const bool inside = PtInRect(&rect, at) != FALSE;
            if (inside != state->down) {
                state->down = inside;
                InvalidateRect(window, nullptr, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (state->tracking) {
            // Must be read before ReleaseCapture, which sends WM_CAPTURECHANGED at once and so
            // clears down; read afterwards, it would never report a click.
            const bool click = state->down;
            ReleaseCapture(); // WM_CAPTURECHANGED raises the button
            // Paints the raised button now, since the handler may run for long or open a modal box
            // before the next WM_PAINT is taken from the queue.
            UpdateWindow(window);
            // CallEventHandler stops any exception here; one that left this noexcept procedure
            // would end the program.
            if (click && state->onClick)
                CallEventHandler(state->onClick);
        }
        return 0;
    // This also comes when another window takes the capture in mid-press; the press is then
    // dropped without a click.
    case WM_CAPTURECHANGED:
        state->tracking = state->down = false;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return result;
    }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A control's window style: its entry's, always a child clipped by its siblings.
DWORD ChildStyle(const TLayoutItem& item)
{
    return WS_CHILD | WS_CLIPSIBLINGS | (item.style & ~WS_CHILD);
}

// A progress bar, or an animation that plays the system's stock one that its entry names.
HWND CreateSystemControl(const TLayoutItem& item, HWND parent)
{
    const TProperties& p = item.properties;
    const char* systemClass = item.kind == TControlKind::Animate ? ANIMATE_CLASSA : PROGRESS_CLASSA;
    const HWND control =
        CreateWindowExA(item.exStyle, systemClass, "", ChildStyle(item), item.x, item.y, item.cx,
                        item.cy, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!control)
        throw Exception("Cannot create the control \"" + item.name + "\"");
    if (Property(p, "CommonAVI") == "aviCopyFile") {
        // Where the system has no such animation, the control stays empty.
        static const HMODULE shell = LoadLibraryA("shell32.dll");
        if (shell && SendMessageA(control, ACM_OPENA, reinterpret_cast<WPARAM>(shell),
                                  reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(kAviCopyFile)))) {
            const auto frame = static_cast<WORD>(std::atoi(Property(p, "StopFrame", "0").c_str()));
            // Playing once from a frame to that same frame shows it as a still picture; without
            // StopFrame that is frame 0.
            SendMessageA(control, ACM_PLAY, 1, MAKELPARAM(frame, frame));
        }
    }
    return control;
}

} // namespace

TControlState* StateOf(HWND window)
{
    // Null when nothing was stored, as for the controls made by CreateSystemControl. The cast is
    // unchecked, so ask only about windows whose user data is a TControlState or empty.
    return reinterpret_cast<TControlState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

std::string WindowText(HWND window)
{
    // The extra character is for the NUL that GetWindowTextA writes. For "OK" the buffer has 3
    // characters, 2 are reported as copied, and the resize cuts the NUL off.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Parents must be created before their children, and a notebook's pages in their order, because a
// page's index is its place in the order of creation.
HWND CreateControl(const TLayoutItem& item, const TControlParent& parent,
                   std::vector<std::unique_ptr<TControlState>>& states)
{
    switch (item.kind) {
    case TControlKind::Gauge:
    case TControlKind::Animate:
        return CreateSystemControl(item, parent.window);
    case TControlKind::SpeedButton:
    case TControlKind::Panel:
    case TControlKind::Label:
    case TControlKind::Notebook:
    case TControlKind::Page:
        break; // the layer's own, below
    }

    const TProperties& p = item.properties;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    DWORD style = ChildStyle(item);
    auto state = std::make_unique<TControlState>();
    state->kind = item.kind;
    // A font named by the entry is owned by this state; otherwise the parent's handle is only
    // borrowed and must stay alive as long as this control uses it.
    if (p.count("Font")) {
        state->ownFont = FontNamed(Property(p, "Font"));
        state->font = state->ownFont.get();
    } else {
        state->font = parent.font;
    }
    if (p.count("Font.Color"))
        state->fontColour = ColourNamed(Property(p, "Font.Color"));
    // Panels and buttons have the face colour of their own; the rest show what is behind them.
    if (p.count("Color"))
        state->colour = ColourNamed(Property(p, "Color"));
    else if (state->kind == TControlKind::Panel && Property(p, "ParentColor") != "True")
        state->colour = {COLOR_BTNFACE};
    else
        state->colour = parent.colour;
    // Without properties a panel gets a raised outer bevel and no inner one.
    state->bevelOuter = Property(p, "BevelOuter", "bvRaised") != "bvNone";
    state->outerLowered = Property(p, "BevelOuter") == "bvLowered";
    state->bevelInner = Property(p, "BevelInner", "bvNone") != "bvNone";
    state->innerLowered = Property(p, "BevelInner") == "bvLowered";
    if (state->kind == TControlKind::Panel)
        state->textFormat = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
    const std::string alignment = Property(p, "Alignment", "taLeftJustify");
    if (state->kind == TControlKind::Label)
        state->textFormat = DT_SINGLELINE | (alignment == "taCenter"         ? DT_CENTER
                                             : alignment == "taRightJustify" ? DT_RIGHT
                                                                             : DT_LEFT);
    // The glyph names a bitmap resource of the executable. A missing one throws before the window
    // exists, so only the state is there to be released.
    if (const std::string glyph = Property(p, "Glyph"); !glyph.empty()) {
        state->glyph = TGdiHandle<HBITMAP>(static_cast<HBITMAP>(
            LoadImageA(instance, glyph.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        if (!state->glyph.get())
            throw Exception("No picture \"" + glyph + "\" for \"" + item.name + "\"");
    }
    state->glyphRight = Property(p, "Layout") == "blGlyphRight";
    if (Property(p, "Cursor") == "crHandPoint")
        state->cursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)); // IDC_HAND

    const char* windowClass =
        state->kind == TControlKind::SpeedButton ? kSpeedButtonClass : kPanelClass;
    if (state->kind == TControlKind::Page)
        style &= ~WS_VISIBLE; // the notebook shows its current page
    // Creation already sends messages to the window procedure, so what they read, such as the font
    // and the colours, is filled in above.
    const HWND control =
        CreateWindowExA(item.exStyle, windowClass, item.caption.c_str(), style, item.x, item.y,
                        item.cx, item.cy, parent.window, nullptr, instance, state.get());
    if (!control)
        throw Exception("Cannot create the control \"" + item.name + "\"");
    // Set before any page is created, since each page compares its own index with it on arrival.
    if (state->kind == TControlKind::Notebook)
        state->pageIndex = std::atoi(Property(p, "PageIndex", "0").c_str());
    if (state->kind == TControlKind::Page && parent.state &&
        parent.state->kind == TControlKind::Notebook) {
        auto* notebook = StateOf(parent.window);
        notebook->pages.push_back(control);
        // The page just added has index size - 1. With a PageIndex of 1 the first page compares 0
        // and stays hidden, the second compares 1 and is shown.
        if (static_cast<int>(notebook->pages.size()) - 1 == notebook->pageIndex)
            ShowWindow(control, SW_SHOWNA);
    }
    // Moving the unique_ptr leaves the state at its address, so the pointer held by the window
    // stays good.
    states.push_back(std::move(state));
    return control;
}

void RegisterControlClasses()
{
    WNDCLASSEXA control{};
    control.cbSize = sizeof control;
    control.hInstance = GetModuleHandleA(nullptr);
    control.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    // A change of size repaints the whole window, because centred captions and bevels move with
    // the edges.
    control.style = CS_HREDRAW | CS_VREDRAW;
    control.lpfnWndProc = &PanelProc;
    control.lpszClassName = kPanelClass;
    RegisterClassExA(&control);
    control.lpfnWndProc = &SpeedButtonProc;
    control.lpszClassName = kSpeedButtonClass;
    RegisterClassExA(&control);
}

TControl::TControl(TForm* Owner, const std::string& Name) : m_native(Owner->FindControl(Name))
{
    if (!m_native)
        throw Exception("The layout has no control named \"" + Name + "\"");
}

std::string TControl::Caption() const
{
    return WindowText(HwndOf(m_native));
}

bool TControl::Visible() const
{
    // IsWindowVisible also asks the parents: a label on a notebook page that is not the current
    // one counts as hidden.
    return IsWindowVisible(HwndOf(m_native)) != FALSE;
}

TSpeedButton::TSpeedButton(TForm* Owner, const std::string& Name) : TControl(Owner, Name)
{
    TControlState* state = StateOf(HwndOf(Native()));
    // Gauges and animations have no state, so the null test turns a wrong name into an exception.
    if (!state || state->kind != TControlKind::SpeedButton)
        throw Exception("The control \"" + Name + "\" is no speed button");
    // The lambda holds this, so the object must stay at its address while the control can be
    // clicked. OnClick is looked up at each click and may be assigned or changed later; a second
    // TSpeedButton for the same control would replace the first one's handler.
    state->onClick = [this] {
        if (OnClick)
            OnClick(this);
    };
}

void TSpeedButton::Click()
{
    // Runs the same handler as a mouse click, behind the same exception boundary, but without the
    // button's sinking and rising.
    CallEventHandler(StateOf(HwndOf(Native()))->onClick); // set by the constructor
}

int TNotebook::PageIndex() const
{
    return StateOf(HwndOf(Native()))->pageIndex;
}

void TNotebook::SetPageIndex(int Index)
{
    TControlState* state = StateOf(HwndOf(Native()));
    // An index outside the pages changes nothing: with 3 pages, 0 to 2 are accepted, and -1 or 3
    // leaves the current page showing.
    if (Index < 0 || Index >= static_cast<int>(state->pages.size()))
        return;
    state->pageIndex = Index;
    for (std::size_t i = 0; i < state->pages.size(); ++i)
        ShowWindow(state->pages[i], static_cast<int>(i) == Index ? SW_SHOWNA : SW_HIDE);
}

int TGauge::Progress() const
{
    return static_cast<int>(SendMessageA(HwndOf(Native()), PBM_GETPOS, 0, 0));
}

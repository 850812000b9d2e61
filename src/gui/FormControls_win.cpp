// Forms and controls over Win32.
//
// A layout is a DIALOGEX resource named after the unit (Principal.rc, BackUp.rc beside the
// units). The layer makes the windows itself rather than through the dialog manager, so that
// the numbers are pixels, as the class library's are, not dialog units; the size given is the
// client area's. STYLE and EXSTYLE are the form window's own. Each entry's data block holds its
// name in the unit, then its properties as Name=Value, read here:
//   TForm (the first entry: the form itself)  Font, Color, Position, KeyPreview
//   every control         Parent (the name of an earlier entry; default the form), Font,
//                         Font.Color, Color, ParentColor
//   TSpeedButton          Glyph (a BITMAP resource, its bottom-left pixel's colour drawn
//                         transparent), Layout (blGlyphLeft, blGlyphRight), Cursor (crHandPoint)
//   TPanel                BevelOuter (default bvRaised), BevelInner (default bvNone)
//   TLabel                Alignment (taLeftJustify, taCenter, taRightJustify)
//   TNotebook             PageIndex; its pages are the TPage entries whose Parent it is
//   TAnimate              CommonAVI (aviCopyFile), StopFrame
// Font is "name,height[,bold]", the height negative for character height in pixels. Colours are
// the class library's names (clBtnFace, clWindow, clWindowText, clSilver, clRed).
#include "gui/Application.h"
#include "gui/Forms.h"
#include "gui/Native_win.h"
#include "system/Exceptions.h"

#include <algorithm>
#include <commctrl.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

const char* const kFormClass = "TvlForm";
const char* const kSpeedButtonClass = "TvlSpeedButton";
const char* const kPanelClass = "TvlPanel"; // panels, labels, notebooks and their pages
const char* const kFormProperty = "TvlForm";
// The layouts' texts are Windows-1252, like every text of the program.
constexpr UINT kLayoutCodePage = 1252;
// The system's stock animations, in shell32.dll.
constexpr WORD kAviCopyFile = 161;

using TProperties = std::map<std::string, std::string>;

// A colour: one of the system's, looked up when drawn, or a fixed one.
struct TColour
{
    int system = -1;
    COLORREF rgb = 0;

    COLORREF Get() const { return system >= 0 ? GetSysColor(system) : rgb; }
};

TColour ColourNamed(const std::string& name)
{
    if (name == "clBtnFace")
        return {COLOR_BTNFACE};
    if (name == "clWindow")
        return {COLOR_WINDOW};
    if (name == "clWindowText")
        return {COLOR_WINDOWTEXT};
    if (name == "clSilver")
        return {-1, RGB(192, 192, 192)};
    if (name == "clRed")
        return {-1, RGB(255, 0, 0)};
    throw Exception("Unknown colour \"" + name + "\" in a layout");
}

// "Arial,-12,bold"
TGdiHandle<HFONT> FontNamed(const std::string& description)
{
    const auto comma = description.find(',');
    const std::string face = description.substr(0, comma);
    const std::string rest = comma == std::string::npos ? "" : description.substr(comma + 1);
    const int height = std::atoi(rest.c_str());
    const bool bold = rest.find(",bold") != std::string::npos;
    return TGdiHandle<HFONT>(CreateFontA(
        height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str()));
}

std::string Property(const TProperties& properties, const char* name, const char* otherwise = "")
{
    const auto found = properties.find(name);
    return found == properties.end() ? otherwise : found->second;
}

// What a control window of the layer's own classes knows of itself.
struct TControlState
{
    std::string kind; // the layout's class: TSpeedButton, TPanel, TLabel, TNotebook, TPage
    HFONT font = nullptr;
    TGdiHandle<HFONT> ownFont;
    TColour colour;
    TColour fontColour{COLOR_WINDOWTEXT};
    // TPanel
    bool bevelOuter = true, bevelInner = false, outerLowered = false, innerLowered = true;
    UINT textFormat = DT_SINGLELINE;
    // TSpeedButton
    TGdiHandle<HBITMAP> glyph;
    bool glyphRight = false;
    HCURSOR cursor = nullptr;
    bool down = false, tracking = false;
    std::function<void()> onClick;
    // TNotebook
    std::vector<HWND> pages;
    int pageIndex = 0;
};

TControlState* StateOf(HWND window)
{
    return reinterpret_cast<TControlState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// A 1-pixel frame, as the class library draws bevels, leaving rect inside it.
void Frame3D(HDC dc, RECT& rect, COLORREF topLeft, COLORREF bottomRight)
{
    const auto line = [dc](int x, int y, int cx, int cy, COLORREF colour) {
        SetBkColor(dc, colour);
        const RECT r{x, y, x + cx, y + cy};
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    };
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    line(rect.left, rect.top, w - 1, 1, topLeft);
    line(rect.left, rect.top, 1, h - 1, topLeft);
    line(rect.right - 1, rect.top, 1, h, bottomRight);
    line(rect.left, rect.bottom - 1, w, 1, bottomRight);
    InflateRect(&rect, -1, -1);
}

std::string WindowText(HWND window)
{
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Panels, labels, notebooks and pages: a background, perhaps bevels, perhaps a caption.
void PaintPanel(HWND window, HDC dc)
{
    const TControlState& state = *StateOf(window);
    RECT rect;
    GetClientRect(window, &rect);
    const HBRUSH background = CreateSolidBrush(state.colour.Get());
    FillRect(dc, &rect, background);
    DeleteObject(background);
    if (state.kind == "TPanel") {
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
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &rect,
              state.textFormat | DT_NOPREFIX);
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
    BITMAP picture{};
    if (state.glyph.get())
        GetObjectA(state.glyph.get(), sizeof picture, &picture);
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
        const COLORREF transparent = GetPixel(source.get(), 0, picture.bmHeight - 1);
        TransparentBlt(dc, pictureLeft, (rect.bottom - picture.bmHeight) / 2 + shift,
                       picture.bmWidth, picture.bmHeight, source.get(), 0, 0, picture.bmWidth,
                       picture.bmHeight, transparent);
    }
}

// The state that a control window was made with, kept from its first message on; none before.
TControlState* AttachedState(HWND window, UINT message, LPARAM lParam)
{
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
    case WM_PRINTCLIENT:
        PaintPanel(window, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(state->font);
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
        if (state->cursor && LOWORD(lParam) == HTCLIENT) {
            SetCursor(state->cursor);
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(window);
        state->tracking = state->down = true;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        if (state->tracking) {
            RECT rect;
            GetClientRect(window, &rect);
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
            const bool click = state->down;
            ReleaseCapture(); // WM_CAPTURECHANGED raises the button
            UpdateWindow(window);
            if (click && state->onClick)
                CallEventHandler(state->onClick);
        }
        return 0;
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

// The layout's binary form (DLGTEMPLATEEX), read with every step checked against its end.
class TTemplateReader
{
public:
    TTemplateReader(const BYTE* data, std::size_t size, std::string name)
        : m_start(data), m_at(data), m_end(data + size), m_name(std::move(name))
    {
    }

    WORD Word() { return Read<WORD>(); }
    DWORD Dword() { return Read<DWORD>(); }
    short Short() { return Read<short>(); }

    // A string, or an ordinal (returned as "#n"), or nothing.
    std::string StringOrOrdinal()
    {
        const WORD first = Word();
        if (first == 0)
            return {};
        if (first == 0xFFFF)
            return "#" + std::to_string(Word());
        m_at -= sizeof(WORD);
        return String();
    }

    std::string String()
    {
        std::wstring text;
        for (WORD c = Word(); c != 0; c = Word())
            text += static_cast<wchar_t>(c);
        if (text.empty())
            return {};
        const int n =
            WideCharToMultiByte(kLayoutCodePage, 0, text.data(), static_cast<int>(text.size()),
                                nullptr, 0, nullptr, nullptr);
        std::string narrow(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(kLayoutCodePage, 0, text.data(), static_cast<int>(text.size()),
                            narrow.data(), n, nullptr, nullptr);
        return narrow;
    }

    std::string Bytes(std::size_t count)
    {
        Need(count);
        std::string bytes(reinterpret_cast<const char*>(m_at), count);
        m_at += count;
        return bytes;
    }

    void AlignTo(std::size_t boundary)
    {
        const auto offset = static_cast<std::size_t>(m_at - m_start);
        Need((boundary - offset % boundary) % boundary);
        m_at += (boundary - offset % boundary) % boundary;
    }

private:
    template <class T> T Read()
    {
        Need(sizeof(T));
        T value;
        std::memcpy(&value, m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    void Need(std::size_t count) const
    {
        if (static_cast<std::size_t>(m_end - m_at) < count)
            throw Exception("The layout \"" + m_name + "\" is damaged");
    }

    const BYTE* m_start;
    const BYTE* m_at;
    const BYTE* m_end;
    std::string m_name;
};

struct TLayoutItem
{
    DWORD style, exStyle;
    short x, y, cx, cy;
    std::string windowClass, caption, name;
    TProperties properties;
};

struct TLayout
{
    DWORD style, exStyle;
    short cx, cy;
    std::string caption;
    TLayoutItem form;
    std::vector<TLayoutItem> items;
};

// "name\0Key=Value\0Key=Value\0"
void ReadNameAndProperties(const std::string& data, TLayoutItem& item)
{
    std::size_t at = 0;
    bool first = true;
    while (at < data.size()) {
        const std::size_t end = std::min(data.find('\0', at), data.size());
        const std::string entry = data.substr(at, end - at);
        at = end + 1;
        if (first) {
            item.name = entry;
            first = false;
        } else if (const auto equals = entry.find('='); equals != std::string::npos) {
            item.properties[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
    }
}

TLayout LoadLayout(const std::string& name)
{
    const HMODULE module = GetModuleHandleA(nullptr);
    const HRSRC found = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(5)); // RT_DIALOG
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    if (!loaded)
        throw Exception("No layout named \"" + name + "\"");
    TTemplateReader in(static_cast<const BYTE*>(LockResource(loaded)),
                       SizeofResource(module, found), name);

    TLayout layout{};
    if (in.Word() != 1 || in.Word() != 0xFFFF)
        throw Exception("The layout \"" + name + "\" is no DIALOGEX");
    in.Dword(); // help id
    layout.exStyle = in.Dword();
    layout.style = in.Dword();
    const WORD count = in.Word();
    in.Short();
    in.Short();
    layout.cx = in.Short();
    layout.cy = in.Short();
    in.StringOrOrdinal(); // menu
    in.StringOrOrdinal(); // class
    layout.caption = in.String();
    if (layout.style & (DS_SETFONT | DS_SHELLFONT)) {
        in.Word();
        in.Word();
        in.Bytes(2);
        in.String();
    }

    for (WORD i = 0; i < count; ++i) {
        in.AlignTo(4);
        TLayoutItem item{};
        in.Dword(); // help id
        item.exStyle = in.Dword();
        item.style = in.Dword();
        item.x = in.Short();
        item.y = in.Short();
        item.cx = in.Short();
        item.cy = in.Short();
        in.Dword(); // id: controls are found by name
        item.windowClass = in.StringOrOrdinal();
        CharUpperBuffA(item.windowClass.data(), static_cast<DWORD>(item.windowClass.size()));
        item.caption = in.StringOrOrdinal();
        const WORD extra = in.Word();
        ReadNameAndProperties(in.Bytes(extra), item);
        if (item.name.empty())
            throw Exception("An entry of the layout \"" + name + "\" has no name");
        if (i == 0 && item.windowClass == "TFORM")
            layout.form = std::move(item);
        else
            layout.items.push_back(std::move(item));
    }
    if (layout.form.name.empty())
        throw Exception("The layout \"" + name + "\" does not start with its TForm entry");
    return layout;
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

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    TForm* form;
    HWND window = nullptr;
    bool keyPreview = false;
    std::string position;
    TColour colour{COLOR_BTNFACE};
    TGdiHandle<HFONT> font;

private:
    void CreateControl(const TLayoutItem& item);

    std::map<std::string, HWND> m_controls;
    std::vector<std::unique_ptr<TControlState>> m_states;
};

namespace {

TFormImpl* FormImplOf(HWND window)
{
    return static_cast<TFormImpl*>(GetPropA(window, kFormProperty));
}

} // namespace

TFormImpl::TFormImpl(TForm* form_, const std::string& layoutName) : form(form_)
{
    const TLayout layout = LoadLayout(layoutName);
    const TProperties& properties = layout.form.properties;
    font = FontNamed(Property(properties, "Font", "MS Sans Serif,-11"));
    colour = ColourNamed(Property(properties, "Color", "clBtnFace"));
    position = Property(properties, "Position", "poDesigned");
    keyPreview = Property(properties, "KeyPreview") == "True";

    RECT frame{0, 0, layout.cx, layout.cy};
    AdjustWindowRectEx(&frame, layout.style, FALSE, layout.exStyle);
    // Forms after the first belong to the main form: no taskbar button of their own.
    const TForm* mainForm = Application->MainForm();
    window = CreateWindowExA(
        layout.exStyle, kFormClass, layout.caption.c_str(), layout.style & ~WS_VISIBLE,
        CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
        mainForm ? WindowOf(*mainForm) : nullptr, nullptr, GetModuleHandleA(nullptr), this);
    if (!window)
        throw Exception("Cannot create the window \"" + layoutName + "\"");
    try {
        for (const TLayoutItem& item : layout.items)
            CreateControl(item);
    } catch (...) {
        DestroyWindow(window);
        throw;
    }
}

TFormImpl::~TFormImpl()
{
    DestroyWindow(window); // its controls with it, before their states go
}

void TFormImpl::CreateControl(const TLayoutItem& item)
{
    const TProperties& p = item.properties;
    HWND parent = window;
    const TControlState* parentState = nullptr;
    if (const std::string parentName = Property(p, "Parent"); !parentName.empty()) {
        parent = Control(parentName);
        if (!parent)
            throw Exception("No control \"" + parentName + "\" before \"" + item.name + "\"");
        parentState = StateOf(parent);
    }
    const HFONT parentFont = parentState ? parentState->font : font.get();
    const TColour parentColour = parentState ? parentState->colour : colour;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (item.style & ~WS_CHILD);

    if (item.windowClass == "TANIMATE" || item.windowClass == "TGAUGE") {
        const char* systemClass = item.windowClass == "TANIMATE" ? ANIMATE_CLASSA : PROGRESS_CLASSA;
        const HWND control = CreateWindowExA(item.exStyle, systemClass, "", style, item.x, item.y,
                                             item.cx, item.cy, parent, nullptr, instance, nullptr);
        if (!control)
            throw Exception("Cannot create the control \"" + item.name + "\"");
        m_controls[item.name] = control;
        if (Property(p, "CommonAVI") == "aviCopyFile") {
            // Where the system has no such animation, the control stays empty.
            static const HMODULE shell = LoadLibraryA("shell32.dll");
            if (shell && SendMessageA(control, ACM_OPENA, reinterpret_cast<WPARAM>(shell),
                                      reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(kAviCopyFile)))) {
                const auto frame =
                    static_cast<WORD>(std::atoi(Property(p, "StopFrame", "0").c_str()));
                SendMessageA(control, ACM_PLAY, 1, MAKELPARAM(frame, frame));
            }
        }
        return;
    }

    auto state = std::make_unique<TControlState>();
    state->kind = item.windowClass == "TSPEEDBUTTON" ? "TSpeedButton"
                  : item.windowClass == "TPANEL"     ? "TPanel"
                  : item.windowClass == "TLABEL"     ? "TLabel"
                  : item.windowClass == "TNOTEBOOK"  ? "TNotebook"
                  : item.windowClass == "TPAGE"      ? "TPage"
                                                     : "";
    if (state->kind.empty())
        throw Exception("Unknown control class \"" + item.windowClass + "\" in a layout");
    if (p.count("Font")) {
        state->ownFont = FontNamed(Property(p, "Font"));
        state->font = state->ownFont.get();
    } else {
        state->font = parentFont;
    }
    if (p.count("Font.Color"))
        state->fontColour = ColourNamed(Property(p, "Font.Color"));
    // Panels and buttons have the face colour of their own; the rest show what is behind them.
    if (p.count("Color"))
        state->colour = ColourNamed(Property(p, "Color"));
    else if (state->kind == "TPanel" && Property(p, "ParentColor") != "True")
        state->colour = {COLOR_BTNFACE};
    else
        state->colour = parentColour;
    state->bevelOuter = Property(p, "BevelOuter", "bvRaised") != "bvNone";
    state->outerLowered = Property(p, "BevelOuter") == "bvLowered";
    state->bevelInner = Property(p, "BevelInner", "bvNone") != "bvNone";
    state->innerLowered = Property(p, "BevelInner") == "bvLowered";
    if (state->kind == "TPanel")
        state->textFormat = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
    const std::string alignment = Property(p, "Alignment", "taLeftJustify");
    if (state->kind == "TLabel")
        state->textFormat = DT_SINGLELINE | (alignment == "taCenter"         ? DT_CENTER
                                             : alignment == "taRightJustify" ? DT_RIGHT
                                                                             : DT_LEFT);
    if (const std::string glyph = Property(p, "Glyph"); !glyph.empty()) {
        state->glyph = TGdiHandle<HBITMAP>(static_cast<HBITMAP>(
            LoadImageA(instance, glyph.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        if (!state->glyph.get())
            throw Exception("No picture \"" + glyph + "\" for \"" + item.name + "\"");
    }
    state->glyphRight = Property(p, "Layout") == "blGlyphRight";
    if (Property(p, "Cursor") == "crHandPoint")
        state->cursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)); // IDC_HAND

    const char* windowClass = state->kind == "TSpeedButton" ? kSpeedButtonClass : kPanelClass;
    if (state->kind == "TPage")
        style &= ~WS_VISIBLE; // the notebook shows its current page
    const HWND control =
        CreateWindowExA(item.exStyle, windowClass, item.caption.c_str(), style, item.x, item.y,
                        item.cx, item.cy, parent, nullptr, instance, state.get());
    if (!control)
        throw Exception("Cannot create the control \"" + item.name + "\"");
    if (state->kind == "TNotebook")
        state->pageIndex = std::atoi(Property(p, "PageIndex", "0").c_str());
    if (state->kind == "TPage" && parentState && parentState->kind == "TNotebook") {
        auto* notebook = StateOf(parent);
        notebook->pages.push_back(control);
        if (static_cast<int>(notebook->pages.size()) - 1 == notebook->pageIndex)
            ShowWindow(control, SW_SHOWNA);
    }
    m_controls[item.name] = control;
    m_states.push_back(std::move(state));
}

HWND TFormImpl::Control(const std::string& name) const
{
    const auto found = m_controls.find(name);
    return found == m_controls.end() ? nullptr : found->second;
}

void TFormImpl::Place()
{
    RECT over{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &over, 0);
    if (position == "poMainFormCenter") {
        const TForm* mainForm = Application->MainForm();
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
    if (!self)
        return DefWindowProcA(window, message, wParam, lParam);

    switch (message) {
    case WM_ERASEBKGND: {
        RECT rect;
        GetClientRect(window, &rect);
        const HBRUSH background = CreateSolidBrush(self->colour.Get());
        FillRect(reinterpret_cast<HDC>(wParam), &rect, background);
        DeleteObject(background);
        return 1;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(self->font.get());
    case WM_CLOSE:
        // Closing hides the window; closing the main form ends the application's loop.
        ShowWindow(window, SW_HIDE);
        if (Application->MainForm() == self->form)
            PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!self->keyPreview) {
            const MSG key{window, message, wParam, lParam, 0, {}};
            if (PreviewKey(*self->form, key))
                return 0;
        }
        break;
    case WM_NCDESTROY:
        RemovePropA(window, kFormProperty);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterWindowClasses()
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = &TFormImpl::Proc;
    form.hInstance = instance;
    form.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    form.lpszClassName = kFormClass;
    form.hIcon = LoadIconA(instance, "MAINICON");
    form.hIconSm = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, 16, 16, 0));
    RegisterClassExA(&form);

    WNDCLASSEXA control{};
    control.cbSize = sizeof control;
    control.hInstance = instance;
    control.hCursor = form.hCursor;
    control.style = CS_HREDRAW | CS_VREDRAW;
    control.lpfnWndProc = &PanelProc;
    control.lpszClassName = kPanelClass;
    RegisterClassExA(&control);
    control.lpfnWndProc = &SpeedButtonProc;
    control.lpszClassName = kSpeedButtonClass;
    RegisterClassExA(&control);
}

TForm* KeyPreviewFormOf(HWND window)
{
    const TFormImpl* impl = window ? FormImplOf(GetAncestor(window, GA_ROOT)) : nullptr;
    return impl && impl->keyPreview ? impl->form : nullptr;
}

bool PreviewKey(TForm& form, const MSG& message)
{
    if (!form.OnKeyDown)
        return false;
    Word key = static_cast<Word>(message.wParam);
    TShiftState shift = 0;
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
    CallEventHandler([this] {
        if (OnShow)
            OnShow(this);
    });
    ShowWindow(m_impl->window, SW_SHOW);
    SetForegroundWindow(m_impl->window);
}

void TForm::Close()
{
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
    return IsWindowVisible(HwndOf(m_native)) != FALSE;
}

TSpeedButton::TSpeedButton(TForm* Owner, const std::string& Name) : TControl(Owner, Name)
{
    TControlState* state = StateOf(HwndOf(Native()));
    if (!state || state->kind != "TSpeedButton")
        throw Exception("The control \"" + Name + "\" is no speed button");
    state->onClick = [this] {
        if (OnClick)
            OnClick(this);
    };
}

void TSpeedButton::Click()
{
    CallEventHandler(StateOf(HwndOf(Native()))->onClick); // set by the constructor
}

int TNotebook::PageIndex() const
{
    return StateOf(HwndOf(Native()))->pageIndex;
}

void TNotebook::SetPageIndex(int Index)
{
    TControlState* state = StateOf(HwndOf(Native()));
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

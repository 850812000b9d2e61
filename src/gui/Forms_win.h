// What the Win32 forms' three files share: a form's layout as read from the program's resources
// (FormLayout_win.cpp), and the controls made from its entries (FormControls_win.cpp), which the
// forms (Forms_win.cpp) put in their windows.
#pragma once

#include "gui/Native_win.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The layout

using TProperties = std::map<std::string, std::string>;

// The property of that name, or otherwise when the entry has none.
std::string Property(const TProperties& properties, const char* name, const char* otherwise = "");

// A colour: one of the system's, looked up when drawn, or a fixed one.
struct TColour
{
    int system = -1;
    COLORREF rgb = 0;

    COLORREF Get() const { return system >= 0 ? GetSysColor(system) : rgb; }
};

// A colour by the class library's name; raises Exception for a name it does not know.
TColour ColourNamed(const std::string& name);
// A font by its description, "Arial,-12,bold".
TGdiHandle<HFONT> FontNamed(const std::string& description);

// The kinds of control that a layout holds, by its entries' classes: TSpeedButton, TPanel,
// TLabel, TNotebook, TPage, TGauge, TAnimate.
enum class TControlKind
{
    SpeedButton,
    Panel,
    Label,
    Notebook,
    Page,
    Gauge,
    Animate
};

// An entry of a layout: the form itself, or one of its controls.
struct TLayoutItem
{
    DWORD style, exStyle;
    short x, y, cx, cy;
    TControlKind kind; // a control's; the form's entry has none
    std::string caption, name;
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

// The layout of that name. Raises Exception when there is none, or it is damaged.
TLayout LoadLayout(const std::string& name);

// The controls

// What a control window of the layer's own classes knows of itself.
struct TControlState
{
    TControlKind kind; // SpeedButton, Panel, Label, Notebook or Page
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

// The state that a control of the layer's own classes was made with.
TControlState* StateOf(HWND window);

// A window's caption, or a control's text.
std::string WindowText(HWND window);

// Where a control goes: the form's window, or the control that its Parent property names; and
// what it takes from there unless its entry says otherwise.
struct TControlParent
{
    HWND window;
    const TControlState* state; // nullptr when the parent is the form
    HFONT font;
    TColour colour;
};

// Makes the window of a layout's control. The state of a control of the layer's own classes
// goes to states, which must outlive the window. Raises Exception when the entry is wrong.
HWND CreateControl(const TLayoutItem& item, const TControlParent& parent,
                   std::vector<std::unique_ptr<TControlState>>& states);

// Registers the window classes of the layer's own controls; once, with the form's.
void RegisterControlClasses();

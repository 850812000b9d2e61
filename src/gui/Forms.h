// Forms and controls: the front end's small stand-in for the VCL's TForm and its controls.
//
// A form loads the layout named after its unit ("Principal" for TForm1), and each control member
// binds to the element of that layout that has its name, as the VCL binds a form's published
// fields to its .dfm. The headers name no toolkit type: the Qt implementation is in *_qt.cpp
// (layouts are Designer .ui files), the Win32 one in *_win.cpp (layouts in .rc files).
//
// Texts crossing this layer are the program's narrow strings, in the encoding of its paths and
// of the system's messages: UTF-8 on Linux (the sources are UTF-8), converted at Qt's boundary
// (QString::fromUtf8); on Windows the ANSI code page, to which the build compiles the literals
// (Windows-1252), passed to the A entries as they are.
//
// Event handlers are always called through CallEventHandler (Application.h): an exception that
// leaves a handler goes to the application's default error report, never to the event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class TObject
{
public:
    virtual ~TObject() = default;
};

class TComponent : public TObject
{
};

using Word = std::uint16_t;

// Virtual-key codes (Win32 values) that the handlers compare against.
namespace VK {
constexpr Word Return = 13;
constexpr Word Escape = 27;
} // namespace VK

// The modifier keys held during a key press (VCL's TShiftState, as bits).
using TShiftState = unsigned;
constexpr TShiftState ssShift = 0x1;
constexpr TShiftState ssAlt = 0x2;
constexpr TShiftState ssCtrl = 0x4;

using TNotifyEvent = std::function<void(TObject* Sender)>;
// Key is the virtual-key code; a handler that sets it to 0 keeps the key from the control.
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;

// An event bound to a method, like a VCL __closure:  btn.OnClick = Closure(this, &TForm1::xClick);
template <class C, class... A> auto Closure(C* object, void (C::*method)(A...))
{
    return [object, method](A... args) { (object->*method)(std::forward<A>(args)...); };
}

class TFormImpl;      // the implementation's window; defined by each implementation
class TNativeControl; // the implementation's element of a layout; never defined, only pointed to

class TForm : public TComponent
{
public:
    // Loads the layout LayoutName, hidden. Raises Exception when there is no such layout.
    TForm(TComponent* Owner, const std::string& LayoutName);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // Shows the window (OnShow runs first), placed as its layout's Position says.
    void Show();
    // Hides the window; closing the main form ends the application's loop.
    void Close();
    bool Visible() const;
    std::string Caption() const;

    // Runs each time the window is shown.
    TNotifyEvent OnShow;
    // Runs for each key pressed while the window is active, before the focused control sees it
    // when the layout sets KeyPreview, else only when the window itself has the focus.
    TKeyEvent OnKeyDown;

    // For the implementation: the layout's element of that name, or nullptr.
    TNativeControl* FindControl(const std::string& Name) const;
    TFormImpl* Impl() const { return m_impl.get(); }

private:
    std::unique_ptr<TFormImpl> m_impl;
};

// A control of a form's layout, found by its name. Raises Exception when the layout has no
// element of that name, so a layout and its unit cannot drift apart unnoticed.
class TControl : public TComponent
{
public:
    TControl(TForm* Owner, const std::string& Name);
    std::string Caption() const;
    bool Visible() const;
    TNativeControl* Native() const { return m_native; }

private:
    TNativeControl* m_native;
};

class TSpeedButton : public TControl
{
public:
    TSpeedButton(TForm* Owner, const std::string& Name);
    // Runs OnClick as a click by the user would.
    void Click();
    TNotifyEvent OnClick;
};

class TPanel : public TControl
{
public:
    using TControl::TControl;
};

class TLabel : public TControl
{
public:
    using TControl::TControl;
};

// Pages stacked in one place, one visible, no tabs.
class TNotebook : public TControl
{
public:
    using TControl::TControl;
    int PageIndex() const;
    void SetPageIndex(int Index);
};

class TGauge : public TControl
{
public:
    using TControl::TControl;
    int Progress() const;
};

class TAnimate : public TControl
{
public:
    using TControl::TControl;
};

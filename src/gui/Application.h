// The application object: the front end's small stand-in for the VCL's TApplication.
// Toolkit-neutral: Application_qt.cpp implements it over Qt 6 Widgets, Application_win.cpp over
// Win32. Texts: see Forms.h.
#pragma once

#include "gui/Forms.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Style words of the message box (Win32 values, as MessageBoxA takes them).
namespace MB {
constexpr unsigned Ok = 0x0;
constexpr unsigned OkCancel = 0x1;
constexpr unsigned AbortRetryIgnore = 0x2;
constexpr unsigned YesNoCancel = 0x3;
constexpr unsigned YesNo = 0x4;
constexpr unsigned RetryCancel = 0x5;
constexpr unsigned IconError = 0x10;
constexpr unsigned IconQuestion = 0x20;
constexpr unsigned IconWarning = 0x30;
constexpr unsigned IconInformation = 0x40;
constexpr unsigned DefButton2 = 0x100;
constexpr unsigned DefButton3 = 0x200;
} // namespace MB

// Codes of the button that closed a message box (Win32 values).
namespace ID {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
} // namespace ID

class TApplication : public TComponent
{
public:
    TApplication();
    ~TApplication() override;

    // Starts the platform's side (on Qt: the QApplication and Qt's translations for the user's
    // locale). Argc and Argv are main's, and must outlive the application: the toolkit takes out
    // the options that are its own (Qt's -platform, -display, ...) and leaves the rest.
    void Initialize(int& Argc, char** Argv);
    // Creates a form owned by the application; the first one created is the main form.
    template <class TFormClass> void CreateForm(TFormClass*& Reference)
    {
        auto form = std::make_unique<TFormClass>(this);
        Reference = form.get();
        AddForm(std::move(form), [&Reference] { Reference = nullptr; });
    }
    // Shows the main form, unless it is shown already, and runs the message loop until the main
    // form is closed; then destroys the forms, newest first.
    void Run();
    TForm* MainForm() const;

    // The executable's full path.
    std::string ExeName() const;
    // The platform's default title: the executable's name without its folder and without
    // everything from its first dot on, every character after the first in lower case.
    std::string Title() const;

    // A modal message box owned by the active window (or the main form, when it shows and no
    // window is active yet, as right after the start): the others are disabled while it is open
    // and the focus goes back when it closes. Flags are MB:: words; the result is an ID:: code.
    // A lone "\r" in Text starts a new line; texts are plain, never markup. A box without a
    // Cancel button ignores Escape and its close button, except a box with OK alone.
    int MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags = MB::Ok);

    // The default error report for the exception being handled: nothing for EAbort, else
    // ShowException. Never throws.
    void HandleException() noexcept;
    // A box captioned Title() with the error icon and OK, showing the exception's message with
    // the full-stop rule (ErrorReportText). Nothing for EAbort.
    void ShowException(const std::exception& E);

private:
    void AddForm(std::unique_ptr<TForm> form, std::function<void()> forget);
    void DestroyForms();

    struct TOwnedForm
    {
        std::unique_ptr<TForm> form;
        std::function<void()> forget; // clears the caller's reference when the form goes
    };
    std::vector<TOwnedForm> m_forms;
};

extern TApplication* Application;

// The one boundary between the platform's event loop and the program's event handlers: runs
// the handler and hands any exception that leaves it to Application->HandleException.
void CallEventHandler(const std::function<void()>& handler) noexcept;

// The title rule of TApplication::Title, from an executable's path.
std::string DefaultTitle(const std::string& exeName);
// The default error report's text: the message, with a full stop appended when the code of its
// last character is greater than that of the full stop (after a letter or a digit, but not after
// ".", ")" or "!"). Empty stays empty.
std::string ErrorReportText(const std::string& message);

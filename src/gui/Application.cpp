// The parts of the application object that are the same on every platform: the error report
// and the boundary that every event handler is called through.
#include "gui/Application.h"

#include "system/Exceptions.h"

void CallEventHandler(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        Application->HandleException();
    }
}

std::string ErrorReportText(const std::string& message)
{
    // Compared as unsigned bytes: every byte of a multi-byte character is above '.'.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

void TApplication::HandleException() noexcept
{
    try {
        throw;
    } catch (const EAbort&) {
        // The silent exception: it ends the command and says nothing.
    } catch (const std::exception& error) {
        try {
            ShowException(error);
        } catch (...) {
            // Nothing is left to report with; the loop goes on.
        }
    } catch (...) {
        try {
            ShowException(Exception("Unknown exception"));
        } catch (...) {
        }
    }
}

void TApplication::ShowException(const std::exception& E)
{
    if (dynamic_cast<const EAbort*>(&E))
        return;
    const auto* own = dynamic_cast<const Exception*>(&E);
    // The detail (the system's or zlib's own words) is for the command line; the box shows the
    // message alone.
    const std::string message = own ? own->Message() : E.what();
    MessageBox(ErrorReportText(message), Title(), MB::Ok | MB::IconError);
}

TForm* TApplication::MainForm() const
{
    return m_forms.empty() ? nullptr : m_forms.front().form.get();
}

void TApplication::AddForm(std::unique_ptr<TForm> form, std::function<void()> forget)
{
    m_forms.push_back({std::move(form), std::move(forget)});
}

void TApplication::DestroyForms()
{
    while (!m_forms.empty()) {
        m_forms.back().forget();
        m_forms.pop_back();
    }
}

#include "cli/Json.h"

#include "cli/Console.h"

TJson JsonText(const std::string& text)
{
    return ProgramTextToUtf8(text);
}

void WriteJson(const TJson& document)
{
    // The text is valid UTF-8 already (JsonText); replace rather than throw all the same, since
    // a report must never fail for a name.
    WriteOut(document.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n",
             TTextEncoding::Utf8);
}

// The forms' layouts over Win32: read from the program's resources.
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
#include "gui/Forms_win.h"
#include "system/Exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The layouts' texts are Windows-1252, like every text of the program.
constexpr UINT kLayoutCodePage = 1252;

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

// The kind of a control by its entry's class, in capitals.
TControlKind ControlKindNamed(const std::string& windowClass)
{
    static const std::pair<const char*, TControlKind> kinds[] = {
        {"TSPEEDBUTTON", TControlKind::SpeedButton},
        {"TPANEL", TControlKind::Panel},
        {"TLABEL", TControlKind::Label},
        {"TNOTEBOOK", TControlKind::Notebook},
        {"TPAGE", TControlKind::Page},
        {"TGAUGE", TControlKind::Gauge},
        {"TANIMATE", TControlKind::Animate},
    };
    for (const auto& [name, kind] : kinds)
        if (windowClass == name)
            return kind;
    throw Exception("Unknown control class \"" + windowClass + "\" in a layout");
}

} // namespace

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

std::string Property(const TProperties& properties, const char* name, const char* otherwise)
{
    const auto found = properties.find(name);
    return found == properties.end() ? otherwise : found->second;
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
        std::string windowClass = in.StringOrOrdinal();
        CharUpperBuffA(windowClass.data(), static_cast<DWORD>(windowClass.size()));
        item.caption = in.StringOrOrdinal();
        const WORD extra = in.Word();
        ReadNameAndProperties(in.Bytes(extra), item);
        if (item.name.empty())
            throw Exception("An entry of the layout \"" + name + "\" has no name");
        if (i == 0 && windowClass == "TFORM") {
            layout.form = std::move(item);
        } else {
            item.kind = ControlKindNamed(windowClass);
            layout.items.push_back(std::move(item));
        }
    }
    if (layout.form.name.empty())
        throw Exception("The layout \"" + name + "\" does not start with its TForm entry");
    return layout;
}

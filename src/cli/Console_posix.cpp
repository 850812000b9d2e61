#include "cli/Console.h"
#include "system/Paths.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

void WriteOut(const std::string& text, TTextEncoding)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    FlushOut();
}

void FlushOut()
{
    // A write that failed before (the buffer of the C library filled up) said why then.
    const int before = std::ferror(stdout) ? errno : 0;
    if (std::fflush(stdout) != 0)
        throw EOutputError(SysErrorMessage(errno));
    if (std::ferror(stdout))
        throw EOutputError(SysErrorMessage(before != 0 ? before : EIO));
}

void WriteErr(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

bool StdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

std::size_t DisplayWidth(const std::string& text)
{
    return CharLength(text);
}

namespace {

// The length of the UTF-8 character that starts at bytes[i], and its code point; 0 when none
// does (a stray or cut byte, an overlong form, a surrogate).
std::size_t Utf8Character(const unsigned char* bytes, std::size_t size, std::size_t i,
                          std::uint32_t& code)
{
    const unsigned char lead = bytes[i];
    // The length of the character that lead starts, and the least code point of that length (so
    // that an overlong form is refused).
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead < 0x80)
        length = 1;
    else if (lead >= 0xC2 && lead < 0xE0)
        length = 2, least = 0x80;
    else if (lead >= 0xE0 && lead < 0xF0)
        length = 3, least = 0x800;
    else if (lead >= 0xF0 && lead < 0xF5)
        length = 4, least = 0x10000;
    bool valid = length > 0 && i + length <= size;
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; valid && k < length; ++k) {
        valid = (bytes[i + k] & 0xC0) == 0x80;
        code = code << 6 | (bytes[i + k] & 0x3F);
    }
    valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid ? length : 0;
}

} // namespace

std::size_t CharacterAt(const std::string& text, std::size_t at)
{
    std::uint32_t code;
    return Utf8Character(reinterpret_cast<const unsigned char*>(text.data()), text.size(), at,
                         code);
}

std::string ProgramTextToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code;
        const std::size_t length = Utf8Character(bytes, text.size(), i, code);
        if (length > 0) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

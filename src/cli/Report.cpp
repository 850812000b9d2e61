/*
 * Turns exceptions and the states of backups and databases into a TOcorrido, and that into the
 * lines the user reads. The Describe overloads choose the words, InWords joins them, and
 * ReportError and ReportWarning pass the line through Shown before it reaches stderr. The size
 * functions share Scaled, so both pick the same unit for the same number.
 */
#include "cli/Report.h"

#include "cli/Console.h"
#include "mdb/VerificaBanco.h"
#include "system/Exceptions.h"

#include <cstdio>

void ReportError(const std::string& subject, const TOcorrido& ocorrido)
{
    std::string line = "tvl: ";
    if (!subject.empty())
        line += subject + ": ";
    // The line break is added after Shown, which would otherwise escape it as "\n".
    WriteErr(Shown(line + InWords(ocorrido)) + "\n");
}

void ReportFailure(const std::string& subject, const Exception& e)
{
    // Only stream errors carry a file name; for any other exception, or an empty name, the subject
    // of the command stands in.
    const auto* stream = dynamic_cast<const EStreamError*>(&e);
    ReportError(stream && !stream->FileName().empty() ? stream->FileName() : subject, Describe(e));
}

void ReportWarning(const std::string& subject, const std::string& what)
{
    WriteErr(Shown("tvl: warning: " + subject + ": " + what) + "\n");
}

namespace {

// A byte as `ls -b` escapes it: a letter for the controls that C names, else three octal digits.
std::string Escaped(unsigned char byte)
{
    // The codes 7 to 13 are consecutive in the order of the letters: byte 11 gives index 4, "v".
    if (byte >= '\a' && byte <= '\r')
        return {'\\', "abtnvfr"[byte - '\a']};
    char octal[8];
    // Zero padding keeps three digits: byte 27 is written "\033".
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    return octal;
}

// Whether the character of length bytes at text[at] is one that a terminal acts on rather than
// shows; length 0 is a byte that starts no character at all.
bool IsControl(const std::string& text, std::size_t at, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 0)
        return true;
    // Below 0x20 are the ASCII controls, and 0x7F is DEL.
    if (length == 1)
        return lead < 0x20 || lead == 0x7F;
    // U+0080 to U+009F, the C1 controls (CSI among them)
    return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

} // namespace

std::string Shown(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharacterAt(text, i);
        // A byte that starts no character counts as one, or the loop would never move past it.
        const std::size_t taken = length == 0 ? 1 : length;
        if (IsControl(text, i, length)) {
            // Every byte of a control character is escaped by itself, so a C1 control such as C2
            // 9B comes out as "\302\233".
            for (std::size_t k = 0; k < taken; ++k)
                shown += Escaped(static_cast<unsigned char>(text[i + k]));
        } else {
            shown.append(text, i, taken);
        }
        i += taken;
    }
    return shown;
}

std::string InWords(const TOcorrido& ocorrido)
{
    return ocorrido.palavras.empty() ? ocorrido.fato
                                     : ocorrido.fato + " (" + ocorrido.palavras + ")";
}

// The first type that matches wins, so an exception type derived from another one tested here has
// to come before it.
TOcorrido Describe(const Exception& e)
{
    if (dynamic_cast<const EFileExists*>(&e))
        return {"already exists", "use --force to replace it"};
    if (const auto* open = dynamic_cast<const EFOpenError*>(&e))
        return {"cannot open", open->Reason()};
    if (const auto* create = dynamic_cast<const EFCreateError*>(&e))
        return {"cannot create", create->Reason()};
    if (dynamic_cast<const EReadError*>(&e))
        return {"cannot read", e.Detail()};
    if (dynamic_cast<const EWriteError*>(&e))
        return {"cannot write", e.Detail()};
    // Goes through the state of a backup, so that a fault met while expanding reads the same as
    // one found by examining.
    if (const auto* compression = dynamic_cast<const ECompressionError*>(&e)) {
        TExameBackUp exame;
        exame.estado = EstadoDaFalha(compression->Fault());
        exame.palavras = e.Detail();
        return Describe(exame);
    }
    return {e.Message(), e.Detail()};
}

TOcorrido Describe(const TExameBackUp& exame)
{
    switch (exame.estado) {
    case TEstadoBackUp::OK:
        return {"OK", ""};
    case TEstadoBackUp::NaoAccess:
        return {"not an Access database", ""};
    case TEstadoBackUp::Danificado:
        return {"damaged backup", exame.palavras};
    case TEstadoBackUp::Incompleto:
        return {"incomplete backup", exame.palavras};
    case TEstadoBackUp::NaoEBackUp:
        return {"not a backup", exame.palavras};
    case TEstadoBackUp::NaoAbre:
        return {"cannot open", exame.palavras};
    case TEstadoBackUp::NaoLe:
        // Leaves the switch for the return below it. With no default, a compiler can warn when a
        // new state has no case.
        break;
    }
    return {"cannot read", exame.palavras};
}

TOcorrido Describe(const TResultadoBanco& banco)
{
    switch (banco.estado) {
    case TEstadoBanco::Integro:
        return {"OK", ""};
    case TEstadoBanco::Criptografado:
        return {"backup sound, database not checked inside", "encrypted"};
    case TEstadoBanco::NaoVerificado:
        return {"backup sound, database not checked inside", banco.motivo};
    case TEstadoBanco::Danificado:
        break;
    }
    return {"damaged database", banco.motivo};
}

namespace {

// Scaled stops at unit 4, the last entry here; a unit added to the list needs that limit raised
// too.
const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};

// The size in the largest unit that keeps it at 1 or more, and that unit.
double Scaled(std::uint64_t bytes, int& unit)
{
    // 100000 bytes are divided once, to 97.65625 with unit 1, which prints as "97.7 KiB". 1023
    // bytes stay as they are, and 1024 become 1.0 KiB. From 1024 TiB up the value just grows.
    double value = static_cast<double>(bytes);
    unit = 0;
    // 1023.95 and up would print as "1024.0": that is the next unit's 1.0.
    while (value >= 1023.95 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return value;
}

} // namespace

std::string HumanSize(std::uint64_t bytes)
{
    const unsigned long long exact = bytes;
    int unit;
    const double value = Scaled(bytes, unit);
    char text[64];
    // Below 1 KiB the scaled value is the exact count, so it is printed once, as a whole number.
    if (unit == 0)
        std::snprintf(text, sizeof text, exact == 1 ? "%llu byte" : "%llu bytes", exact);
    else
        std::snprintf(text, sizeof text, "%.1f %s, %llu bytes", value, kUnits[unit], exact);
    return text;
}

std::string ShortSize(std::uint64_t bytes)
{
    int unit;
    const double value = Scaled(bytes, unit);
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

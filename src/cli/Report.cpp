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
    WriteErr(line + InWords(ocorrido) + "\n");
}

void ReportWarning(const std::string& subject, const std::string& what)
{
    WriteErr("tvl: warning: " + subject + ": " + what + "\n");
}

std::string InWords(const TOcorrido& ocorrido)
{
    return ocorrido.words.empty() ? ocorrido.what : ocorrido.what + " (" + ocorrido.words + ")";
}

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
        return {"encrypted", "the tables cannot be read without the password"};
    case TEstadoBanco::Danificado:
        break;
    }
    return {"damaged database", banco.motivo};
}

namespace {

const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};

// The size in the largest unit that keeps it at 1 or more, and that unit.
double Scaled(std::uint64_t bytes, int& unit)
{
    double value = static_cast<double>(bytes);
    unit = 0;
    while (value >= 1024 && unit < 4) {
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
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu bytes", exact);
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

/*
 * Prints the backups of one or more folders with the result of examining each, as a table or as
 * one JSON document. List calls ListFolder per folder; that one examines each backup into a Row,
 * from which RowText or RowJson makes the output. Both take the state from the same Row, and
 * StateCode also decides the exit code and the closing hint on salvage. Table rows go out as soon
 * as they are ready, while JSON is gathered and written once at the end.
 */
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Exame.h"
#include "cli/Json.h"
#include "cli/ProgressBar.h"
#include "cli/Report.h"
#include "core/ListaBackUps.h"
#include "system/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// One row: a backup and what examining it found.
struct Row
{
    TBackUpNaPasta backUp;
    // ListFolder leaves exactly one of exame and notExamined set. The functions below rely on it:
    // they test notExamined first and then use exame without a check.
    std::optional<TExame> exame;
    std::optional<TOcorrido> notExamined; // the examination itself failed (no room for a copy)
};

// A stable name for scripts, one per state.
std::string StateCode(const Row& l)
{
    if (l.notExamined)
        return "cannot-check";
    const TExame& e = *l.exame;
    // A backup passes Bom() even when the deep check could not see inside, so this case has to be
    // taken out before the plain "ok" below.
    if (e.Bom() && e.olhouDentro && !e.Conferido())
        return e.banco.estado == TEstadoBanco::Criptografado ? "encrypted" : "cannot-check";
    if (e.Bom())
        return "ok";
    switch (e.backUp.estado) {
    // Reached only when Bom() is false, and with the backup itself OK that leaves the database as
    // the damaged part.
    case TEstadoBackUp::OK:
        return "damaged-database";
    case TEstadoBackUp::NaoAccess:
        return "not-access";
    case TEstadoBackUp::Danificado:
        return "damaged-backup";
    case TEstadoBackUp::Incompleto:
        return "incomplete-backup";
    case TEstadoBackUp::NaoEBackUp:
        return "not-a-backup";
    case TEstadoBackUp::NaoAbre:
        return "cannot-open";
    case TEstadoBackUp::NaoLe:
        break;
    }
    return "cannot-read";
}

// Expanded whole: its database's size is known.
bool Expanded(const Row& l)
{
    return l.exame && (l.exame->backUp.estado == TEstadoBackUp::OK ||
                       l.exame->backUp.estado == TEstadoBackUp::NaoAccess);
}

// Follows the same order of cases as StateCode, so that the table's words and the JSON code agree
// on a row.
std::string StateText(const Row& l)
{
    if (l.notExamined)
        return InWords(*l.notExamined);
    const TExame& e = *l.exame;
    if (!e.Bom())
        return InWords(e.Falha());
    if (e.olhouDentro && !e.Conferido())
        return InWords(e.NaoConferido());
    std::string state = "OK, " + e.Resumo();
    if (e.backUp.bytesAposFim > 0)
        state += ", " + std::to_string(e.backUp.bytesAposFim) + " bytes after the end ignored";
    return state;
}

// The separator is a space in the table and "T" in JSON: 2024-03-05 07:08:09 or
// 2024-03-05T07:08:09.
std::string DateText(const TLocalTime& t, const char* separator)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%s%02d:%02d:%02d", t.year, t.month, t.day,
                  separator, t.hour, t.minute, t.second);
    return text;
}

// The backup's size as a percentage of the database's: 250 bytes for a database of 1000 give
// "25.0%". Call it only for a row that is Expanded(), since it reads exame unchecked.
std::string Ratio(const Row& l)
{
    const std::uint64_t database = l.exame->backUp.tamanhoBanco;
    if (database == 0)
        return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%",
                  100.0 * static_cast<double>(l.backUp.tamanho) / static_cast<double>(database));
    return text;
}

// Pads by columns shown, not by bytes, so names with multibyte characters still line up. Text
// wider than width is left whole and pushes the rest of its row to the right.
std::string Padded(const std::string& text, std::size_t width, bool right = false)
{
    const std::size_t shown = DisplayWidth(text);
    const std::string pad(shown < width ? width - shown : 0, ' ');
    return right ? pad + text : text + pad;
}

// The widths must match those in RowText. DATE takes 20 columns: 19 for the date and time and one
// for the "*" mark.
std::string Header(std::size_t nameWidth)
{
    return "  " + Padded("FILE", nameWidth) + "  " + Padded("DATE", 20) + " " +
           Padded("BACKUP", 10, true) + "  " + Padded("DATABASE", 10, true) + "  " +
           Padded("RATIO", 6, true) + "  STATE\n";
}

std::string RowText(const Row& l, std::size_t nameWidth)
{
    const bool expanded = Expanded(l);
    return "  " + Padded(Shown(l.backUp.nome), nameWidth) + "  " + DateText(l.backUp.data, " ") +
           (l.backUp.dataDoNome ? " " : "*") + " " + Padded(ShortSize(l.backUp.tamanho), 10, true) +
           "  " + Padded(expanded ? ShortSize(l.exame->backUp.tamanhoBanco) : "-", 10, true) +
           "  " + Padded(expanded ? Ratio(l) : "-", 6, true) + "  " + Shown(StateText(l)) + "\n";
}

// The ratio as the table shows it, to four significant digits: a whole number (a backup of one
// byte: 9) is written without a fraction, as scripts read it.
TJson RatioJson(double ratio)
{
    // Rounding goes through text to get significant digits rather than decimals: 0.123456 becomes
    // "0.1235" and is read back as 0.1235.
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", ratio);
    const double rounded = std::strtod(text, nullptr);
    // The limit of 1e15 keeps the cast within the range of a 64-bit integer.
    if (rounded == std::floor(rounded) && std::fabs(rounded) < 1e15)
        return static_cast<std::int64_t>(rounded);
    return rounded;
}

// Each row gets the same keys in the same order, with null where a value is not known, so a script
// need not test whether a key exists.
TJson RowJson(const Row& l)
{
    const bool expanded = Expanded(l);
    const TExameBackUp* b = l.exame ? &l.exame->backUp : nullptr;
    // b is null when the examination failed, but then expanded is false and the && stops before
    // reading it.
    const bool access = expanded && b->formato.access;
    const bool counted = access && l.exame->Conferido();
    // Looked inside and saw: sound, or damaged.
    const bool lookedInside = access && l.exame->olhouDentro &&
                              (counted || l.exame->banco.estado == TEstadoBanco::Danificado);
    // For an "ok" row this describes a banco that is sound or was never filled. The test on "ok"
    // at "reason" keeps those words out of the document.
    const TOcorrido failure = l.notExamined     ? *l.notExamined
                              : !l.exame->Bom() ? l.exame->Falha()
                                                : l.exame->NaoConferido();
    TJson json;
    json["name"] = JsonText(l.backUp.nome);
    json["file"] = JsonText(l.backUp.arquivo);
    json["date"] = DateText(l.backUp.data, "T");
    json["dateFromName"] = l.backUp.dataDoNome;
    json["backupSize"] = static_cast<std::int64_t>(l.backUp.tamanho);
    json["databaseSize"] =
        expanded ? TJson(static_cast<std::int64_t>(b->tamanhoBanco)) : TJson(nullptr);
    // A fraction here, where the table has a percentage: 250 of 1000 bytes give 0.25. An empty
    // database gives null instead of a division by zero.
    json["ratio"] = expanded && b->tamanhoBanco > 0
                        ? RatioJson(static_cast<double>(l.backUp.tamanho) /
                                    static_cast<double>(b->tamanhoBanco))
                        : TJson(nullptr);
    json["state"] = StateCode(l);
    json["reason"] = StateCode(l) == "ok" || failure.palavras.empty() ? TJson(nullptr)
                                                                      : JsonText(failure.palavras);
    json["version"] = access ? JsonText(b->formato.NomeVersao()) : TJson(nullptr);
    json["encrypted"] = access ? TJson(b->formato.criptografado) : TJson(nullptr);
    json["bytesAfterEnd"] =
        expanded ? TJson(static_cast<std::int64_t>(b->bytesAposFim)) : TJson(nullptr);
    json["checkedInside"] = lookedInside;
    json["tables"] =
        counted ? TJson(static_cast<std::int64_t>(l.exame->banco.tabelas)) : TJson(nullptr);
    json["rows"] =
        counted ? TJson(static_cast<std::int64_t>(l.exame->banco.linhas)) : TJson(nullptr);
    json["note"] =
        counted && !l.exame->banco.nota.empty() ? JsonText(l.exame->banco.nota) : TJson(nullptr);
    json["salvageable"] = StateCode(l) == "incomplete-backup";
    return json;
}

// Lists one folder: rows on stdout as each backup is examined, or an object added to the array
// json. False when the folder could not be read or a backup could not be examined.
bool ListFolder(const Options& o, const std::string& folder, TJson* json)
{
    std::vector<TBackUpNaPasta> backUps;
    std::optional<TOcorrido> folderFailure;
    try {
        backUps = ListaBackUps(folder);
    } catch (const Exception& e) {
        // Goes to stderr in both modes; JSON also carries it in "error". backUps stays empty, so
        // the loops below do nothing and the folder still gets its entry.
        ReportFailure(FolderShown(folder), e);
        folderFailure = Describe(e);
    }
    TJson folderJson;
    if (json) {
        folderJson["folder"] = JsonText(FolderShown(folder));
        folderJson["error"] = folderFailure ? JsonText(InWords(*folderFailure)) : TJson(nullptr);
        folderJson["backups"] = TJson::array();
    }
    if (!folderFailure && !json) {
        const std::string shown = Shown(FolderShown(folder));
        WriteOut(backUps.empty() ? "No backups (.Tvl files) in " + shown + "\n"
                                 : "Backups in " + shown + ", newest first:\n");
    }

    // Starts at the width of the heading "FILE". All names are measured before the first row is
    // printed, since rows already written cannot be realigned.
    std::size_t nameWidth = 4;
    std::uint64_t total = 0;
    for (const TBackUpNaPasta& b : backUps) {
        nameWidth = std::max(nameWidth, DisplayWidth(Shown(b.nome)));
        total += b.tamanho;
    }
    if (!json && !backUps.empty())
        WriteOut(Header(nameWidth));

    bool ok = !folderFailure;
    bool fileTimes = false;
    bool incomplete = false;
    ProgressBar bar("", ShowsProgress(o));
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < backUps.size(); ++i) {
        // The Row lives for one turn of the loop, so the open backup and the copy of its database
        // are released before the next one is examined.
        Row l{backUps[i], std::nullopt, std::nullopt};
        bar.SetLabel("Checking " + FolderShown(folder) + " (" + std::to_string(i + 1) + " of " +
                     std::to_string(backUps.size()) + ")");
        try {
            // The bar runs over the whole folder: with backups of 100 and 300 bytes, 150 done in
            // the second shows as 250 of 400.
            l.exame = Examina(l.backUp, o.deep, [&](std::uint64_t done, std::uint64_t) {
                bar.Update(before + done, total);
            });
        } catch (const Exception& e) {
            // One failed examination becomes a row of its own, and the loop goes on with the next
            // backup.
            l.notExamined = Describe(e);
        }
        // A backup that could not be examined, or its database not checked for want of room or
        // time, is a check that failed; an encrypted database never could be.
        if (StateCode(l) == "cannot-check")
            ok = false;
        // Added after a failure too, so that the bar starts the next backup at the right place.
        before += l.backUp.tamanho;
        fileTimes = fileTimes || !l.backUp.dataDoNome;
        incomplete = incomplete || StateCode(l) == "incomplete-backup";
        if (json) {
            folderJson["backups"].push_back(RowJson(l));
        } else {
            // The bar stands on the line where the row would be written, so it has to go first.
            bar.Clear();
            WriteOut(RowText(l, nameWidth));
        }
    }
    if (json) {
        json->push_back(std::move(folderJson));
    } else {
        // Each footnote is printed once per folder, and only when some row above needs it.
        if (fileTimes)
            WriteOut("  * the file's time: its name holds no date\n");
        if (incomplete)
            WriteOut("  tvl salvage BACKUP can recover what an incomplete backup still holds\n");
    }
    return ok;
}

} // namespace

// Returns 0 only when every folder was listed and no check failed. A damaged or incomplete backup
// is a result, not a failure, and leaves the exit code at 0.
int List(const Options& o)
{
    std::vector<std::string> folders = o.inputs;
    if (folders.empty())
        folders.push_back(DefaultBackupFolder());
    TJson json = TJson::array();
    bool ok = true;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0 && !o.json)
            WriteOut("\n");
        // ListFolder stands on the left of && so that it runs even after an earlier folder failed.
        ok = ListFolder(o, folders[i], o.json ? &json : nullptr) && ok;
    }
    // Written even when a folder failed, so that scripts get a complete document along with the
    // exit code.
    if (o.json) {
        TJson document;
        document["folders"] = std::move(json);
        WriteJson(document);
    }
    return ok ? 0 : kExitFailure;
}

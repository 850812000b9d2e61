/*
 * Lists one folder's backups, newest first, and reads the moment that a backup's name spells.
 * ListaBackUps opens the folder once, keeps the entries that TemExtensaoBackUp accepts and dates
 * each with DataDoNome, or with the file's time where the name gives no valid date. Its entries
 * share that one open folder, through which Abre later opens the file.
 */
#include "core/ListaBackUps.h"

#include "system/Exceptions.h"
#include "system/Paths.h"

#include <algorithm>
#include <cctype>

namespace {

const char* const kExtensao = ".tvl";
constexpr std::size_t kTamanhoExtensao = 4;
// "YYYYMMDD - HHMMSS"
constexpr std::size_t kTamanhoData = 17;

bool TemExtensaoBackUp(const std::string& nome)
{
    // The extension alone, ".tvl", is no backup: at least one character must come before it.
    if (nome.size() <= kTamanhoExtensao)
        return false;
    const std::string fim = nome.substr(nome.size() - kTamanhoExtensao);
    return std::equal(fim.begin(), fim.end(), kExtensao, [](char a, char b) {
        // tolower is undefined for a negative char, hence the cast. Only the name's side is
        // lowered, so kExtensao must stay in lower case.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// The number that count digits at text[at] spell; -1 unless all are digits.
int Numero(const std::string& text, std::size_t at, std::size_t count)
{
    int n = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

// How many days the month has in that year of the Gregorian calendar.
int DiasNoMes(int ano, int mes)
{
    static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
    return mes == 2 && bissexto ? 29 : dias[mes - 1];
}

} // namespace

bool DataDoNome(const std::string& nome, TLocalTime& data)
{
    // The size goes first: with exactly 21 characters, the fixed positions read below all lie
    // within the name.
    if (nome.size() != kTamanhoData + kTamanhoExtensao || !TemExtensaoBackUp(nome) ||
        nome.compare(8, 3, " - ") != 0)
        return false;
    // "20140217 - 221959.Tvl" gives 2014, 2, 17, 22, 19 and 59. A field with a non-digit gives -1,
    // which the ranges below refuse.
    const TLocalTime d{Numero(nome, 0, 4),  Numero(nome, 4, 2),  Numero(nome, 6, 2),
                       Numero(nome, 11, 2), Numero(nome, 13, 2), Numero(nome, 15, 2)};
    // The month is checked before DiasNoMes, which uses it as an index into its table.
    if (d.year < 0 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > DiasNoMes(d.year, d.month) || d.hour < 0 || d.hour > 23 || d.minute < 0 ||
        d.minute > 59 || d.second < 0 || d.second > 59)
        return false;
    data = d;
    return true;
}

std::unique_ptr<TFileStream> TBackUpNaPasta::Abre() const
{
    if (!problema.empty())
        throw EFOpenError(ExpandFileName(arquivo), problema, arquivo);
    // A regular file, as it was listed: a FIFO or a device that took its name meanwhile is not
    // opened, nor waited on.
    return std::make_unique<TFileStream>(*pasta, nome, TFileMode::OpenRead);
}

std::vector<TBackUpNaPasta> ListaBackUps(const std::string& pasta)
{
    const auto aberta = std::make_shared<const TFolder>(pasta);
    std::vector<TBackUpNaPasta> backUps;
    for (const TFileEntry& arquivo : aberta->Entries()) {
        if (!TemExtensaoBackUp(arquivo.name))
            continue;
        TBackUpNaPasta b;
        b.arquivo = aberta->PathOf(arquivo.name);
        b.nome = arquivo.name;
        b.tamanho = arquivo.size;
        b.dataDoNome = DataDoNome(arquivo.name, b.data);
        if (!b.dataDoNome)
            b.data = arquivo.modified;
        b.problema = arquivo.problem;
        b.pasta = aberta;
        backUps.push_back(std::move(b));
    }
    std::sort(backUps.begin(), backUps.end(), [](const TBackUpNaPasta& a, const TBackUpNaPasta& b) {
        if (!(a.data == b.data))
            return b.data < a.data;
        // At the same moment, the name that sorts later comes first.
        return b.nome < a.nome;
    });
    return backUps;
}

// The verdict from how the child that read a database ended: damage is what the file did to the
// library, a check that could not be made is none, and encryption explains only a database whose
// first pages do not read.
#include "mdb/VeredictoBanco.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using TFim = TLeituraNoFilho::TFim;

// Processor time, wall clock and memory. No child runs here: the first two only show in the
// expected texts, 20 s where the processor time ran out (damage) and 200 s where the backstop did
// (not checked).
const TLimitesBanco kLimites{20s, 200s, 512u << 20};

std::string verdict(const TFormatoAccess& formato, const TLeituraNoFilho& l)
{
    const TResultadoBanco r = Veredicto(formato, l, kLimites);
    // Damage leaves the switch for the last return, so each path gives a string; without a
    // default, the compiler can warn of a state that has no case.
    switch (r.estado) {
    case TEstadoBanco::Integro:
        return "ok " + std::to_string(r.tabelas) + " " + std::to_string(r.linhas) +
               (r.nota.empty() ? "" : ", note: " + r.nota);
    case TEstadoBanco::Criptografado:
        return "encrypted";
    case TEstadoBanco::NaoVerificado:
        return "not checked: " + r.motivo;
    case TEstadoBanco::Danificado:
        break;
    }
    return "damaged: " + r.motivo;
}

// primeiroAviso keeps its default here, so a case with a warning from the library sets it on the
// returned value.
TLeituraNoFilho ended(TFim fim, std::string resposta = {}, std::string como = {})
{
    TLeituraNoFilho l;
    l.fim = fim;
    l.resposta = std::move(resposta);
    l.comoCaiu = std::move(como);
    return l;
}

TEST(Veredicto, SaysWhatWasSeenAndNothingElse)
{
    TFormatoAccess jet4;
    jet4.access = true;
    jet4.versao = 1;
    TFormatoAccess aceEncrypted;
    aceEncrypted.access = aceEncrypted.criptografado = aceEncrypted.criptografiaAce = true;
    aceEncrypted.versao = 3;
    // Tabs split the fields: kind, name, system or user, state, rows read, rows the definition
    // counts, problem. The order of the two numbers matters: "partial", 1, 2 becomes "1 rows read,
    // its definition counts 2".
    const std::string catalog = "table\tMSysObjects\tsystem\twhole\t40\t40\t\n";
    // An answer is whole only with "end" as its last line; the case that sends the catalog line
    // alone counts as no answer.
    TLeituraNoFilho warned = ended(TFim::Respondeu, catalog + "end\n");
    warned.primeiroAviso = "warning: Invalid data location detected in mdb_crack_row.";

    struct Case
    {
        const char* what;
        TFormatoAccess formato;
        TLeituraNoFilho leitura;
        std::string expected;
    };
    // The first case adds up user tables only: 3 of them, 4 + 2 + 5 = 11 rows, without the 40 of
    // MSysObjects. Clientes has more rows read than counted (4 against 3) and so has Notas (5
    // against 1): that is a note, which spells out the first and gives the number of the others.
    // Fewer read than counted is damage. A tab or line break inside a name travels as \x09 or
    // \x0A, since a raw one would split the answer.
    const Case cases[] = {
        {"read whole", jet4,
         ended(TFim::Respondeu, catalog + "table\tClientes\tuser\twhole\t4\t3\t\n" +
                                    "table\tVendas\tuser\twhole\t2\t2\t\n" +
                                    "table\tNotas\\x0AFim\tuser\twhole\t5\t1\t\nend\n"),
         "ok 3 11, note: table Clientes counts 3 rows, 4 read (and 1 more table)"},
        {"a system table's count is nobody's note", jet4,
         ended(TFim::Respondeu, "table\tMSysObjects\tsystem\twhole\t41\t40\t\nend\n"), "ok 0 0"},
        {"rows missing", jet4,
         ended(TFim::Respondeu, catalog + "table\tVendas\tuser\tpartial\t1\t2\t\nend\n"),
         "damaged: table Vendas: 1 rows read, its definition counts 2 (rows missing)"},
        {"a name with a tab and a line break in it", jet4,
         ended(TFim::Respondeu,
               "table\tA\\x09B\\x0AC\tuser\tunreadable\t0\t0\tits columns do not read\nend\n"),
         "damaged: table A\tB\nC does not read: its columns do not read"},
        {"the library warned", jet4, warned,
         "damaged: the library warned: warning: Invalid data location detected in "
         "mdb_crack_row."},
        {"no last line: the answer is not whole", jet4, ended(TFim::Respondeu, catalog),
         "damaged: the check gave no answer"},
        {"a crash", jet4, ended(TFim::Caiu, catalog, "Segmentation fault"),
         "damaged: the library crashed reading it: Segmentation fault"},
        {"an endless loop", jet4, ended(TFim::SemProcessador),
         "damaged: the library did not finish reading it in 20 s of processor time"},
        {"the backstop", jet4, ended(TFim::SemTempo),
         "not checked: the check did not end in 200 s"},
        {"ended from outside", jet4, ended(TFim::Interrompida, catalog, "Killed"),
         "not checked: the check was ended from outside: Killed"},
        {"no memory for the copy", jet4, ended(TFim::Respondeu, "map\tCannot allocate memory\n"),
         "not checked: the copy could not be put in memory for the library: Cannot allocate "
         "memory"},
        {"ACE's encryption: its catalog does not read", aceEncrypted,
         ended(TFim::Respondeu, "catalog\n"), "encrypted"},
        {"ACE's encryption: a crash is a crash", aceEncrypted,
         ended(TFim::Caiu, {}, "Segmentation fault"),
         "damaged: the library crashed reading it: Segmentation fault"},
        {"ACE's encryption: a loop is a loop", aceEncrypted, ended(TFim::SemProcessador),
         "damaged: the library did not finish reading it in 20 s of processor time"},
        {"ACE's encryption: a table that does not read", aceEncrypted,
         ended(TFim::Respondeu, catalog + "table\tT\tuser\tpartial\t0\t5\t\nend\n"),
         "damaged: table T: 0 rows read, its definition counts 5 (rows missing)"},
        {"no encryption: its catalog does not read", jet4, ended(TFim::Respondeu, "catalog\n"),
         "damaged: its catalog does not read"},
    };
    // A failed case does not stop the ones after it, and c.what tells which one it was.
    for (const Case& c : cases)
        EXPECT_EQ(verdict(c.formato, c.leitura), c.expected) << c.what;
}

} // namespace

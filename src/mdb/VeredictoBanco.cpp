#include "mdb/VeredictoBanco.h"

#include <cstdlib>
#include <sstream>

namespace {

using TLeitura = TTabelaLida::TLeitura;
using TFim = TLeituraNoFilho::TFim;

// The longest of the library's words that a reason quotes.
constexpr std::size_t kPalavrasMaximo = 120;
// What the library says when it is sent to a page past the end of the file.
const char* const kAlemDoFim = "is beyond EOF";

std::string Curta(std::string linha)
{
    while (!linha.empty() && (linha.back() == '\r' || linha.back() == ' '))
        linha.pop_back();
    if (linha.size() > kPalavrasMaximo)
        linha = linha.substr(0, kPalavrasMaximo) + "...";
    return linha;
}

std::string ComPalavras(const std::string& motivo, const std::string& palavras)
{
    return palavras.empty() ? motivo : motivo + ": " + Curta(palavras);
}

// A field of a line of the answer, its \xHH escapes undone.
std::string Texto(const std::string& campo)
{
    std::string texto;
    for (std::size_t i = 0; i < campo.size(); ++i) {
        if (campo[i] == '\\' && i + 3 < campo.size() && campo[i + 1] == 'x') {
            texto += static_cast<char>(std::strtol(campo.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            texto += campo[i];
        }
    }
    return texto;
}

std::vector<std::string> Campos(const std::string& linha)
{
    std::vector<std::string> campos;
    std::string campo;
    std::istringstream in(linha);
    while (std::getline(in, campo, '\t'))
        campos.push_back(campo);
    if (!linha.empty() && linha.back() == '\t')
        campos.emplace_back();
    return campos;
}

// "table NAME KIND STATE READ COUNTED PROBLEM"; false for a line that is not one.
bool Tabela(const std::vector<std::string>& campos, TTabelaLida& t)
{
    if (campos.size() != 7 || campos[0] != "table")
        return false;
    t.nome = Texto(campos[1]);
    t.doSistema = campos[2] == "system";
    if (campos[3] == "whole")
        t.leitura = TLeitura::Inteira;
    else if (campos[3] == "partial")
        t.leitura = TLeitura::Parcial;
    else if (campos[3] == "unreadable")
        t.leitura = TLeitura::Ilegivel;
    else
        return false;
    t.lidas = std::atoll(campos[4].c_str());
    t.contadas = std::atoll(campos[5].c_str());
    t.problema = Texto(campos[6]);
    return true;
}

// What is wrong with a table that did not read whole.
std::string Falha(const TTabelaLida& t, const std::string& aviso)
{
    if (t.leitura == TLeitura::Ilegivel)
        return "table " + t.nome + " does not read: " + (aviso.empty() ? t.problema : Curta(aviso));
    if (!t.problema.empty())
        return "table " + t.nome + ": " + t.problema;
    return "table " + t.nome + ": " + std::to_string(t.lidas) +
           " rows read, its definition counts " + std::to_string(t.contadas) + " (rows missing)";
}

// The tables in the answer, into r, and its last line when that is not a table's.
std::string Tabelas(const std::string& resposta, TResultadoBanco& r)
{
    std::istringstream in(resposta);
    std::string ultima;
    for (std::string linha; std::getline(in, linha);) {
        TTabelaLida tabela;
        if (Tabela(Campos(linha), tabela))
            r.lidas.push_back(tabela);
        else
            ultima = linha;
    }
    return ultima;
}

// The answer of a child that ended by itself, read into r.
void Interpreta(const TFormatoAccess& formato, const TLeituraNoFilho& l, const std::string& fim,
                TResultadoBanco& r)
{
    r.estado = TEstadoBanco::Danificado;
    if (l.status != 0) {
        r.motivo = ComPalavras("the check stopped", l.ultimoAviso);
        return;
    }
    if (fim == "open" || fim == "catalog") {
        // ACE's own encryption leaves nothing that the library can read from page 2 on.
        if (formato.criptografiaAce) {
            r.estado = TEstadoBanco::Criptografado;
            return;
        }
        r.motivo =
            ComPalavras(fim == "open" ? "the library cannot open it" : "its catalog does not read",
                        l.ultimoAviso);
        return;
    }
    const std::vector<std::string> campos = Campos(fim);
    if (campos.size() == 2 && campos[0] == "map") {
        r.estado = TEstadoBanco::NaoVerificado;
        r.motivo = "the copy could not be put in memory for the library: " + Texto(campos[1]);
        return;
    }
    if (fim != "end") {
        r.motivo = ComPalavras("the check gave no answer", l.ultimoAviso);
        return;
    }
    for (const TTabelaLida& t : r.lidas) {
        if (t.leitura != TLeitura::Inteira) {
            r.motivo = Falha(t, l.primeiroAviso);
            return;
        }
    }
    // A sound database, read whole this way, makes the library say nothing.
    if (!l.primeiroAviso.empty()) {
        r.motivo = l.primeiroAviso.find(kAlemDoFim) != std::string::npos
                       ? ComPalavras("it refers to pages past its end", l.primeiroAviso)
                       : ComPalavras("the library warned", l.primeiroAviso);
        return;
    }
    r.estado = TEstadoBanco::Integro;
    int naoContadas = 0;
    for (const TTabelaLida& t : r.lidas) {
        if (t.doSistema)
            continue;
        ++r.tabelas;
        r.linhas += t.lidas;
        // Rows beyond the count are rows all the same: the count was not kept up to date.
        if (t.lidas > t.contadas && naoContadas++ == 0)
            r.nota = "table " + t.nome + " counts " + std::to_string(t.contadas) +
                     (t.contadas == 1 ? " row, " : " rows, ") + std::to_string(t.lidas) + " read";
    }
    if (naoContadas > 1)
        r.nota += " (and " + std::to_string(naoContadas - 1) +
                  (naoContadas == 2 ? " more table)" : " more tables)");
}

} // namespace

TResultadoBanco Veredicto(const TFormatoAccess& formato, const TLeituraNoFilho& leitura,
                          const TLimitesBanco& limites)
{
    TResultadoBanco r;
    r.versao = formato.NomeVersao();
    // What was read before any end, a crash included.
    const std::string fim = Tabelas(leitura.resposta, r);
    switch (leitura.fim) {
    case TFim::Respondeu:
        Interpreta(formato, leitura, fim, r);
        break;
    case TFim::Caiu:
        r.estado = TEstadoBanco::Danificado;
        r.motivo = "the library crashed reading it: " + leitura.comoCaiu;
        break;
    case TFim::SemProcessador:
        r.estado = TEstadoBanco::Danificado;
        r.motivo = "the library did not finish reading it in " +
                   std::to_string(limites.processador.count()) + " s of processor time";
        break;
    case TFim::SemTempo:
        r.estado = TEstadoBanco::NaoVerificado;
        r.motivo = "the check did not end in " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(limites.relogio).count()) +
                   " s";
        break;
    case TFim::Interrompida:
        r.estado = TEstadoBanco::NaoVerificado;
        r.motivo = "the check was ended from outside: " + leitura.comoCaiu;
        break;
    }
    return r;
}

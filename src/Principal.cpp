#include "Principal.h"

#include "BackUp.h"
#include "Funcoes.h"
#include "core/NomeRestaurado.h"
#include "gui/Application.h"
#include "gui/Progress.h"
#include "gui/Shell.h"
#include "system/Paths.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner, "Principal")
{
    OpenDialog1.Filter = "BackUp Tavrel (*.Tvl)|*.Tvl";
    btnExecutar.OnClick = Closure(this, &TForm1::btnExecutarClick);
    SpeedButton1.OnClick = Closure(this, &TForm1::SpeedButton1Click);
}

// Restores a backup that the user chooses into "Zorvana <name>.mdb" beside it, then shows
// that folder.
void TForm1::btnExecutarClick(TObject* /*Sender*/)
{
    if (!ConfirmaRestauracao())
        return;

    // On every use, whether or not the folder exists.
    OpenDialog1.InitialDir =
        ExtractFilePath(Application->ExeName()) + "BKP Tavrel" + PathDelimiter();
    if (!OpenDialog1.Execute())
        return;

    RestauraBackUp(OpenDialog1.FileName);
}

void TForm1::AbreBackUp(const std::string& Arquivo)
{
    if (!ConfirmaRestauracao())
        return;
    RestauraBackUp(ExpandFileName(Arquivo));
}

bool TForm1::ConfirmaRestauracao()
{
    return Pergunta("Restaurar BackUp", "Deseja Restaurar um BackUp ?", 1) == ID::Yes;
}

// The steps after the backup is chosen, whichever way it was: the restore, the success notice,
// a warning when what was restored is no Access database (a backup of some other file, which the
// user must not put in place of Zorvana.mdb), the folder. Errors go on to the application's
// error report: no success box, no folder. A restore that takes a while shows its progress;
// cancelling it ends the command silently, like a No, and leaves the folder as it was.
void TForm1::RestauraBackUp(const std::string& Arquivo)
{
    const std::string pasta = ExtractFilePath(Arquivo);
    TResultadoExpansao restaurado;
    {
        // Gone before the notice: the progress window closes when the restore ends, however it
        // ends.
        TProgressDialog progresso(this, "Restaurar BackUp",
                                  "Restaurando " + ExtractFileName(Arquivo) + "...");
        restaurado = fBackUp->EfetuaBackUp(0, NomeRestaurado(Arquivo), Arquivo,
                                           Closure(&progresso, &TProgressDialog::Update));
    }
    Mensagem(1, "BackUp Restaurado com sucesso!");
    if (!restaurado.formato.access)
        Mensagem(2, "O arquivo restaurado não é um banco de dados do Access.");
    ExploreFolder(pasta);
}

void TForm1::SpeedButton1Click(TObject* /*Sender*/)
{
    Mensagem(1, "1º Clique no botão \"Restaurar\" para localizar um arquivo de backup (*.Tvl)\r"
                "2º Após a restauração, renomeie o arquivo de nome idêntico a \"Zorvana "
                "20140217 - 221959.mdb\" para Zorvana.mdb\r"
                "3º Na pasta do programa, por segurança, salve uma cópia do arquivo Zorvana.mdb "
                "em local seguro (pois ele será substituído)\r"
                "4º Substitua o arquivo Zorvana da pasta do programa pelo Zorvana restaurado "
                "(etapa 2)");
}

TLinhaDeComando LeLinhaDeComando(const std::vector<std::string>& Parametros)
{
    if (Parametros.empty())
        return {};
    // "-" alone is no file either: to other programs it means the standard input.
    if (Parametros.size() == 1 && !Parametros[0].empty() && Parametros[0][0] != '-')
        return {Parametros[0], ""};
    // The arguments themselves are not repeated: a file name may hold anything, a line break
    // or a terminal's control codes among it.
    return {"", "ignoring the command line: give one backup file (.Tvl) or nothing"};
}

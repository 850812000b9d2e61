// The restore window's two commands and the backup window, driven as a user would: the real
// question, dialog and notices answered with keys, the folder opening recorded.
#include "Principal.h"

#include "BackUp.h"
#include "GuiTest.h"
#include "gui/Application.h"
#include "support/TestFiles.h"
#include "system/Paths.h"

#include <filesystem>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The names go in pairs: restoring X.Tvl is expected to give "Zorvana X.mdb" in the same folder,
// so whoever changes one of these two constants must change the other.
const char* const kBackUp = "20140217 - 221959.Tvl";
const char* const kRestaurado = "Zorvana 20140217 - 221959.mdb";

// Reduces the recorded windows to their kinds, in the order they appeared, so that one comparison
// checks number and order together. Tests that index Seen() afterwards assert on this list first,
// since a shorter one would put the index out of range.
std::vector<TSeenWindow::TKind> kinds(const TTestDriver& driver)
{
    std::vector<TSeenWindow::TKind> seen;
    for (const TSeenWindow& w : driver.Seen())
        seen.push_back(w.Kind);
    return seen;
}

TEST(RestaurarTest, RestoresTheChosenBackupBesideItThenSaysSoThenOpensTheFolder)
{
    TempDir dir;
    // accessLike gives contents that restore without the warning about a file that is not an
    // Access database; databaseLike, used in the next test, gives contents that draw it.
    const Bytes banco = accessLike(150000);
    writeFile(dir / kBackUp, zlibCompress(banco, 9));

    TTestDriver driver;
    // The answers are laid down before the click, because Click returns only when the whole
    // command has run. The first Enter takes the question's default button, Yes, the typed name
    // answers the dialog, and the last Enter closes the success box. The folder opening needs no
    // answer.
    driver.PressEnter().TypeFileName(dir / kBackUp).PressEnter();
    Form1->btnExecutar.Click();

    EXPECT_SCRIPT_FOLLOWED(driver);
    using K = TSeenWindow;
    ASSERT_EQ(kinds(driver), (std::vector<TSeenWindow::TKind>{K::MessageBox, K::OpenDialog,
                                                              K::MessageBox, K::FolderOpened}));
    const TSeenWindow& pergunta = driver.Seen()[0];
    EXPECT_EQ(pergunta.Caption, "Restaurar BackUp");
    EXPECT_EQ(pergunta.Text, "Deseja Restaurar um BackUp ?");
    EXPECT_EQ(pergunta.DefaultButton, ID::Yes);
    // The dialog is recorded with the description of its filter, the part before the "|" in
    // OpenDialog1.Filter; the pattern after it does not appear here.
    EXPECT_EQ(driver.Seen()[1].Filter, "BackUp Tavrel (*.Tvl)");
    const TSeenWindow& aviso = driver.Seen()[2];
    EXPECT_EQ(aviso.Caption, "Tavrel Aplicativos");
    EXPECT_EQ(aviso.Text, "BackUp Restaurado com sucesso!");
    EXPECT_EQ(aviso.Icon, MB::IconInformation);
    EXPECT_EQ(driver.Seen()[3].Folder, dir.path());

    EXPECT_EQ(readFile(dir / kRestaurado), banco);
    // The exact listing shows that the backup is kept and that no temporary file stays beside the
    // result.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{kBackUp, kRestaurado}));
}

// A backup of something else than an Access database restores all the same, and a warning says
// so after the success box, before the folder opens: the user must not put that file in place of
// Zorvana.mdb.
TEST(RestaurarTest, ABackupOfSomethingElseIsRestoredThenWarnedAbout)
{
    TempDir dir;
    const Bytes outro = databaseLike(20000);
    writeFile(dir / kBackUp, zlibCompress(outro, 9));

    TTestDriver driver;
    // One Enter more than for an Access database: the third closes the success box and the fourth
    // the warning.
    driver.PressEnter().TypeFileName(dir / kBackUp).PressEnter().PressEnter();
    Form1->btnExecutar.Click();

    EXPECT_SCRIPT_FOLLOWED(driver);
    using K = TSeenWindow;
    ASSERT_EQ(kinds(driver),
              (std::vector<TSeenWindow::TKind>{K::MessageBox, K::OpenDialog, K::MessageBox,
                                               K::MessageBox, K::FolderOpened}));
    EXPECT_EQ(driver.Seen()[2].Text, "BackUp Restaurado com sucesso!");
    const TSeenWindow& aviso = driver.Seen()[3];
    EXPECT_EQ(aviso.Caption, "Tavrel Aplicativos");
    EXPECT_EQ(aviso.Text, "O arquivo restaurado não é um banco de dados do Access.");
    EXPECT_EQ(aviso.Icon, MB::IconWarning);
    // The warning offers no choice but OK, since the file is already restored by then, as the last
    // check of this test confirms.
    EXPECT_EQ(aviso.Buttons, std::vector<int>{ID::Ok});
    EXPECT_EQ(driver.Seen()[4].Folder, dir.path());
    EXPECT_EQ(readFile(dir / kRestaurado), outro);
}

TEST(RestaurarTest, RestoringAgainReplacesTheFileWithoutAsking)
{
    TempDir dir;
    const Bytes banco = accessLike(5000, 1, 7);
    writeFile(dir / "abc.Tvl", zlibCompress(banco, 1));
    // The file in the way holds 70000 bytes, far more than the 5000 asked for above. Writing over
    // it without cutting it short would leave a tail of 'x' behind, and the comparison at the end
    // would fail.
    writeFile(dir / "Zorvana abc.mdb", Bytes(70000, 'x'));

    TTestDriver driver;
    // The script holds answers for the question, the dialog and the success box; a question about
    // overwriting would need one more.
    driver.PressEnter().TypeFileName(dir / "abc.Tvl").PressEnter();
    Form1->btnExecutar.Click();

    EXPECT_SCRIPT_FOLLOWED(driver);
    EXPECT_EQ(readFile(dir / "Zorvana abc.mdb"), banco);
}

TEST(RestaurarTest, NoAtTheQuestionEndsTheCommand)
{
    TTestDriver driver;
    driver.ClickButton(ID::No);
    Form1->btnExecutar.Click();
    EXPECT_SCRIPT_FOLLOWED(driver);
    EXPECT_EQ(driver.Seen().size(), 1u);
}

TEST(RestaurarTest, CancellingTheDialogEndsTheCommand)
{
    TempDir dir;
    // A backup that could be restored lies in the folder, so the listing at the end has something
    // to show if the cancelled command went on regardless.
    writeFile(dir / kBackUp, zlibCompress(databaseLike(100), 9));

    TTestDriver driver;
    driver.PressEnter().PressEscape();
    Form1->btnExecutar.Click();

    EXPECT_SCRIPT_FOLLOWED(driver);
    using K = TSeenWindow;
    EXPECT_EQ(kinds(driver), (std::vector<TSeenWindow::TKind>{K::MessageBox, K::OpenDialog}));
    EXPECT_EQ(dir.list(), std::vector<std::string>{kBackUp});
}

// One backup that cannot be restored. The name is both the file's name in the temporary folder and
// the label printed for the case.
struct FailureCase
{
    const char* name;
    Bytes contents;            // none: the file does not exist
    const char* expectedStart; // of the report's text
};

// GoogleTest finds this function through the namespace of its argument, so it must stay in the
// same one as FailureCase. Without it a failing case would be printed as the raw bytes of the
// struct.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class RestaurarFailureTest : public testing::TestWithParam<FailureCase>
{
};

TEST_P(RestaurarFailureTest, IsReportedLeavesNothingBehindAndTheWindowStaysUsable)
{
    TempDir dir;
    const std::string backUp = dir / GetParam().name;
    // Empty contents mean that no file is written, so an existing backup of zero bytes cannot be
    // expressed as a case here.
    if (!GetParam().contents.empty())
        writeFile(backUp, GetParam().contents);
    // Taken after the optional write, so it holds the one backup or nothing at all; the same
    // comparison below then serves both kinds of case.
    const std::vector<std::string> before = dir.list();

    TTestDriver driver;
    driver.PressEnter().TypeFileName(backUp).PressEnter();
    Form1->btnExecutar.Click();

    EXPECT_SCRIPT_FOLLOWED(driver);
    using K = TSeenWindow;
    ASSERT_EQ(kinds(driver),
              (std::vector<TSeenWindow::TKind>{K::MessageBox, K::OpenDialog, K::MessageBox}))
        << "no success notice and no folder opened";
    const TSeenWindow& report = driver.Seen()[2];
    // The error report is captioned with the application's title, while the command's own notices
    // carry a fixed caption.
    EXPECT_EQ(report.Caption, Application->Title());
    EXPECT_EQ(report.Icon, MB::IconError);
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means "begins with". The rest of the text may hold the path of the temporary folder, which
    // the table cannot know.
    EXPECT_EQ(report.Text.rfind(GetParam().expectedStart, 0), 0u) << report.Text;
    EXPECT_EQ(report.Text.back(), '.');
    EXPECT_EQ(dir.list(), before);

    // The instructions button shows a single box that one Enter closes. If this second script is
    // followed, the window still takes clicks after the failed restore.
    TTestDriver again;
    again.PressEnter();
    Form1->SpeedButton1.Click();
    EXPECT_SCRIPT_FOLLOWED(again);
}

// The first and third files can be opened but hold no compressed stream, random bytes in one and a
// plain database in the other, and give the general text. The second does not exist and fails
// earlier, on opening, with a text that names the file.
INSTANTIATE_TEST_SUITE_P(Backups, RestaurarFailureTest,
                         testing::Values(FailureCase{"danificado.Tvl", randomBytes(3000), "Error."},
                                         FailureCase{"inexistente.Tvl", Bytes(),
                                                     "Cannot open file \""},
                                         FailureCase{"banco.mdb", databaseLike(2000), "Error."}));

#ifndef _WIN32
// Only regular files are restored. A FIFO that a program holds open for writing and never writes
// to would keep a read waiting for ever, and the window with it: it is refused at once.
TEST(RestaurarTest, AFileThatIsNotRegularIsRefusedAtOnce)
{
    TempDir dir;
    const std::string fifo = dir / "fifo.Tvl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Opened for reading and writing because a write-only open would wait for a reader. While this
    // descriptor stays open, a reader of the FIFO gets neither data nor an end of file, which is
    // the very wait the restore must avoid.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC); // it never writes
    ASSERT_GE(writer, 0);

    TTestDriver driver;
    driver.PressEnter().TypeFileName(fifo).PressEnter();
    alarm(60); // should the window wait on it after all, the test fails rather than hangs
    Form1->btnExecutar.Click();
    // Cancels the pending alarm; left running, its signal would end the whole test program during
    // some later test.
    alarm(0);
    close(writer);

    EXPECT_SCRIPT_FOLLOWED(driver);
    using K = TSeenWindow;
    ASSERT_EQ(kinds(driver),
              (std::vector<TSeenWindow::TKind>{K::MessageBox, K::OpenDialog, K::MessageBox}));
    EXPECT_EQ(driver.Seen()[2].Text, "Cannot open file \"" + fifo + "\". Not a regular file.");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"fifo.Tvl"});
}
#endif

TEST(RestaurarTest, TheDialogStartsInTheBackupFolderBesideTheProgram)
{
    // The trailing delimiter belongs to the expected value: the dialog's folder is compared with
    // this string as it stands.
    const std::string pasta =
        ExtractFilePath(Application->ExeName()) + "BKP Tavrel" + PathDelimiter();
    // The result is false when the folder was already there, and then the test must not remove it.
    // The clean-up below comes before the checks because a failing ASSERT leaves the test at once.
    const bool created = std::filesystem::create_directory(pasta);

    TTestDriver driver;
    driver.PressEnter().PressEscape();
    Form1->btnExecutar.Click();

    if (created)
        std::filesystem::remove(pasta);
    EXPECT_SCRIPT_FOLLOWED(driver);
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[1].Kind, TSeenWindow::OpenDialog);
    EXPECT_EQ(driver.Seen()[1].Folder, pasta);
}

// A backup named at start (the file manager's "open with"): the same question, then the same
// restore as a choice in the dialog, without the dialog.
TEST(AbreBackUpTest, AsksThenRestoresTheNamedBackupAsIfChosenInTheDialog)
{
    TempDir dir;
    const Bytes banco = accessLike(90000, 1, 5);
    writeFile(dir / kBackUp, zlibCompress(banco, 9));

    TTestDriver driver;
    // One Enter for the question and one for the success box; no file name is typed, as no dialog
    // may appear.
    driver.PressEnter().PressEnter();
    CallEventHandler([&] { Form1->AbreBackUp(dir / kBackUp); });

    EXPECT_SCRIPT_FOLLOWED(driver);
    using K = TSeenWindow;
    ASSERT_EQ(kinds(driver),
              (std::vector<TSeenWindow::TKind>{K::MessageBox, K::MessageBox, K::FolderOpened}));
    const TSeenWindow& pergunta = driver.Seen()[0];
    EXPECT_EQ(pergunta.Caption, "Restaurar BackUp");
    EXPECT_EQ(pergunta.Text, "Deseja Restaurar um BackUp ?");
    EXPECT_EQ(pergunta.DefaultButton, ID::Yes);
    EXPECT_EQ(driver.Seen()[1].Text, "BackUp Restaurado com sucesso!");
    EXPECT_EQ(driver.Seen()[2].Folder, dir.path());
    EXPECT_EQ(readFile(dir / kRestaurado), banco);
}

TEST(AbreBackUpTest, NoEndsSilentlyAndRestoresNothing)
{
    TempDir dir;
    writeFile(dir / kBackUp, zlibCompress(databaseLike(100), 9));

    TTestDriver driver;
    driver.ClickButton(ID::No);
    CallEventHandler([&] { Form1->AbreBackUp(dir / kBackUp); });

    EXPECT_SCRIPT_FOLLOWED(driver);
    EXPECT_EQ(driver.Seen().size(), 1u);
    EXPECT_EQ(dir.list(), std::vector<std::string>{kBackUp});
}

TEST(AbreBackUpTest, ARelativeNameIsTakenFromTheCurrentFolder)
{
    TempDir dir;
    const Bytes banco = accessLike(3000, 1, 2);
    writeFile(dir / "abc.Tvl", zlibCompress(banco, 6));
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back straight after the call,
    // before any ASSERT can leave the test and before the temporary folder goes away.
    std::filesystem::current_path(dir.path());

    TTestDriver driver;
    driver.PressEnter().PressEnter();
    CallEventHandler([] { Form1->AbreBackUp("abc.Tvl"); });
    std::filesystem::current_path(before);

    EXPECT_SCRIPT_FOLLOWED(driver);
    ASSERT_EQ(driver.Seen().size(), 3u);
    EXPECT_EQ(driver.Seen()[2].Folder, dir.path()) << "the folder in full, as from the dialog";
    EXPECT_EQ(readFile(dir / "Zorvana abc.mdb"), banco);
}

TEST(AbreBackUpTest, AnErrorGoesToTheErrorReportAndLeavesNothing)
{
    TempDir dir;
    TTestDriver driver;
    // Here the second Enter closes the error report, which takes the place of the success box.
    driver.PressEnter().PressEnter();
    CallEventHandler([&] { Form1->AbreBackUp(dir / "inexistente.Tvl"); });

    EXPECT_SCRIPT_FOLLOWED(driver);
    ASSERT_EQ(driver.Seen().size(), 2u);
    EXPECT_EQ(driver.Seen()[1].Caption, Application->Title());
    EXPECT_EQ(driver.Seen()[1].Icon, MB::IconError);
    EXPECT_EQ(driver.Seen()[1].Text.rfind("Cannot open file \"", 0), 0u) << driver.Seen()[1].Text;
    EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

TEST(LeLinhaDeComandoTest, OneArgumentThatIsNoOptionNamesTheBackup)
{
    const std::string aviso = "ignoring the command line: give one backup file (.Tvl) or nothing";
    // An expected result has a backup name, a warning or neither, but not both.
    struct Case
    {
        std::vector<std::string> parametros;
        std::string backUp;
        std::string aviso;
    };
    // No arguments at all is a valid start and gives neither name nor warning. An empty argument
    // still counts as one given, so {""} is warned about, as are a lone "-" and an option placed
    // before a good name. The path with spaces shows that a single argument is taken whole.
    const Case cases[] = {
        {{}, "", ""},
        {{"/tmp/BKP Tavrel/20140217 - 221959.Tvl"}, "/tmp/BKP Tavrel/20140217 - 221959.Tvl", ""},
        {{"abc.Tvl"}, "abc.Tvl", ""},
        {{"a.Tvl", "b.Tvl"}, "", aviso},
        {{"--help"}, "", aviso},
        {{"-"}, "", aviso},
        {{""}, "", aviso},
        {{"-o", "a.Tvl"}, "", aviso},
    };
    for (const Case& c : cases) {
        const TLinhaDeComando linha = LeLinhaDeComando(c.parametros);
        // The rows are checked in one loop, so the arguments are printed to tell which of them
        // failed.
        EXPECT_EQ(linha.BackUp, c.backUp) << testing::PrintToString(c.parametros);
        EXPECT_EQ(linha.Aviso, c.aviso) << testing::PrintToString(c.parametros);
    }
}

TEST(InstrucoesTest, ShowsTheFourStepsOnFourLines)
{
    TTestDriver driver;
    driver.PressEnter();
    Form1->SpeedButton1.Click();

    EXPECT_SCRIPT_FOLLOWED(driver);
    ASSERT_EQ(driver.Seen().size(), 1u);
    const TSeenWindow& box = driver.Seen()[0];
    EXPECT_EQ(box.Caption, "Tavrel Aplicativos");
    EXPECT_EQ(box.Icon, MB::IconInformation);
    // The steps are separated by a bare carriage return: three for four lines, with none after the
    // last.
    EXPECT_EQ(box.Text,
              "1º Clique no botão \"Restaurar\" para localizar um arquivo de backup (*.Tvl)\r"
              "2º Após a restauração, renomeie o arquivo de nome idêntico a \"Zorvana 20140217 - "
              "221959.mdb\" para Zorvana.mdb\r"
              "3º Na pasta do programa, por segurança, salve uma cópia do arquivo Zorvana.mdb em "
              "local seguro (pois ele será substituído)\r"
              "4º Substitua o arquivo Zorvana da pasta do programa pelo Zorvana restaurado "
              "(etapa 2)");
}

TEST(PrincipalTest, CaptionsAreThoseOfTheLayout)
{
    EXPECT_EQ(Form1->Caption(), "Restaurar BackUp Zorvana");
    EXPECT_EQ(Form1->btnExecutar.Caption(), "Restaurar");
    EXPECT_EQ(Form1->SpeedButton1.Caption(), "Instruções");
    EXPECT_EQ(Form1->OpenDialog1.Filter, "BackUp Tavrel (*.Tvl)|*.Tvl");
}

// The first checks look at the window as it was created, so no test that runs earlier in the same
// process may show it or turn its page. Show, not Close, is what is expected to go back to page 0.
TEST(BackUpTest, EveryShowStartsOnThePrincipalPage)
{
    EXPECT_FALSE(fBackUp->Visible()) << "created hidden";
    EXPECT_EQ(fBackUp->Notebook1.PageIndex(), 1) << "designed on the page Aguarde";
    EXPECT_EQ(fBackUp->Caption(), "BackUp - Cópia de Segurança");
    EXPECT_EQ(fBackUp->pTitulo.Caption(), "BackUp - Cópia de Segurança");
    EXPECT_EQ(fBackUp->Panel1.Caption(), "[ESC] ou [ENTER] - Fecha a tela");
    EXPECT_EQ(fBackUp->lAviso.Caption(), "lAviso");
    EXPECT_EQ(fBackUp->Gauge1.Progress(), 0);

    fBackUp->Show();
    EXPECT_TRUE(fBackUp->Visible());
    EXPECT_EQ(fBackUp->Notebook1.PageIndex(), 0);

    // Leaves page 0 on purpose: otherwise the check after the second Show would pass even if Show
    // did not touch the page.
    fBackUp->Notebook1.SetPageIndex(1);
    fBackUp->Close();
    EXPECT_FALSE(fBackUp->Visible()) << "closing hides it";
    fBackUp->Show();
    EXPECT_EQ(fBackUp->Notebook1.PageIndex(), 0);
    fBackUp->Close();
}

// Tipo 1 makes a backup and every other value restores, each into a database of its own that
// does not exist yet: a Tipo taken for a backup would find no such database to read.
TEST(BackUpTest, ItsCopyRoutineWorksWhileTheWindowIsHidden)
{
    TempDir dir;
    const Bytes banco = databaseLike(70000, 3);
    writeFile(dir / "Zorvana.mdb", banco);
    // The database comes second and the backup third in both directions; Tipo alone decides which
    // of the two is read and which is written.
    fBackUp->EfetuaBackUp(1, dir / "Zorvana.mdb", dir / "b.Tvl");
    EXPECT_EQ(zlibUncompress(readFile(dir / "b.Tvl")), banco);
    // The values on either side of 1 and the largest that fits the byte. Each restores into its
    // own file, r0.mdb, r2.mdb and r255.mdb, so no round can pass on the result of the one before.
    for (const int tipo : {0, 2, 255}) {
        const std::string restaurado = dir / ("r" + std::to_string(tipo) + ".mdb");
        fBackUp->EfetuaBackUp(static_cast<std::uint8_t>(tipo), restaurado, dir / "b.Tvl");
        EXPECT_EQ(readFile(restaurado), banco) << "Tipo " << tipo;
    }
}

} // namespace

// A long restore in the window: its progress window, cancelling it, and restores too short to
// show one.
#include "gui/Progress.h"

#include "GuiTest.h"
#include "Principal.h"
#include "gui/Application.h"
#include "support/TestFiles.h"

namespace {

using K = TSeenWindow;
using Kinds = std::vector<TSeenWindow::TKind>;

Kinds kinds(const TTestDriver& driver)
{
    Kinds seen;
    for (const TSeenWindow& w : driver.Seen())
        seen.push_back(w.Kind);
    return seen;
}

// Incompressible, so that the backup is as long as the database: its progress moves at each of
// the eight pieces of 256 KiB that the decompressor expands.
const Bytes& bancoGrande()
{
    static const Bytes banco = accessLike(randomBytes(2 << 20, 5));
    return banco;
}
const Bytes& backUpGrande()
{
    static const Bytes backUp = zlibCompress(bancoGrande(), 1);
    return backUp;
}

// How long work runs before its progress window shows, set for one test, so that what the test
// sees does not depend on how fast the machine restores.
class ProgressDelay : public testing::Test
{
protected:
    explicit ProgressDelay(std::chrono::milliseconds delay) : m_previous(SetProgressDelay(delay)) {}
    ~ProgressDelay() override { SetProgressDelay(m_previous); }

private:
    std::chrono::milliseconds m_previous;
};

// Every restore lasts long enough for its progress window: it shows at the first piece, where
// the test driver reaches it while the restore still runs.
class RestaurarLongoTest : public ProgressDelay
{
protected:
    RestaurarLongoTest() : ProgressDelay(std::chrono::milliseconds(0)) {}
};

TEST_F(RestaurarLongoTest, ShowsItsProgressThenSaysSoThenOpensTheFolder)
{
    TempDir dir;
    writeFile(dir / "grande.Tvl", backUpGrande());

    TTestDriver driver;
    driver.PressEnter().TypeFileName(dir / "grande.Tvl").LetRun().PressEnter();
    Form1->btnExecutar.Click();

    EXPECT_SCRIPT_FOLLOWED(driver);
    ASSERT_EQ(kinds(driver),
              (Kinds{K::MessageBox, K::OpenDialog, K::Progress, K::MessageBox, K::FolderOpened}));
    const TSeenWindow& progresso = driver.Seen()[2];
    EXPECT_EQ(progresso.Caption, "Restaurar BackUp");
    EXPECT_EQ(progresso.Text, "Restaurando grande.Tvl...");
    EXPECT_EQ(progresso.Buttons, std::vector<int>{ID::Cancel});
    EXPECT_GT(progresso.Position, 0) << "the share read before the window showed";
    EXPECT_LE(progresso.Position, 100);
    EXPECT_EQ(driver.Seen()[3].Text, "BackUp Restaurado com sucesso!");
    EXPECT_EQ(driver.Seen()[4].Folder, dir.path());

    EXPECT_EQ(readFile(dir / "Zorvana grande.mdb"), bancoGrande());
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"Zorvana grande.mdb", "grande.Tvl"}));
}

struct CancelCase
{
    const char* name;
    TTestDriver& (*cancel)(TTestDriver&);
};

void PrintTo(const CancelCase& c, std::ostream* os)
{
    *os << c.name;
}

class RestaurarCanceladoTest : public RestaurarLongoTest,
                               public testing::WithParamInterface<CancelCase>
{
};

TEST_P(RestaurarCanceladoTest, EndsSilentlyAndLeavesTheFolderAsItWas)
{
    TempDir dir;
    writeFile(dir / "grande.Tvl", backUpGrande());
    const Bytes anterior(100000, 'x');
    writeFile(dir / "Zorvana grande.mdb", anterior);
    const std::vector<std::string> before = dir.list();

    TTestDriver driver;
    GetParam().cancel(driver.PressEnter().TypeFileName(dir / "grande.Tvl"));
    Form1->btnExecutar.Click();

    EXPECT_SCRIPT_FOLLOWED(driver);
    EXPECT_EQ(kinds(driver), (Kinds{K::MessageBox, K::OpenDialog, K::Progress}))
        << "no notice, no error report, no folder opened";
    EXPECT_EQ(dir.list(), before) << "the temporary file is gone";
    EXPECT_EQ(readFile(dir / "Zorvana grande.mdb"), anterior);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RestaurarCanceladoTest,
    testing::Values(
        CancelCase{"Cancelar",
                   [](TTestDriver& d) -> TTestDriver& { return d.ClickButton(ID::Cancel); }},
        CancelCase{"Escape", [](TTestDriver& d) -> TTestDriver& { return d.PressEscape(); }},
        CancelCase{"CloseButton", [](TTestDriver& d) -> TTestDriver& { return d.CloseWindow(); }}),
    [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

TEST_F(RestaurarLongoTest, AnErrorAfterTheWindowShowedIsStillReported)
{
    TempDir dir;
    // Whole pieces go through before the stream ends too soon.
    const Bytes& inteiro = backUpGrande();
    writeFile(dir / "cortado.Tvl", Bytes(inteiro.begin(), inteiro.begin() + inteiro.size() / 2));
    const std::vector<std::string> before = dir.list();

    TTestDriver driver;
    driver.PressEnter().TypeFileName(dir / "cortado.Tvl").LetRun().PressEnter();
    Form1->btnExecutar.Click();

    EXPECT_SCRIPT_FOLLOWED(driver);
    ASSERT_EQ(kinds(driver), (Kinds{K::MessageBox, K::OpenDialog, K::Progress, K::MessageBox}));
    EXPECT_EQ(driver.Seen()[3].Caption, Application->Title());
    EXPECT_EQ(driver.Seen()[3].Text, "Error.");
    EXPECT_EQ(dir.list(), before);
}

// Every restore ends within the delay, however slow the machine.
class RestaurarCurtoTest : public ProgressDelay
{
protected:
    RestaurarCurtoTest() : ProgressDelay(std::chrono::hours(1)) {}
};

TEST_F(RestaurarCurtoTest, ShowsNoProgressWindow)
{
    // Many pieces, each a look at the window, but all within the delay.
    TempDir dir;
    const Bytes banco = accessLike(randomBytes(1 << 20, 6));
    writeFile(dir / "curto.Tvl", zlibCompress(banco, 1));

    TTestDriver driver;
    driver.PressEnter().TypeFileName(dir / "curto.Tvl").PressEnter();
    Form1->btnExecutar.Click();

    EXPECT_SCRIPT_FOLLOWED(driver);
    EXPECT_EQ(kinds(driver), (Kinds{K::MessageBox, K::OpenDialog, K::MessageBox, K::FolderOpened}));
    EXPECT_EQ(readFile(dir / "Zorvana curto.mdb"), banco);
}

} // namespace

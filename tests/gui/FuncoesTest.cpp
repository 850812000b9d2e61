// The notice and question boxes, and the application's error report, shown for real and
// answered with keys and clicks.
#include "Funcoes.h"

#include "GuiTest.h"
#include "gui/Application.h"
#include "system/Exceptions.h"

#include <stdexcept>

namespace {

// Shows each box through the program's own calls and checks both the answer and what a TTestDriver
// recorded. The driver's keys and clicks have to be queued before the call, because a modal box
// returns only once something closes it; Seen() then holds the windows in the order they came. The
// title and full-stop rules are plain functions, so they are checked from tables of values with no
// window. The parameter structs each have a PrintTo, so that a failing case is named by its input.
struct MensagemCase
{
    // An int, so that PrintTo writes a number where a byte would come out as a character. The test
    // narrows it to std::uint8_t, so values have to stay within 0 to 255.
    int tipo;
    unsigned icon;
};
void PrintTo(const MensagemCase& c, std::ostream* os)
{
    *os << "Tipo " << c.tipo;
}

class MensagemTest : public testing::TestWithParam<MensagemCase>
{
};

TEST_P(MensagemTest, ShowsTheKindsIconUnderTheFixedCaptionWithOneOkButton)
{
    TTestDriver driver;
    driver.PressEnter();
    Mensagem(static_cast<std::uint8_t>(GetParam().tipo), "Texto do aviso");

    EXPECT_SCRIPT_FOLLOWED(driver);
    // ASSERT rather than EXPECT, since the next line indexes the first window and must not run on
    // an empty list.
    ASSERT_EQ(driver.Seen().size(), 1u);
    const TSeenWindow& box = driver.Seen()[0];
    EXPECT_EQ(box.Kind, TSeenWindow::MessageBox);
    EXPECT_EQ(box.Caption, "Tavrel Aplicativos");
    EXPECT_EQ(box.Text, "Texto do aviso");
    EXPECT_EQ(box.Icon, GetParam().icon);
    EXPECT_EQ(box.Buttons, std::vector<int>{ID::Ok});
}

// Only 1, 2 and 3 bring an icon. The values 0 and 4 lie just outside that range and 255 is the top
// of the byte; for these the box must come up without one instead of failing.
INSTANTIATE_TEST_SUITE_P(Kinds, MensagemTest,
                         testing::Values(MensagemCase{0, 0}, MensagemCase{1, MB::IconInformation},
                                         MensagemCase{2, MB::IconWarning},
                                         MensagemCase{3, MB::IconError}, MensagemCase{4, 0},
                                         MensagemCase{255, 0}));

// A plain TEST runs once, apart from the Kinds/ instances of the fixture with the same name.
TEST(MensagemTest, EscapeClosesANoticeAsItsOkButtonWould)
{
    TTestDriver driver;
    driver.PressEscape();
    Mensagem(1, "x");
    EXPECT_SCRIPT_FOLLOWED(driver);
}

struct PerguntaCase
{
    int padrao;
    // Serves as both the expected default button and the expected answer, because Enter presses
    // the default.
    int defaultButton;
};
void PrintTo(const PerguntaCase& c, std::ostream* os)
{
    *os << "Padrao " << c.padrao;
}

class PerguntaTest : public testing::TestWithParam<PerguntaCase>
{
};

TEST_P(PerguntaTest, EnterAnswersWithTheDefaultButtonOfTheFlag)
{
    TTestDriver driver;
    driver.PressEnter();
    const int answer =
        Pergunta("Título", "Texto da pergunta ?", static_cast<std::uint8_t>(GetParam().padrao));

    EXPECT_SCRIPT_FOLLOWED(driver);
    EXPECT_EQ(answer, GetParam().defaultButton);
    ASSERT_EQ(driver.Seen().size(), 1u);
    const TSeenWindow& box = driver.Seen()[0];
    EXPECT_EQ(box.Caption, "Título");
    EXPECT_EQ(box.Text, "Texto da pergunta ?");
    EXPECT_EQ(box.Icon, MB::IconQuestion);
    EXPECT_EQ(box.Buttons, (std::vector<int>{ID::Yes, ID::No}));
    EXPECT_EQ(box.DefaultButton, GetParam().defaultButton);
}

// Only 1 makes Yes the default. The cases 2 and 255 would catch a change from comparing with 1 to
// testing for non-zero.
INSTANTIATE_TEST_SUITE_P(Flags, PerguntaTest,
                         testing::Values(PerguntaCase{1, ID::Yes}, PerguntaCase{0, ID::No},
                                         PerguntaCase{2, ID::No}, PerguntaCase{255, ID::No}));

TEST(PerguntaTest, EscapeAndTheCloseButtonDoNothingWithoutACancelButton)
{
    TTestDriver driver;
    // Three steps for one box: the first two must leave it open, and the click ends it. Flag 0
    // makes No the default, so the answer Yes can only come from the click.
    driver.PressEscape().CloseWindow().ClickButton(ID::Yes);
    EXPECT_EQ(Pergunta("Restaurar BackUp", "Deseja Restaurar um BackUp ?", 0), ID::Yes);
    EXPECT_SCRIPT_FOLLOWED(driver);
    EXPECT_EQ(driver.Seen().size(), 1u) << "the same box took all three steps";

    TTestDriver clickNo;
    clickNo.ClickButton(ID::No);
    // The reverse case: flag 1 makes Yes the default, so No must come from the click.
    EXPECT_EQ(Pergunta("Restaurar BackUp", "Deseja Restaurar um BackUp ?", 1), ID::No);
    EXPECT_SCRIPT_FOLLOWED(clickNo);
}

TEST(MessageBoxTest, TextsAreShownAsTheyAreNeverAsMarkup)
{
    TTestDriver driver;
    driver.PressEnter();
    // Read as markup, this text would lose its tags and its entity would shrink to a bare
    // ampersand, so the comparisons below ask for every character back, the lone carriage return
    // included.
    Application->MessageBox("<b>1º</b> &amp; \"x\"\r2º", "<i>c</i>", MB::Ok);
    ASSERT_EQ(driver.Seen().size(), 1u);
    EXPECT_EQ(driver.Seen()[0].Text, "<b>1º</b> &amp; \"x\"\r2º");
    EXPECT_EQ(driver.Seen()[0].Caption, "<i>c</i>");
}

struct TitleCase
{
    const char* exeName;
    const char* title;
};
void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << "[" << c.exeName << "]";
}

class TitleRuleTest : public testing::TestWithParam<TitleCase>
{
};

TEST_P(TitleRuleTest, IsTheNameUpToItsFirstDotWithTheRestAfterTheFirstInLowerCase)
{
    EXPECT_EQ(DefaultTitle(GetParam().exeName), GetParam().title);
}

// The folder goes first, so the dot in v1.2 does not cut anything. The name then ends at its first
// dot, and the letters after the first are lowered while the first keeps its case:
// Restaurar.Old.exe gives Restaurar, and rEsTaUrAr gives restaurar. A name that begins with a dot
// leaves an empty title.
INSTANTIATE_TEST_SUITE_P(Names, TitleRuleTest,
                         testing::Values(TitleCase{"/opt/tvl/bin/restaurar", "restaurar"},
                                         TitleCase{"/opt/RESTAURAR", "Restaurar"},
                                         TitleCase{"/opt/Restaurar.Old.exe", "Restaurar"},
                                         TitleCase{"/opt/v1.2/rEsTaUrAr", "restaurar"},
                                         TitleCase{"/opt/ÍNDICE.bin", "Índice"},
                                         TitleCase{"/opt/.oculto", ""},
                                         TitleCase{"restaurar", "restaurar"}));

TEST(TitleRuleTest, CaptionsTheErrorReportOfThisExecutable)
{
    // This is the test program's own name, so renaming the executable means changing it here and
    // in the report check of LookTest_win.cpp.
    EXPECT_EQ(Application->Title(), "gui_tests");
}

struct FullStopCase
{
    const char* message;
    const char* shown;
};
void PrintTo(const FullStopCase& c, std::ostream* os)
{
    *os << "[" << c.message << "]";
}

class FullStopRuleTest : public testing::TestWithParam<FullStopCase>
{
};

TEST_P(FullStopRuleTest, AppendsAFullStopAfterACharacterAboveIt)
{
    EXPECT_EQ(ErrorReportText(GetParam().message), GetParam().shown);
}

// The last character is compared by its code with the full stop, 46. The digit 2 (50) and the
// slash (47) are above it and gain one; the exclamation mark (33), the bracket (41), the hyphen
// (45) and the space (32) are below and stay as they are. A text ending in 46 itself gets no
// second one, and an empty text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, FullStopRuleTest,
    testing::Values(FullStopCase{"Error", "Error."}, FullStopCase{"Error.", "Error."},
                    FullStopCase{"disco cheio!", "disco cheio!"}, FullStopCase{"(x)", "(x)"},
                    FullStopCase{"erro 42", "erro 42."}, FullStopCase{"a-", "a-"},
                    FullStopCase{"a/", "a/."}, FullStopCase{"a ", "a "},
                    FullStopCase{"Não há espaço no disco ção", "Não há espaço no disco ção."},
                    FullStopCase{"", ""}));

TEST(ErrorReportTest, AnExceptionLeavingAHandlerIsReportedAndTheNextOneToo)
{
    TTestDriver driver;
    // One Enter for each of the three reports, in the order of the throws.
    driver.PressEnter().PressEnter().PressEnter();
    // CallEventHandler has to catch a library exception, a standard one and a bare int, and return
    // each time; otherwise the next handler would not run.
    CallEventHandler([] { throw ECompressionError("incorrect header check"); });
    CallEventHandler([] { throw std::runtime_error("falhou"); });
    CallEventHandler([] { throw 42; });

    EXPECT_SCRIPT_FOLLOWED(driver);
    ASSERT_EQ(driver.Seen().size(), 3u);
    for (const TSeenWindow& box : driver.Seen()) {
        EXPECT_EQ(box.Caption, Application->Title());
        EXPECT_EQ(box.Icon, MB::IconError);
        EXPECT_EQ(box.Buttons, std::vector<int>{ID::Ok});
    }
    EXPECT_EQ(driver.Seen()[0].Text, "Error.") << "the detail is for the command line only";
    EXPECT_EQ(driver.Seen()[1].Text, "falhou.");
    EXPECT_EQ(driver.Seen()[2].Text, "Unknown exception.");
}

TEST(ErrorReportTest, SaysNothingForTheSilentException)
{
    TTestDriver driver;
    // With no step scripted, a box that did appear would fail both checks below.
    CallEventHandler([] { throw EAbort(); });
    EXPECT_TRUE(driver.Seen().empty());
    EXPECT_SCRIPT_FOLLOWED(driver);
}

} // namespace

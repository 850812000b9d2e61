// How the windows look and take keys under Qt: what the layouts and the layer's reading of
// them give each widget, checked on the widgets themselves.
#include "BackUp.h"
#include "Funcoes.h"
#include "Principal.h"
#include "gui/Dialogs.h"
#include "gui/Widgets_qt.h"
#include "support/TestFiles.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Checks the forms on the QWidget behind each one, found by object name, and the modal boxes on
// the live dialog. The dialog tests first arm whenModal, then make the blocking call, whose event
// loop runs the callback; the callback copies out what it sees and closes the dialog, and the
// checks follow once the call has returned. The forms are the global ones that main creates, so
// whatever a test leaves changed in them is there for the next one. The QString printer stands
// outside the unnamed namespace so that GoogleTest finds it by argument-dependent lookup.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << s.toStdString();
}

namespace {

// Searches the whole tree below the form's window and gives nullptr when no widget has the name.
// Callers that use the result at once, without an ASSERT_NE, rely on the layout having it.
QWidget* child(TForm* form, const char* name)
{
    return WindowOf(*form)->findChild<QWidget*>(QString::fromLatin1(name));
}

// Acts on the next modal widget of type T once it shows, from inside its own event loop.
template <class T> void whenModal(std::function<void(T*)> act)
{
    // Belongs to the application, not to this function, because it must go on ticking after the
    // function returns and the modal call begins. It stops and deletes itself when its work is
    // over.
    auto* poll = new QTimer(qApp);
    // Kept on the heap and shared with the lambda, which outlives this call and could not change a
    // plain captured copy without being mutable.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ticks, act = std::move(act)] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        // Either the widget is there and act runs, or this tick returns and the next one looks
        // again. After 1000 ticks of 5 ms, about five seconds, it falls through to the stop
        // without calling act, and the test's variables keep their starting values.
        if (w && w->isVisible())
            act(w);
        else if (++*ticks < 1000)
            return;
        poll->stop();
        // Deleting the timer directly would destroy it in the middle of its own signal.
        poll->deleteLater();
    });
    poll->start(5);
}

TEST(LookTest, TheRestoreWindowIsAFixedDialogFrameWithTheLayoutsGeometryAndFonts)
{
    QWidget* window = WindowOf(*Form1);
    EXPECT_EQ(window->size(), QSize(297, 81));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->font().family(), "MS Sans Serif");
    EXPECT_EQ(window->font().pixelSize(), 11);
    EXPECT_FALSE(window->windowIcon().isNull());

    struct
    {
        const char* name;
        QRect geometry;
        QString text;
    } const buttons[] = {{"btnExecutar", QRect(18, 18, 125, 45), "Restaurar"},
                         {"SpeedButton1", QRect(154, 18, 125, 45), "Instruções"}};
    for (const auto& expected : buttons) {
        SCOPED_TRACE(expected.name);
        auto* button = qobject_cast<QPushButton*>(child(Form1, expected.name));
        // The cast gives nullptr both for a missing name and for a widget that is not a push
        // button.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->geometry(), expected.geometry);
        EXPECT_EQ(button->text(), expected.text);
        EXPECT_EQ(button->font().family(), "Arial");
        EXPECT_TRUE(button->font().bold());
        EXPECT_EQ(button->font().pixelSize(), 12);
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << "a speed button takes no focus";
        EXPECT_EQ(button->layoutDirection(), Qt::RightToLeft) << "the picture right of the text";

        // The magenta background is gone, and only it: the picture itself stays opaque.
        const QImage picture = button->icon().pixmap(24, 24).toImage();
        // The loops below read fixed coordinates up to 23, so a picture of another size must stop
        // the test here.
        ASSERT_EQ(picture.size(), QSize(24, 24));
        int transparent = 0, magenta = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QColor c = picture.pixelColor(x, y);
                transparent += c.alpha() == 0;
                // Magenta under zero alpha does not show, so only pixels that are still visible
                // count.
                magenta += c.alpha() != 0 && c.rgb() == qRgb(255, 0, 255);
            }
        EXPECT_EQ(magenta, 0);
        EXPECT_GT(transparent, 100);
        // Of the 576 pixels, more than 100 and fewer than 476 must be transparent, so neither an
        // unmasked picture nor one wiped out entirely passes.
        EXPECT_LT(transparent, 24 * 24 - 100);
    }
}

TEST(LookTest, TheBackupWindowHasItsPanelsPagesAndColours)
{
    QWidget* window = WindowOf(*fBackUp);
    EXPECT_EQ(window->size(), QSize(355, 198));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // Compared with another palette role instead of a fixed colour, so that the check holds under
    // whatever theme is in use.
    EXPECT_EQ(window->palette().color(QPalette::Window), window->palette().color(QPalette::Base))
        << "the system's window colour";

    auto* titulo = qobject_cast<QLabel*>(child(fBackUp, "pTitulo"));
    ASSERT_NE(titulo, nullptr);
    EXPECT_EQ(titulo->geometry(), QRect(0, 0, 355, 50));
    EXPECT_EQ(titulo->font().pixelSize(), 19);
    EXPECT_TRUE(titulo->font().bold());
    EXPECT_EQ(titulo->palette().color(QPalette::WindowText), QColor(192, 192, 192));
    EXPECT_EQ(titulo->frameShape(), QFrame::Box);

    auto* notebook = qobject_cast<QStackedWidget*>(child(fBackUp, "Notebook1"));
    ASSERT_NE(notebook, nullptr);
    // The title's 50 pixels and the notebook's 148 fill the window's height of 198. Inside the
    // page, Panel2 takes the first 98 and Panel1 the remaining 50.
    EXPECT_EQ(notebook->geometry(), QRect(0, 50, 355, 148));
    // The order of the pages matters as well as their number, because they are addressed by index.
    ASSERT_EQ(notebook->count(), 2);
    EXPECT_EQ(notebook->widget(0)->objectName(), "Principal");
    EXPECT_EQ(notebook->widget(1)->objectName(), "Aguarde");
    EXPECT_EQ(child(fBackUp, "Panel1")->parentWidget(), notebook->widget(0));
    EXPECT_EQ(child(fBackUp, "Panel1")->geometry(), QRect(0, 98, 355, 50));
    EXPECT_EQ(child(fBackUp, "Panel2")->geometry(), QRect(0, 0, 355, 98));

    auto* aviso = qobject_cast<QLabel*>(child(fBackUp, "lAviso"));
    ASSERT_NE(aviso, nullptr);
    EXPECT_EQ(aviso->parentWidget(), notebook->widget(1));
    EXPECT_EQ(aviso->geometry(), QRect(3, 14, 350, 15));
    EXPECT_EQ(aviso->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(aviso->font().pixelSize(), 12);
    // Tested as a flag, since the alignment also carries vertical bits.
    EXPECT_TRUE(aviso->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(child(fBackUp, "Animate1")->geometry(), QRect(42, 41, 272, 60));
    EXPECT_FALSE(qobject_cast<QLabel*>(child(fBackUp, "Animate1"))->pixmap().isNull());
    auto* gauge = qobject_cast<QProgressBar*>(child(fBackUp, "Gauge1"));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->geometry(), QRect(3, 120, 350, 25));
    EXPECT_EQ(gauge->orientation(), Qt::Horizontal);
}

TEST(LookTest, EnterOrEscapeClosesTheBackupWindowWhateverHasTheFocus)
{
    auto* page = child(fBackUp, "Principal");
    // Has the focus and would take the keys itself if the form did not see them first. The
    // unique_ptr destroys it when the test ends, which also takes it off the shared page before
    // the form could delete it.
    auto edit = std::make_unique<QLineEdit>(page);
    struct
    {
        Qt::Key key;
        // The Enter of the number pad comes with KeypadModifier, and held modifiers must not stop
        // a key from closing the window.
        Qt::KeyboardModifiers modifiers;
    } const closing[] = {{Qt::Key_Return, Qt::NoModifier},
                         {Qt::Key_Enter, Qt::KeypadModifier},
                         {Qt::Key_Escape, Qt::NoModifier},
                         {Qt::Key_Return, Qt::ShiftModifier},
                         {Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier}};
    for (const auto& k : closing) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        // The round before closed the window, so each one shows it again.
        fBackUp->Show();
        edit->show();
        edit->setFocus();
        QTest::keyClick(edit.get(), 'a');
        EXPECT_TRUE(fBackUp->Visible()) << "other keys pass on to the control";
        QTest::keyClick(edit.get(), k.key, k.modifiers);
        EXPECT_FALSE(fBackUp->Visible());
    }
    // One letter for each of the five rounds: the closing keys add nothing, and the text outlives
    // the closing.
    EXPECT_EQ(edit->text(), "aaaaa");
}

TEST(LookTest, ALoneCarriageReturnStartsANewLineOfPlainText)
{
    int lines = 0;
    // Starts at the wrong value, as lines starts at 0, so that a callback that never ran fails the
    // checks.
    Qt::TextFormat format = Qt::RichText;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        // The object name that Qt itself gives the text label of a message box.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        format = label->textFormat();
        // Rounded, because the label's height need not be an exact multiple of the line spacing:
        // 47 pixels at a spacing of 15 still count as 3 lines.
        lines = qRound(double(label->sizeHint().height()) / label->fontMetrics().lineSpacing());
        QTest::keyClick(box, Qt::Key_Return);
    });
    Mensagem(0, "um\rdois\rtrês");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(lines, 3);
}

// Whether the next file dialog has listed a folder whole. Its model reads the folder in a thread
// of its own and says so once the last entry is in; the dialog's event loop, which delivers that,
// runs only after the dialog has shown, where this starts to listen.
class FolderListed : public QObject
{
public:
    explicit FolderListed(const std::string& folder) : m_folder(QString::fromStdString(folder))
    {
        // Installed on the application because the dialog does not exist yet when this object is
        // made.
        qApp->installEventFilter(this);
    }
    ~FolderListed() override { qApp->removeEventFilter(this); }
    bool listed() const { return m_listed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
        // A yes is kept once given, even if another folder loads later. Comparing as QDir makes a
        // trailing slash in either path irrelevant.
        if (event->type() == QEvent::Show && model)
            connect(model, &QFileSystemModel::directoryLoaded, this,
                    [this](const QString& path) { m_listed |= QDir(path) == QDir(m_folder); });
        // False lets the event go on to its receiver; this object only listens.
        return false;
    }

private:
    QString m_folder;
    bool m_listed = false;
};

TEST(LookTest, TheDialogListsBackupsWhateverTheCaseOfTheirExtension)
{
    TempDir dir;
    for (const char* name : {"a.Tvl", "B.TVL", "c.tvl", "d.txt", "e.Tvl.bak"})
        writeFile(dir / name, Bytes(1, 0));
    // Has to exist before Execute, or it would miss the dialog's Show event.
    const FolderListed folder(dir.path());
    QStringList listed;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        // Waiting this way keeps events running, so that the model's signal can arrive while this
        // callback is still on the stack.
        EXPECT_TRUE(QTest::qWaitFor([&] { return folder.listed(); }, 60000));
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        // Ends the dialog as a cancel, which is why Execute gives false below.
        dialog->reject();
    });
    TOpenDialog dialog(Form1);
    dialog.Filter = "BackUp Tavrel (*.Tvl)|*.Tvl";
    dialog.InitialDir = dir.path();
    EXPECT_FALSE(dialog.Execute());
    // Sorting by character code makes the dialog's own order irrelevant and puts B.TVL ahead of
    // the lower-case names.
    listed.sort();
    EXPECT_EQ(listed, QStringList({"B.TVL", "a.Tvl", "c.tvl"}));
}

} // namespace

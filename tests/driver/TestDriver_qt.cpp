// The test driver over Qt: a timer that runs inside the modal windows' own event loops, finds
// the active modal widget and acts on it with QTest's key and mouse events.
#include "driver/TestDriverScript.h"
#include "gui/Application.h"
#include "gui/Shell.h"
#include "gui/Widgets_qt.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Polls for the active modal widget and plays the script on it, one step per tick at most. A tick
// records a window the first time it meets it, then takes the front step from the queue and turns
// it into key, mouse or close events. A watcher on the application's events queues an extra tick
// when a progress window shows. What has been done to a window is kept in dynamic properties on
// the window itself, so a new window starts unmarked. PrepareForTests has to run before the
// QApplication is created, and a driver has to be created after it.
QtMessageHandler gPreviousHandler = nullptr;

void dropPluginChatter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The offscreen platform says so for every window it cannot resize, raise or grab for, and
    // a test machine seldom has a session's runtime folder.
    if (message.startsWith(QLatin1String("This plugin does not support")) ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

// Gives 0 for a button that kButtons does not list, the same value TSeenWindow uses for no default
// button.
int codeOf(QMessageBox::StandardButton button)
{
    for (const TButtonCode& b : kButtons)
        if (b.button == button)
            return b.code;
    return 0;
}

unsigned iconWord(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical:
        return MB::IconError;
    case QMessageBox::Question:
        return MB::IconQuestion;
    case QMessageBox::Warning:
        return MB::IconWarning;
    case QMessageBox::Information:
        return MB::IconInformation;
    default:
        return 0;
    }
}

// The progress window and its parts, by the object names that Progress_qt.cpp gives them.
bool isProgressWindow(const QWidget* window)
{
    return window->objectName() == QLatin1String("ProgressDialog");
}

int barOf(const QWidget* window)
{
    // The bar's raw value, which is a percentage only while its range is 0 to 100; -1 means that
    // there is no bar.
    const auto* bar = window->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    return bar ? bar->value() : -1;
}

// Calls back when a progress window shows.
class TShowWatcher : public QObject
{
public:
    explicit TShowWatcher(std::function<void()> shown) : m_shown(std::move(shown))
    {
        // Filtering on the application shows the events of all its widgets, so a progress window
        // is noticed without the driver knowing it beforehand.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            isProgressWindow(static_cast<QWidget*>(watched)))
            m_shown();
        // False lets the event go on to the window, which still has to handle its own showing.
        return false;
    }

private:
    std::function<void()> m_shown;
};

std::string withSeparator(const QString& folder)
{
    // "/tmp" becomes "/tmp/", while the root "/" is left as it is.
    return FromQt(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace

struct TTestDriver::TState : TScript
{
    // Declared before the watcher, so destroyed after it. It is also the context of the queued
    // looks: once it is gone, a look still pending is dropped instead of running on a deleted
    // state.
    QTimer timer;
    // Work goes on behind a progress window only until its end: the timer's next tick could
    // come too late, so the driver looks as soon as the window shows.
    TShowWatcher watcher{[this] { QTimer::singleShot(0, &timer, [this] { tick(); }); }};

    void tick();
    void record(QWidget* window);
    void take(const TStep& step, QWidget* window);
};

// A window of none of the three kinds keeps the default Kind, MessageBox, with only its caption
// filled in.
void TTestDriver::TState::record(QWidget* window)
{
    TSeenWindow w;
    w.Caption = FromQt(window->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        w.Kind = TSeenWindow::MessageBox;
        w.Text = FromQt(box->text());
        w.Icon = iconWord(box->icon());
        // The order of the codes is that of kButtons, not that of the buttons on the screen.
        for (const TButtonCode& b : kButtons)
            if (box->standardButtons().testFlag(b.button))
                w.Buttons.push_back(b.code);
        w.DefaultButton = codeOf(box->standardButton(box->defaultButton()));
    } else if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
        w.Kind = TSeenWindow::OpenDialog;
        w.Folder = withSeparator(dialog->directory().absolutePath());
        w.Filter = FromQt(dialog->selectedNameFilter());
    } else if (isProgressWindow(window)) {
        w.Kind = TSeenWindow::Progress;
        if (const auto* text = window->findChild<QLabel*>(QStringLiteral("lTexto")))
            w.Text = FromQt(text->text());
        if (window->findChild<QPushButton*>(QStringLiteral("btnCancelar")))
            w.Buttons.push_back(ID::Cancel);
        w.Position = barOf(window);
    }
    // Stored before the push, so the size is the index of the new entry: with two windows seen, it
    // is 2 and the entry lands in seen[2].
    window->setProperty("tvlSeenAt", static_cast<qulonglong>(seen.size()));
    seen.push_back(std::move(w));
}

void TTestDriver::TState::take(const TStep& step, QWidget* window)
{
    // Keys go where a keyboard's would: to the widget with the focus.
    QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
    switch (step.kind) {
    case TStep::Enter:
        QTest::keyClick(focus, Qt::Key_Return);
        break;
    case TStep::Escape:
        QTest::keyClick(focus, Qt::Key_Escape);
        break;
    case TStep::Close:
        // Only asks: a window that refuses stays open and meets the next step.
        window->close();
        break;
    case TStep::Click: {
        auto* box = qobject_cast<QMessageBox*>(window);
        QAbstractButton* button = nullptr;
        for (const TButtonCode& b : kButtons)
            if (box && b.code == step.button)
                button = box->button(b.button);
        if (isProgressWindow(window) && step.button == ID::Cancel)
            button = window->findChild<QPushButton*>(QStringLiteral("btnCancelar"));
        if (!button) {
            problems.push_back("no button " + std::to_string(step.button) + " in \"" +
                               FromQt(window->windowTitle()) + "\"");
            // Left open, the window would use up the steps meant for later ones.
            window->hide();
            break;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case TStep::Type: {
        // This field belongs to Qt's own file dialog; a native one has no such child and ends in
        // the problem below.
        auto* edit = window->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!qobject_cast<QFileDialog*>(window) || !edit) {
            problems.push_back("no file name field in \"" + FromQt(window->windowTitle()) + "\"");
            window->hide();
            break;
        }
        // Set, not typed key by key: the completer's popup would take the Enter.
        edit->setFocus();
        edit->setText(ToQt(step.name));
        QTest::keyClick(edit, Qt::Key_Return);
        break;
    }
    // Nothing is done to the window; one of another kind is reported but stays open for the next
    // step.
    case TStep::LetRun:
        if (!isProgressWindow(window))
            problems.push_back("no progress window to let run, but \"" +
                               FromQt(window->windowTitle()) + "\"");
        break;
    }
}

void TTestDriver::TState::tick()
{
    // An older driver's timer keeps running, but its ticks end here until the newer driver is
    // gone.
    if (newest != this)
        return;
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible())
        return;
    if (!window->property("tvlSeenByDriver").toBool()) {
        window->setProperty("tvlSeenByDriver", true);
        record(window);
    }
    if (isProgressWindow(window)) {
        // After its one step a progress window only has its recorded position refreshed, so the
        // entry ends with the last value seen.
        if (window->property("tvlStepTaken").toBool()) {
            const auto at = window->property("tvlSeenAt").toULongLong();
            // The index may come from an older driver's list: 3 stored there is out of range for a
            // newer driver that has seen nothing.
            if (at < seen.size())
                seen[at].Position = barOf(window);
            return;
        }
        window->setProperty("tvlStepTaken", true);
    }
    if (steps.empty()) {
        problems.push_back("no step for the window \"" + FromQt(window->windowTitle()) + "\"");
        // Calling reject() bypasses the key handling, so it also ends a yes/no box, which would
        // ignore Escape.
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->hide();
        return;
    }
    // Copied, because pop_front destroys the original, and removed before it is taken, because its
    // events can run program code that leads to another tick before take returns.
    const TStep step = steps.front();
    steps.pop_front();
    take(step, window);
}

void PrepareForTests()
{
    // A variable that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Meant to run once: a second call would get dropPluginChatter back as the previous handler,
    // and it would then call itself without end.
    gPreviousHandler = qInstallMessageHandler(dropPluginChatter);
}

TTestDriver::TTestDriver() : m_state(new TState)
{
    m_state->timer.setInterval(5);
    // Captures the state, not the driver, and the connection ends with the timer inside that
    // state.
    QObject::connect(&m_state->timer, &QTimer::timeout, [state = m_state] { state->tick(); });
    m_state->timer.start();
}

TTestDriver::~TTestDriver()
{
    // Deleted through its full type, since TScript has no virtual destructor. The watcher and the
    // timer go first, then TScript hands newest back.
    delete m_state;
}

TScript& TTestDriver::Script() const
{
    return *m_state;
}

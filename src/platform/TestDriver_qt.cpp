// The test driver over Qt: a timer that runs inside the modal windows' own event loops, finds
// the active modal widget and acts on it with QTest's key and mouse events.
#include "platform/Application.h"
#include "platform/Shell.h"
#include "platform/TestDriver.h"
#include "platform/Widgets_qt.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>

namespace {

// Null until PrepareForTests installs dropPluginChatter; from then on it holds the handler that
// was in place before, which still gets the messages that are not dropped.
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

struct TButtonCode
{
    QMessageBox::StandardButton button;
    int code;
};
// Used in both directions: codeOf turns Qt's button into a dialog code, and take turns a step's
// code into Qt's button. Its order is also the order of TSeenWindow::Buttons, whatever the order
// on screen. A button left out of it is neither recorded nor within reach of ClickButton.
const TButtonCode kButtons[] = {
    {QMessageBox::Ok, ID::Ok},         {QMessageBox::Abort, ID::Abort},
    {QMessageBox::Retry, ID::Retry},   {QMessageBox::Ignore, ID::Ignore},
    {QMessageBox::Yes, ID::Yes},       {QMessageBox::No, ID::No},
    {QMessageBox::Cancel, ID::Cancel},
};

int codeOf(QMessageBox::StandardButton button)
{
    for (const TButtonCode& b : kButtons)
        if (b.button == button)
            return b.code;
    // Also the answer for NoButton, so a box without a default button is recorded with
    // DefaultButton 0.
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

// Adds a slash only where none ends the path: "/tmp" becomes "/tmp/", while the root stays "/".
std::string withSeparator(const QString& folder)
{
    return FromQt(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

struct TStep
{
    enum TKind
    {
        Enter,
        Escape,
        Close,
        Click,
        Type
    } kind;
    // Read for Click alone, as name is for Type alone; the other kinds leave both empty.
    int button = 0;
    std::string name;

    std::string describe() const
    {
        switch (kind) {
        case Enter:
            return "press Enter";
        case Escape:
            return "press Escape";
        case Close:
            return "close the window";
        case Click:
            return "click button " + std::to_string(button);
        case Type:
            return "type \"" + name + "\"";
        }
        return {};
    }
};

} // namespace

struct TTestDriver::TState
{
    // Only the newest driver acts; an older one waits until the newer one is gone.
    static inline TState* current = nullptr;
    // The driver that was current when this one was made. The destructor puts it back, so nested
    // drivers must be destroyed in the reverse order of their creation.
    TState* previous = nullptr;

    std::deque<TStep> steps;
    std::vector<TSeenWindow> seen;
    std::vector<std::string> problems;
    QTimer timer;

    void tick();
    void record(QWidget* window);
    void take(const TStep& step, QWidget* window);
};

// A window that is neither a message box nor a file dialog gets its caption recorded and keeps the
// defaults elsewhere.
void TTestDriver::TState::record(QWidget* window)
{
    TSeenWindow w;
    w.Caption = FromQt(window->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        w.Kind = TSeenWindow::MessageBox;
        w.Text = FromQt(box->text());
        w.Icon = iconWord(box->icon());
        for (const TButtonCode& b : kButtons)
            if (box->standardButtons().testFlag(b.button))
                w.Buttons.push_back(b.code);
        w.DefaultButton = codeOf(box->standardButton(box->defaultButton()));
    } else if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
        w.Kind = TSeenWindow::OpenDialog;
        w.Folder = withSeparator(dialog->directory().absolutePath());
        w.Filter = FromQt(dialog->selectedNameFilter());
    }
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
        // Unlike hide(), close() sends a close event, which the window may refuse; it then stays
        // open for the next step.
        window->close();
        break;
    case TStep::Click: {
        auto* box = qobject_cast<QMessageBox*>(window);
        QAbstractButton* button = nullptr;
        for (const TButtonCode& b : kButtons)
            if (box && b.code == step.button)
                button = box->button(b.button);
        if (!button) {
            problems.push_back("no button " + std::to_string(step.button) + " in \"" +
                               FromQt(window->windowTitle()) + "\"");
            // Hiding a modal dialog ends its exec(), so the test goes on and can report the
            // problem instead of waiting for a click that cannot come.
            window->hide();
            break;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case TStep::Type: {
        // This is the object name of the field inside Qt's own file dialog; a native dialog has no
        // such child widget.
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
    }
}

// Takes at most one step per timeout, and none while no modal window is visible, so steps queued
// in advance wait for their window to appear.
void TTestDriver::TState::tick()
{
    if (current != this)
        return;
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible())
        return;
    // One window can take several steps, such as a file name that the dialog refuses and then
    // Escape. The mark on the widget keeps it to one entry in seen.
    if (!window->property("tvlSeenByDriver").toBool()) {
        window->setProperty("tvlSeenByDriver", true);
        record(window);
    }
    // A window the test did not expect would block it for ever; it is noted and dismissed, as a
    // cancel where it is a dialog.
    if (steps.empty()) {
        problems.push_back("no step for the window \"" + FromQt(window->windowTitle()) + "\"");
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->hide();
        return;
    }
    // A copy, because pop_front destroys the element that front() refers to.
    const TStep step = steps.front();
    steps.pop_front();
    take(step, window);
}

void PrepareForTests()
{
    // Qt picks its platform plugin when the QApplication is made, so this has to run earlier. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gPreviousHandler = qInstallMessageHandler(dropPluginChatter);
}

TTestDriver::TTestDriver() : m_state(new TState)
{
    m_state->previous = TState::current;
    TState::current = m_state;
    m_state->timer.setInterval(5);
    // The connection belongs to the timer, a member of the state, so it ends with the state that
    // the lambda points to.
    QObject::connect(&m_state->timer, &QTimer::timeout, [state = m_state] { state->tick(); });
    m_state->timer.start();
    // The hook looks up current when it is called, not when it is set, so a folder opened goes to
    // the newest driver even after an inner one has gone.
    SetExploreFolderHook([](const std::string& folder) {
        TSeenWindow w;
        w.Kind = TSeenWindow::FolderOpened;
        w.Folder = folder;
        TState::current->seen.push_back(std::move(w));
    });
}

TTestDriver::~TTestDriver()
{
    TState::current = m_state->previous;
    // The hook stays while an older driver remains; after the last one, ExploreFolder starts the
    // real file manager again.
    if (!TState::current)
        SetExploreFolderHook({});
    delete m_state;
}

TTestDriver& TTestDriver::PressEnter()
{
    m_state->steps.push_back({TStep::Enter, 0, {}});
    return *this;
}

TTestDriver& TTestDriver::PressEscape()
{
    m_state->steps.push_back({TStep::Escape, 0, {}});
    return *this;
}

TTestDriver& TTestDriver::CloseWindow()
{
    m_state->steps.push_back({TStep::Close, 0, {}});
    return *this;
}

// The id is one of the ID codes in kButtons; a wrong one is noticed only when the step is taken,
// and then goes to Problems.
TTestDriver& TTestDriver::ClickButton(int id)
{
    m_state->steps.push_back({TStep::Click, id, {}});
    return *this;
}

TTestDriver& TTestDriver::TypeFileName(const std::string& Name)
{
    m_state->steps.push_back({TStep::Type, 0, Name});
    return *this;
}

const std::vector<TSeenWindow>& TTestDriver::Seen() const
{
    // A reference to the live list: it grows as windows appear and is valid only while the driver
    // exists.
    return m_state->seen;
}

// Steps still queued count as problems too: a PressEnter whose window never came gives "step not
// taken: press Enter". They are added to a copy, so asking twice does not list them twice.
std::vector<std::string> TTestDriver::Problems() const
{
    std::vector<std::string> problems = m_state->problems;
    for (const TStep& step : m_state->steps)
        problems.push_back("step not taken: " + step.describe());
    return problems;
}

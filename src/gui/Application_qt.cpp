// The application object over QApplication, and the message box over QMessageBox.
#include "gui/Application.h"
#include "gui/Widgets_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace {

QMessageBox::StandardButtons buttonsOf(unsigned flags)
{
    switch (flags & 0xF) {
    case MB::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MB::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconOf(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB::IconError:
        return QMessageBox::Critical;
    case MB::IconQuestion:
        return QMessageBox::Question;
    case MB::IconWarning:
        return QMessageBox::Warning;
    case MB::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// A message box that answers to Escape and to its close button only when the platform's would:
// when it has a Cancel button or OK alone. Enter presses the default button, which has the
// focus from the start.
class TMessageBox : public QMessageBox
{
public:
    TMessageBox(unsigned flags, const QString& text, const QString& caption, QWidget* owner)
        : QMessageBox(iconOf(flags), caption, text, buttonsOf(flags), owner)
    {
        const QMessageBox::StandardButtons buttons = buttonsOf(flags);
        m_escapes = buttons == QMessageBox::Ok || buttons.testFlag(QMessageBox::Cancel);
        setTextFormat(Qt::PlainText);
        QList<QMessageBox::StandardButton> ordered;
        for (const TButtonCode& b : kButtons)
            if (buttons.testFlag(b.button))
                ordered << b.button;
        const int defaultIndex = static_cast<int>((flags & 0xF00) >> 8);
        setDefaultButton(ordered.value(defaultIndex < ordered.size() ? defaultIndex : 0));
    }

    int code() const
    {
        const QMessageBox::StandardButton pressed = standardButton(clickedButton());
        for (const TButtonCode& b : kButtons)
            if (b.button == pressed)
                return b.code;
        return 0;
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (QPushButton* button = defaultButton())
            button->setFocus();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && !m_escapes)
            return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (!m_escapes) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool m_escapes;
};

} // namespace

// The application object lives as long as the program: the forms and the QApplication are
// destroyed by Run, never by a static destructor after Qt's own statics are gone.
TApplication* Application = new TApplication;

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

void TApplication::Initialize(int& Argc, char** Argv)
{
    if (qApp)
        return;
    // Qt keeps references to both for the application's whole life.
    new QApplication(Argc, Argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own texts (Yes, No, Open, Cancel) in the user's language, as the system's boxes are.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

void TApplication::Run()
{
    if (TForm* mainForm = MainForm()) {
        QApplication::setWindowIcon(WindowOf(*mainForm)->windowIcon());
        if (!mainForm->Visible())
            mainForm->Show();
        QApplication::exec();
    }
    DestroyForms();
    delete qApp;
}

std::string TApplication::ExeName() const
{
    return FromQt(QCoreApplication::applicationFilePath());
}

std::string TApplication::Title() const
{
    return DefaultTitle(ExeName());
}

std::string DefaultTitle(const std::string& exeName)
{
    QString name = ToQt(exeName);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    name = name.left(name.indexOf(QLatin1Char('.')));
    return FromQt(name.left(1) + name.mid(1).toLower());
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags)
{
    QWidget* owner = QApplication::activeWindow();
    // Right after the start the window system may not have activated the main form yet: it owns
    // the box all the same, as it would a moment later.
    if (!owner && MainForm() && MainForm()->Visible())
        owner = WindowOf(*MainForm());
    TMessageBox box(Flags, ToQt(Text), ToQt(Caption), owner);
    box.exec();
    return box.code();
}

// The progress window over a QDialog: the text, a bar and a "Cancelar" button, modal over the
// whole application while it shows.
#include "gui/Progress.h"
#include "gui/Widgets_qt.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// The test driver (TestDriver_qt.cpp) finds the window and its parts by these object names.
class TProgressWindow : public QDialog
{
public:
    TProgressWindow(QWidget* owner, const QString& caption, const QString& text)
        : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    {
        setObjectName(QStringLiteral("ProgressDialog"));
        setWindowTitle(caption);
        setWindowModality(Qt::ApplicationModal);
        // A window takes no font from its owner by itself; this one should look like it.
        if (owner)
            setFont(owner->font());

        auto* lTexto = new QLabel(text, this);
        lTexto->setObjectName(QStringLiteral("lTexto"));
        lTexto->setTextFormat(Qt::PlainText);
        lTexto->setMinimumWidth(320);
        bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("ProgressBar1"));
        bar->setRange(0, 100);
        bar->setValue(0);
        auto* btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
        btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
        connect(btnCancelar, &QPushButton::clicked, this, &TProgressWindow::reject);

        auto* layout = new QVBoxLayout(this);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(lTexto);
        layout->addWidget(bar);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(btnCancelar);
        buttons->addStretch();
        layout->addLayout(buttons);
    }

    // "Cancelar", Escape and the close button all come here. The window stays, and keeps the
    // others from taking input, until the work has stopped and its owner closes it.
    void reject() override { cancelled = true; }

    QProgressBar* bar;
    bool cancelled = false;
};

TProgressDialog::TProgressDialog(TForm* Owner, const std::string& Caption, const std::string& Text)
    : m_owner(Owner), m_caption(Caption), m_text(Text), m_start(TClock::now())
{
}

TProgressDialog::~TProgressDialog() = default;

bool TProgressDialog::Visible() const
{
    return m_window && m_window->isVisible();
}

void TProgressDialog::ShowWindow()
{
    m_window = std::make_unique<TProgressWindow>(m_owner ? WindowOf(*m_owner) : nullptr,
                                                 ToQt(m_caption), ToQt(m_text));
    m_window->show();
}

void TProgressDialog::SetPosition(int Percent)
{
    m_window->bar->setValue(Percent);
}

void TProgressDialog::ProcessMessages()
{
    // Before the window shows nothing blocks the other windows, so input waits in the queue as
    // it did when the work never looked up; whatever modal window comes next keeps it from the
    // windows that window blocks.
    QCoreApplication::processEvents(m_window ? QEventLoop::AllEvents
                                             : QEventLoop::ExcludeUserInputEvents);
}

bool TProgressDialog::Cancelled() const
{
    return m_window && m_window->cancelled;
}

// Forms and controls over Qt Widgets.
//
// A layout is a Designer .ui file. Besides Qt's own properties, the layer reads these dynamic
// properties (stdset="0") from it, for what the class library says and Qt has no property for:
//   FontHeight   on any widget: the font's character height in pixels, given negative
//                (-11 is an 11-pixel font)
//   BorderStyle  on a form: "bsDialog", a fixed-size window without minimize or maximize boxes
//   Position     on a form: "poScreenCenter" or "poMainFormCenter", where each show places it
//   Color        on a form: "clBtnFace" (the default) or "clWindow", the system's colours
//   KeyPreview   on a form: true to see each key before the focused control does
// A speed button's picture is drawn with the colour of its bottom-left pixel as transparent.
#include "gui/Application.h"
#include "gui/Forms.h"
#include "gui/Widgets_qt.h"
#include "system/Exceptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVariant>

class TFormImpl : public QWidget
{
public:
    TFormImpl(TForm* form, const std::string& layoutName);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLayoutProperties();
    void place();
    // True when the key should go no further.
    bool keyDown(QKeyEvent* event);

    TForm* m_form;
    bool m_keyPreview = false;
    QString m_position;
    // A key that no control takes travels up to the window, past the filter once per widget;
    // the handler must see it once.
    const QEvent* m_lastPreviewed = nullptr;
    QPointer<QObject> m_lastPreviewedBy;
};

namespace {

Word virtualKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<Word>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<Word>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<Word>(0x70 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK::Return;
    case Qt::Key_Escape:
        return VK::Escape;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Delete:
        return 0x2E;
    default:
        return 0;
    }
}

TShiftState shiftState(Qt::KeyboardModifiers modifiers)
{
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    return shift;
}

// The picture with the colour of its bottom-left pixel made transparent, so that only exact
// pixels of that colour vanish (the pictures are drawn without antialiasing for that reason).
QIcon transparentGlyph(const QIcon& icon, const QSize& size)
{
    QPixmap pixmap = icon.pixmap(size);
    if (pixmap.isNull())
        return icon;
    const QImage image = pixmap.toImage();
    const QColor key = image.pixelColor(0, image.height() - 1);
    pixmap.setMask(pixmap.createMaskFromColor(key, Qt::MaskInColor));
    return QIcon(pixmap);
}

} // namespace

TFormImpl::TFormImpl(TForm* form, const std::string& layoutName) : m_form(form)
{
    if (!SetupLayout(layoutName, this))
        throw Exception("No layout named \"" + layoutName + "\"");
    applyLayoutProperties();
}

void TFormImpl::applyLayoutProperties()
{
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets.prepend(this);
    for (QWidget* widget : widgets) {
        const QVariant height = widget->property("FontHeight");
        if (height.isValid()) {
            QFont font = widget->font();
            font.setPixelSize(std::abs(height.toInt()));
            widget->setFont(font);
        }
    }

    if (property("BorderStyle").toString() == QLatin1String("bsDialog")) {
        setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        setFixedSize(size());
    }
    if (property("Color").toString() == QLatin1String("clWindow")) {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, colours.color(QPalette::Base));
        setPalette(colours);
        setAutoFillBackground(true);
    }
    m_position = property("Position").toString();
    m_keyPreview = property("KeyPreview").toBool();
    if (m_keyPreview)
        qApp->installEventFilter(this);
}

void TFormImpl::place()
{
    QRect over;
    if (m_position == QLatin1String("poScreenCenter")) {
        if (QScreen* screen = this->screen())
            over = screen->availableGeometry();
    } else if (m_position == QLatin1String("poMainFormCenter")) {
        TForm* mainForm = Application->MainForm();
        if (mainForm && mainForm != m_form && WindowOf(*mainForm)->isVisible())
            over = WindowOf(*mainForm)->frameGeometry();
        else if (QScreen* screen = this->screen())
            over = screen->availableGeometry();
    }
    if (over.isValid())
        move(over.center() - rect().center());
}

void TFormImpl::showEvent(QShowEvent* event)
{
    // The window system's own shows (a restore from minimized) are no new show of the form.
    if (!event->spontaneous()) {
        place();
        CallEventHandler([this] {
            if (m_form->OnShow)
                m_form->OnShow(m_form);
        });
    }
    QWidget::showEvent(event);
}

void TFormImpl::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (Application->MainForm() == m_form)
        QCoreApplication::quit();
}

bool TFormImpl::keyDown(QKeyEvent* event)
{
    if (!m_form->OnKeyDown)
        return false;
    Word key = virtualKey(event->key());
    if (key == 0)
        return false;
    CallEventHandler([&] { m_form->OnKeyDown(m_form, key, shiftState(event->modifiers())); });
    return key == 0 || !isVisible();
}

void TFormImpl::keyPressEvent(QKeyEvent* event)
{
    if (!m_keyPreview && keyDown(event))
        return;
    QWidget::keyPressEvent(event);
}

bool TFormImpl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isVisible())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    auto* lastBy = qobject_cast<QWidget*>(m_lastPreviewedBy.data());
    if (event == m_lastPreviewed && lastBy && widget != lastBy && widget->isAncestorOf(lastBy))
        return false; // the same key on its way up from the control that did not take it
    m_lastPreviewed = event;
    m_lastPreviewedBy = watched;
    return keyDown(static_cast<QKeyEvent*>(event));
}

QWidget* WindowOf(const TForm& form)
{
    return form.Impl();
}

TForm::TForm(TComponent* /*Owner*/, const std::string& LayoutName)
    : m_impl(std::make_unique<TFormImpl>(this, LayoutName))
{
}

TForm::~TForm() = default;

void TForm::Show()
{
    m_impl->show();
    m_impl->raise();
    m_impl->activateWindow();
}

void TForm::Close()
{
    m_impl->close();
}

bool TForm::Visible() const
{
    return m_impl->isVisible();
}

std::string TForm::Caption() const
{
    return FromQt(m_impl->windowTitle());
}

TNativeControl* TForm::FindControl(const std::string& Name) const
{
    return NativeOf(m_impl->findChild<QWidget*>(ToQt(Name)));
}

TControl::TControl(TForm* Owner, const std::string& Name) : m_native(Owner->FindControl(Name))
{
    if (!m_native)
        throw Exception("The layout has no control named \"" + Name + "\"");
}

std::string TControl::Caption() const
{
    QWidget* widget = WidgetOf(m_native);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return FromQt(button->text());
    if (auto* label = qobject_cast<QLabel*>(widget))
        return FromQt(label->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return FromQt(group->title());
    return FromQt(widget->windowTitle());
}

bool TControl::Visible() const
{
    return WidgetOf(m_native)->isVisible();
}

TSpeedButton::TSpeedButton(TForm* Owner, const std::string& Name) : TControl(Owner, Name)
{
    auto* button = qobject_cast<QAbstractButton*>(WidgetOf(Native()));
    if (!button)
        throw Exception("The control \"" + Name + "\" is no button");
    button->setIcon(transparentGlyph(button->icon(), button->iconSize()));
    QObject::connect(button, &QAbstractButton::clicked, button, [this] {
        CallEventHandler([this] {
            if (OnClick)
                OnClick(this);
        });
    });
}

void TSpeedButton::Click()
{
    qobject_cast<QAbstractButton*>(WidgetOf(Native()))->click();
}

int TNotebook::PageIndex() const
{
    return qobject_cast<QStackedWidget*>(WidgetOf(Native()))->currentIndex();
}

void TNotebook::SetPageIndex(int Index)
{
    qobject_cast<QStackedWidget*>(WidgetOf(Native()))->setCurrentIndex(Index);
}

int TGauge::Progress() const
{
    return qobject_cast<QProgressBar*>(WidgetOf(Native()))->value();
}

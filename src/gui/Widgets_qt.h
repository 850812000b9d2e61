// What the Qt implementation's files share: text conversion at the layer's boundary, the
// widgets behind the layer's opaque types, and the table of layouts.
#pragma once

#include "gui/Application.h"

#include <QMessageBox>
#include <QString>
#include <string>

class QWidget;
class TForm;
class TNativeControl;

// The layer's strings are UTF-8; this is the one place where they become Qt's and back.
inline QString ToQt(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQt(const QString& text)
{
    return text.toStdString();
}

inline QWidget* WidgetOf(TNativeControl* control)
{
    return reinterpret_cast<QWidget*>(control);
}
inline TNativeControl* NativeOf(QWidget* widget)
{
    return reinterpret_cast<TNativeControl*>(widget);
}

// Qt's standard buttons and the button codes the layer answers with, in the order the platform's
// boxes show them, which is also the order of each group of flags.
struct TButtonCode
{
    QMessageBox::StandardButton button;
    int code;
};
inline const TButtonCode kButtons[] = {
    {QMessageBox::Ok, ID::Ok},         {QMessageBox::Abort, ID::Abort},
    {QMessageBox::Retry, ID::Retry},   {QMessageBox::Ignore, ID::Ignore},
    {QMessageBox::Yes, ID::Yes},       {QMessageBox::No, ID::No},
    {QMessageBox::Cancel, ID::Cancel},
};

// The top-level widget that shows the form.
QWidget* WindowOf(const TForm& form);

// Builds the Designer layout of that name into form; false when there is none. Defined beside
// the units, which own the .ui files (src/Layouts_qt.cpp).
bool SetupLayout(const std::string& name, QWidget* form);

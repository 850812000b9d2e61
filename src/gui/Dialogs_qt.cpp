// The open dialog over Qt's own QFileDialog (the same on every desktop, and drivable in tests).
#include "gui/Dialogs.h"
#include "gui/Widgets_qt.h"

#include <QApplication>
#include <QFileDialog>

namespace {

// "desc|pat;pat|desc|pat" as Qt's "desc (pat pat)" entries. A description that already ends
// with its patterns in parentheses is shown as it is.
QStringList nameFilters(const std::string& filter)
{
    const QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            entries << description;
        else
            entries << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries;
}

} // namespace

bool TOpenDialog::Execute()
{
    QWidget* owner = QApplication::activeWindow();
    if (!owner && m_owner)
        owner = WindowOf(*m_owner);
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // One file, which need not exist.
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = nameFilters(Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // Case-insensitive matching is Qt's default here; said so that no platform default changes it.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!InitialDir.empty())
        dialog.setDirectory(ToQt(InitialDir));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = FromQt(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
    return true;
}

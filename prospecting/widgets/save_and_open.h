#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QWidget;

namespace prospecting {

// Generated files saved where the user chooses and opened with their program.
// Each returns the path, or none when the user cancelled; write failures reach
// the caller.

// A calendar file's text (UTF-8) as "<base name>.ics".
std::optional<QString> saveAndOpenIcs(QWidget *parent, const QString &baseName, const QString &ics);
// A workbook as "<name>.xlsx".
std::optional<QString> saveAndOpenXlsx(QWidget *parent, const QString &name, const QByteArray &bytes);

} // namespace prospecting

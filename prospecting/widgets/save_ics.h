#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace prospecting {

// Saves a calendar file's text (UTF-8) where the user chooses, as
// "<base name>.ics", and opens it with the calendar program. Returns the path,
// or none when the user cancelled; write failures reach the caller.
std::optional<QString> saveAndOpenIcs(QWidget *parent, const QString &baseName, const QString &ics);

} // namespace prospecting

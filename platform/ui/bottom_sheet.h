#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace platform::ui {

class Overlay;

// A modal bottom sheet holding the content under its drag handle, not yet open.
Overlay *bottomSheet(QWidget *context, QWidget *content);

// One row of a choice sheet; a row that is not selectable is a note.
struct SheetEntry
{
    QString key;
    QString icon;
    QString title;
    QString subtitle; // may be empty
    bool selectable = true;
};

// A modal bottom sheet listing the entries; completes with the key of the row
// chosen, or nothing when the sheet is dismissed (or goes with its window).
QCoro::Task<std::optional<QString>> chooseFromSheet(QWidget *context, QList<SheetEntry> entries);

} // namespace platform::ui

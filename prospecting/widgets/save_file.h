#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace prospecting {

// Saves a generated file where the user chooses in the system's save dialog,
// then opens it with its default program. The suggested name loses the
// characters file systems forbid; a chosen path without the extension gets
// it. Returns the path, or none when the user cancelled. Throws
// platform::io_files::FileError when the file cannot be written.
std::optional<QString> saveOrShareFile(QWidget *parent, const QByteArray &bytes, const QString &extension,
                                       const QString &suggestedName, const QString &typeLabel);

// The save dialog: (parent, suggested file name, filter) -> the chosen path,
// empty when cancelled. Tests put a stand-in in place of the system's.
using SaveDialog = std::function<QString(QWidget *, const QString &, const QString &)>;
void setSaveDialog(SaveDialog dialog);

} // namespace prospecting

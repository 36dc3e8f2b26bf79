#pragma once

#include "platform/errors/app_error.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTemporaryDir>

// PowerShell scripts of the program: each run writes its script anew into a
// folder of its own in the system temporary folder, removed after the run.
namespace platform {

// A script file or its folder could not be written.
class ScriptFileError : public AppError
{
public:
    using AppError::AppError;
};

class ScriptFolder
{
public:
    // A new folder in the system temporary folder, named by the prefix and a
    // random ending. Throws ScriptFileError.
    explicit ScriptFolder(const QString &prefix);

    QString path() const { return m_dir.path(); }
    // The file of that name in the folder, for files the script writes.
    QString filePath(const QString &fileName) const { return m_dir.filePath(fileName); }
    // Writes the text as UTF-8 beginning with a byte-order mark; the file's
    // path. Throws ScriptFileError.
    QString write(const QString &fileName, QStringView text) const;

private:
    QTemporaryDir m_dir;
};

// The program that runs the scripts.
inline const QString powerShell = QStringLiteral("powershell");

// Arguments that run a script file without profile: "-NoProfile",
// "-ExecutionPolicy", "Bypass", "-File", the path, then the script's own.
QStringList powerShellFile(const QString &scriptPath, const QStringList &scriptArguments);

} // namespace platform

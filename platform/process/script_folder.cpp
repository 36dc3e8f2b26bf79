#include "platform/process/script_folder.h"

#include <QDir>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace platform {

ScriptFolder::ScriptFolder(const QString &prefix)
    : m_dir(QDir::tempPath() + u'/' + prefix + u"XXXXXX"_s)
{
    if (!m_dir.isValid())
        throw ScriptFileError(u"Δεν ήταν δυνατή η δημιουργία προσωρινού φακέλου: "_s + m_dir.errorString());
}

QString ScriptFolder::write(const QString &fileName, QStringView text) const
{
    const QString path = m_dir.filePath(fileName);
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write("\xEF\xBB\xBF", 3) == 3
                         && file.write(text.toUtf8()) >= 0 && file.commit();
    if (!written)
        throw ScriptFileError(u"Δεν ήταν δυνατή η εγγραφή του αρχείου "_s + path + u": "_s + file.errorString());
    return path;
}

QStringList powerShellFile(const QString &scriptPath, const QStringList &scriptArguments)
{
    return QStringList{u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"Bypass"_s, u"-File"_s,
                       QDir::toNativeSeparators(scriptPath)}
           + scriptArguments;
}

} // namespace platform

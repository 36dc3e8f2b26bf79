#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

namespace test_support {

// Whether any file below the folder holds the text in UTF-8.
inline bool anyFileHolds(const QString &folder, const QString &text)
{
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

// Writes the bytes into a file of that name in the folder; its path.
inline QString writtenFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace test_support

#include "platform/storage/io_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace platform::io_files {

namespace {

FileError failure(const QString &what, const QString &path, const QString &reason)
{
    return FileError(what + u": "_s + path + u" ("_s + reason + u')');
}

bool isWindowsDeviceName(const QString &stem)
{
    static const std::array<QStringView, 4> plain = {u"CON", u"PRN", u"AUX", u"NUL"};
    const QString upper = stem.toUpper();
    if (std::find(plain.begin(), plain.end(), upper) != plain.end())
        return true;
    return upper.size() == 4 && (upper.startsWith(u"COM"_s) || upper.startsWith(u"LPT"_s))
        && upper.back() >= u'1' && upper.back() <= u'9';
}

QString withNumber(const QString &name, int number)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = u" ("_s + QString::number(number) + u')';
    if (dot < 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

#ifdef Q_OS_UNIX
// The folder, opened without following a link, is this user's; others lose
// their permissions on it.
bool makeOwnOnly(const QString &path)
{
    const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat status = {};
    const bool own = ::fstat(folder, &status) == 0 && status.st_uid == ::geteuid()
                     && ((status.st_mode & 077) == 0 || ::fchmod(folder, 0700) == 0);
    ::close(folder);
    return own;
}
#endif

} // namespace

void makePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!QDir().mkpath(info.absolutePath()) || !(info.isDir() || QDir().mkdir(path, ownerOnly)))
        throw FileError(u"Ο φάκελος δεν δημιουργήθηκε: "_s + path);
#ifdef Q_OS_UNIX
    if (!makeOwnOnly(path))
        throw FileError(u"Ο φάκελος δεν είναι ιδιωτικός: "_s + path);
#endif
}

QString handOffFolder(const QString &name)
{
#ifdef Q_OS_WIN
    const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
    if (base.isEmpty())
        throw FileError(u"Δεν βρέθηκε ιδιωτικός προσωρινός φάκελος του χρήστη."_s);
    const QString folder = base + u'/' + name;
    makePrivateFolder(folder);
    return folder;
}

QString writeNewFile(const QString &folder, const QString &fileName, const QByteArray &bytes, NewFileAccess access)
{
    const QDir dir(folder);
    constexpr int numbers = 10000;
    for (int number = 1; number <= numbers; ++number) {
        const QString path = dir.filePath(number == 1 ? fileName : withNumber(fileName, number));
        QFile file(path);
        // Exclusive creation fails on any name taken, a link even when it points nowhere.
        const bool opened = access == NewFileAccess::ownerOnly
            ? file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)
            : file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (!opened) {
            const QFileInfo taken(path);
            if (taken.exists() || taken.isSymLink())
                continue;
            throw failure(u"Το αρχείο δεν γράφτηκε"_s, path, file.errorString());
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString reason = file.errorString();
            file.remove();
            throw failure(u"Το αρχείο δεν γράφτηκε"_s, path, reason);
        }
        return path;
    }
    throw failure(u"Το αρχείο δεν γράφτηκε"_s, dir.filePath(fileName), u"υπάρχουν ήδη πάρα πολλά με αυτό το όνομα"_s);
}

void write(const QString &path, const std::optional<QByteArray> &bytes)
{
    if (!bytes) {
        QFile file(path);
        if (file.exists() && !file.remove())
            throw failure(u"Το αρχείο δεν διαγράφηκε"_s, path, file.errorString());
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(u"Ο φάκελος δεν δημιουργήθηκε: "_s + folder);
    QSaveFile file(path);
    errno = 0;
    // commit() misses a failure to flush the write buffer and would replace the
    // old file with a cut one: flush first; without commit the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.flush()
        || !file.commit()) {
        // The device often says only "Unknown error"; the system's reason is better.
        const int code = errno;
        throw failure(u"Το αρχείο δεν γράφτηκε"_s, path, code ? qt_error_string(code) : file.errorString());
    }
}

std::optional<QByteArray> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path))
            return std::nullopt;
        throw failure(u"Το αρχείο δεν διαβάστηκε"_s, path, file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw failure(u"Το αρχείο δεν διαβάστηκε"_s, path, file.errorString());
    return bytes;
}

QList<FileEntry> list(const QString &folder)
{
    QList<FileEntry> entries;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.append({info.fileName(), info.lastModified()});
    }
    return entries;
}

std::optional<QDateTime> modified(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.lastModified();
}

QString safeFileName(const QString &name)
{
    const qsizetype lastSeparator = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString base = name.mid(lastSeparator + 1);
    for (QChar &c : base) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || u"<>:\"|?*"_s.contains(c))
            c = u'_';
    }
    while (!base.isEmpty() && (base.back() == u'.' || base.back() == u' '))
        base.chop(1);
    if (base.isEmpty())
        return {};
    if (isWindowsDeviceName(base.section(u'.', 0, 0)))
        base.prepend(u'_');
    return base;
}

} // namespace platform::io_files

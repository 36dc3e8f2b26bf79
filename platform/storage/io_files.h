#pragma once

#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Small file functions of the application's storage. Paths are joined with "/".
namespace platform::io_files {

// A file that could not be read, written, deleted or listed; the message names
// the file and the system's reason.
class FileError : public platform::AppError
{
public:
    using AppError::AppError;
};

struct FileEntry
{
    QString name;       // last path segment
    QDateTime modified; // local time
};

// Writes the bytes atomically (the old content stays when the write fails) and
// flushes them to disk, creating the missing parent folders; nothing deletes the
// file if it exists. Throws FileError.
void write(const QString &path, const std::optional<QByteArray> &bytes);

// The file's bytes, or nothing when it does not exist. Throws FileError.
std::optional<QByteArray> read(const QString &path);

// Every plain file directly in the folder, in the order the file system lists
// them; empty when the folder does not exist.
QList<FileEntry> list(const QString &folder);

// The file's modification time, or nothing when it does not exist.
std::optional<QDateTime> modified(const QString &path);

// A folder only this user reaches: made when missing, with its parents, with
// permissions 0700; an existing one must be a folder, not a link, owned by
// this user, and loses any permissions of others. Throws FileError. (On
// Windows the folder is only made: the user's own folders are private there.)
void makePrivateFolder(const QString &path);

// The user's private folder of the name for files handed to other programs
// (the mail program, the share path): in the runtime folder on Unix, in the
// user's temporary folder on Windows, never in a folder others share. Throws
// FileError.
QString handOffFolder(const QString &name);

// Who may read a new file: only this user (0600), or whoever the folder and
// the user's umask let (for folders the user picked, a shared office folder say).
enum class NewFileAccess { ownerOnly, folderDefault };

// Writes the bytes into a file that this call makes in the folder, under the
// plain file name or, when that is taken, "name (2).ext", "name (3).ext", …:
// never into an existing file nor through a link. The path written. Throws
// FileError.
QString writeNewFile(const QString &folder, const QString &fileName, const QByteArray &bytes,
                     NewFileAccess access = NewFileAccess::ownerOnly);

// The name reduced to one file name that stays inside the folder it is joined
// to: the last segment of a path, without control characters, characters
// Windows forbids and trailing dots or spaces, device names made harmless.
// Empty when nothing usable remains ("", ".", "..").
QString safeFileName(const QString &name);

} // namespace platform::io_files

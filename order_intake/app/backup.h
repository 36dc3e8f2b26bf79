#pragma once

#include "order_intake/app/storage.h"
#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// Password-protected backups of everything the order-intake application keeps
// for one account, as ".tldata" files:
//   "TLDATA1" | salt (16) | nonce (12) | AES-256-GCM ciphertext | tag (16)
// The key is PBKDF2-HMAC-SHA256 of the UTF-8 password and the salt (200000
// rounds, 32 bytes); the magic is authenticated with the ciphertext; the
// plaintext is the gzip of the UTF-8 JSON content object.
namespace order_intake {

// A backup that cannot be made, opened or restored; the message is the text shown.
class BackupError : public platform::AppError
{
public:
    using AppError::AppError;
};

// The file of the content (the UTF-8 JSON text of an object) under the
// password, with a fresh salt and nonce. Slow (key derivation): keep it off the
// UI thread. Throws BackupError.
QByteArray encryptBackup(const QByteArray &contentJson, const QString &password);

// The content object of a backup file. Slow like encryptBackup. Throws
// BackupError: not a backup (too short, another magic), a wrong password or an
// altered file, a content that is not gzip of a JSON object.
QJsonObject decryptBackup(const QByteArray &bytes, const QString &password);

// "Tallibo-αντίγραφο-DD-MM-YYYY.tldata" for the day of the time.
QString backupFileName(const QDateTime &time);

// The backup file of the storage: its documents, secrets and data files, dated
// now, encrypted off the UI thread. The storage must outlive the task.
// Throws BackupError, io_files::FileError.
QCoro::Task<QByteArray> makeBackup(const Storage &storage, QString password);

// Replaces the storage's backed-up documents, secrets and data files with those
// of the backup; files the backup lacks are deleted from the data folder. The
// whole file is decrypted and checked off the UI thread before the first write,
// so a file that fails changes nothing; a write that fails part-way puts back
// what was written before it (secrets first, then documents, then files). Returns the backup's date as
// "DD/MM/YYYY", or empty when it has no readable date. Whoever holds state read
// from the storage must load it again afterwards. The storage must outlive the
// task. Throws BackupError, io_files::FileError.
QCoro::Task<QString> restoreBackup(Storage &storage, QByteArray bytes, QString password);

} // namespace order_intake

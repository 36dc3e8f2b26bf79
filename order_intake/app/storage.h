#pragma once

#include "order_intake/app/settings.h"
#include "platform/errors/app_error.h"
#include "platform/storage/io_files.h"
#include "platform/storage/preference_store.h"
#include "platform/storage/secret_store.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace order_intake {

// A namespace that does not match ^[a-zA-Z0-9_-]*$.
class InvalidStorageNamespace : public platform::AppError
{
public:
    using AppError::AppError;
};

// The per-user folders a Storage works in.
struct StorageFolders
{
    QString preferences;               // the preference documents
    std::optional<QString> appSupport; // the application-support folder; nothing when there is none

    // The platform's folders: the preference documents in the application's
    // configuration folder, the files in its data folder.
    static StorageFolders standard();
};

// The user's private folder for the files the application hands to other
// programs (the mail program, the share path): io_files::handOffFolder.
// Throws io_files::FileError.
QString handOffFolder();

// Everything the order-intake application keeps, under one namespace (one per
// signed-in account, empty for a stand-alone installation): JSON documents in
// the preference store, secrets in the secure store, files in the data folder.
// A document or secret K is kept under "namespace:K" ("K" for the empty
// namespace); files under the application-support folder's sub-folder of the
// namespace (the folder itself for the empty namespace).
class Storage
{
public:
    // Throws InvalidStorageNamespace. Without a secret store, the platform's one;
    // without folders, the platform's ones, looked up by init().
    explicit Storage(QString storageNamespace, std::shared_ptr<platform::SecretStore> secrets = {},
                     std::optional<StorageFolders> folders = std::nullopt);

    // Obtains the preference store and the data folder; nothing else may be used before.
    QCoro::Task<> init();

    const QString &storageNamespace() const { return m_namespace; }
    QString scopedKey(const QString &key) const;
    // The data folder; nothing without an application-support folder.
    const std::optional<QString> &dataDir() const { return m_dataDir; }

    // The document as an object; empty when absent, unreadable, not JSON or not an object.
    QCoro::Task<QJsonObject> readJson(QString key) const;
    QCoro::Task<> writeJson(QString key, QJsonObject value);

    // Failures of the secure store are swallowed: reads give nothing, writes are lost.
    QCoro::Task<std::optional<QString>> secret(QString key) const;
    // Nothing deletes the secret.
    QCoro::Task<> setSecret(QString key, std::optional<QString> value);
    // The same, for callers that must not go on after a failure (backups):
    // a failing secure store throws SecretStoreError.
    QCoro::Task<std::optional<QString>> secretOrThrow(QString key) const;
    QCoro::Task<> setSecretOrThrow(QString key, std::optional<QString> value);

    // Files give nothing and writes are dropped without a data folder; nothing as
    // bytes deletes the file. Other failures throw io_files::FileError.
    QCoro::Task<std::optional<QByteArray>> readFile(ErpFile file) const;
    QCoro::Task<> writeFile(ErpFile file, std::optional<QByteArray> bytes);
    QCoro::Task<std::optional<QByteArray>> readLogo() const;
    QCoro::Task<> writeLogo(std::optional<QByteArray> bytes);

    std::optional<QString> scanDir() const;
    // The name is reduced to a file name directly in the scan folder
    // (io_files::safeFileName); a name that leaves nothing throws io_files::FileError.
    QCoro::Task<std::optional<QByteArray>> readScan(QString name) const;
    QCoro::Task<> writeScan(QString name, std::optional<QByteArray> bytes);
    QCoro::Task<QList<platform::io_files::FileEntry>> listScans() const;

    // The folder for files handed to other programs: handOffFolder(). Throws
    // io_files::FileError when there is none (never nothing).
    QCoro::Task<std::optional<QString>> tempDir() const;

private:
    std::optional<QString> dataPath(const QString &fileName) const;
    std::optional<QString> scanPath(const QString &name) const;

    QString m_namespace;
    std::shared_ptr<platform::SecretStore> m_secrets;
    std::optional<StorageFolders> m_folders;
    std::optional<platform::PreferenceStore> m_preferences;
    std::optional<QString> m_dataDir;
};

} // namespace order_intake

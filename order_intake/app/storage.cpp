#include "order_intake/app/storage.h"

#include "platform/regex/ecma_regex.h"
#include "platform/storage/keychain_secret_store.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcStorage, "tessaro.order_intake.storage")

QString validNamespace(QString storageNamespace)
{
    static const QRegularExpression valid = platform::ecmaRegex(u"^[a-zA-Z0-9_-]*$");
    if (!valid.match(storageNamespace).hasMatch())
        throw InvalidStorageNamespace(u"Invalid storage namespace"_s);
    return storageNamespace;
}

std::optional<QByteArray> readAt(const std::optional<QString> &path)
{
    return path ? platform::io_files::read(*path) : std::nullopt;
}

void writeAt(const std::optional<QString> &path, const std::optional<QByteArray> &bytes)
{
    if (path)
        platform::io_files::write(*path, bytes);
}

} // namespace

QString handOffFolder()
{
    return platform::io_files::handOffFolder(u"Tallibo"_s);
}

StorageFolders StorageFolders::standard()
{
    StorageFolders folders;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty())
        folders.preferences = config + u"/preferences"_s;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty())
        folders.appSupport = data;
    return folders;
}

Storage::Storage(QString storageNamespace, std::shared_ptr<platform::SecretStore> secrets,
                 std::optional<StorageFolders> folders)
    : m_namespace(validNamespace(std::move(storageNamespace)))
    , m_secrets(secrets ? std::move(secrets) : std::make_shared<platform::KeychainSecretStore>(u"Tallibo"_s))
    , m_folders(std::move(folders))
{
}

QCoro::Task<> Storage::init()
{
    const StorageFolders folders = m_folders ? *m_folders : StorageFolders::standard();
    if (folders.preferences.isEmpty())
        throw platform::io_files::FileError(u"Δεν βρέθηκε ο φάκελος ρυθμίσεων της εφαρμογής."_s);
    m_preferences.emplace(folders.preferences);
    m_dataDir.reset();
    if (folders.appSupport && !folders.appSupport->isEmpty())
        m_dataDir = m_namespace.isEmpty() ? *folders.appSupport : *folders.appSupport + u'/' + m_namespace;
    co_return;
}

QString Storage::scopedKey(const QString &key) const
{
    return m_namespace.isEmpty() ? key : m_namespace + u':' + key;
}

QCoro::Task<QJsonObject> Storage::readJson(QString key) const
{
    std::optional<QString> text;
    try {
        text = m_preferences.value().value(scopedKey(key));
    } catch (const platform::io_files::FileError &e) {
        // An unreadable document is as good as a damaged one: its reader falls back to defaults.
        qCWarning(lcStorage) << "preferences:" << e.what();
    }
    if (!text)
        co_return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return QJsonObject();
    co_return document.object();
}

QCoro::Task<> Storage::writeJson(QString key, QJsonObject value)
{
    const QByteArray json = QJsonDocument(value).toJson(QJsonDocument::Compact);
    m_preferences.value().setValue(scopedKey(key), QString::fromUtf8(json));
    co_return;
}

QCoro::Task<std::optional<QString>> Storage::secret(QString key) const
{
    try {
        co_return co_await secretOrThrow(key);
    } catch (const std::exception &e) {
        qCWarning(lcStorage) << "secure store: reading" << scopedKey(key) << "failed:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<> Storage::setSecret(QString key, std::optional<QString> value)
{
    try {
        co_await setSecretOrThrow(key, value);
    } catch (const std::exception &e) {
        qCWarning(lcStorage) << "secure store: writing" << scopedKey(key) << "failed:" << e.what();
    }
}

QCoro::Task<std::optional<QString>> Storage::secretOrThrow(QString key) const
{
    const QString scoped = scopedKey(key);
    std::optional<QString> value = co_await m_secrets->read(scoped);
    co_return value;
}

QCoro::Task<> Storage::setSecretOrThrow(QString key, std::optional<QString> value)
{
    const QString scoped = scopedKey(key);
    if (value)
        co_await m_secrets->write(scoped, *value);
    else
        co_await m_secrets->remove(scoped);
}

QCoro::Task<std::optional<QByteArray>> Storage::readFile(ErpFile file) const
{
    co_return readAt(dataPath(erpFileName(file)));
}

QCoro::Task<> Storage::writeFile(ErpFile file, std::optional<QByteArray> bytes)
{
    writeAt(dataPath(erpFileName(file)), bytes);
    co_return;
}

QCoro::Task<std::optional<QByteArray>> Storage::readLogo() const
{
    co_return readAt(dataPath(u"logo.png"_s));
}

QCoro::Task<> Storage::writeLogo(std::optional<QByteArray> bytes)
{
    writeAt(dataPath(u"logo.png"_s), bytes);
    co_return;
}

std::optional<QString> Storage::scanDir() const
{
    return dataPath(u"scans"_s);
}

QCoro::Task<std::optional<QByteArray>> Storage::readScan(QString name) const
{
    co_return readAt(scanPath(name));
}

QCoro::Task<> Storage::writeScan(QString name, std::optional<QByteArray> bytes)
{
    writeAt(scanPath(name), bytes);
    co_return;
}

QCoro::Task<QList<platform::io_files::FileEntry>> Storage::listScans() const
{
    const auto dir = scanDir();
    co_return dir ? platform::io_files::list(*dir) : QList<platform::io_files::FileEntry>();
}

QCoro::Task<std::optional<QString>> Storage::tempDir() const
{
    co_return handOffFolder();
}

std::optional<QString> Storage::dataPath(const QString &fileName) const
{
    if (!m_dataDir)
        return std::nullopt;
    return *m_dataDir + u'/' + fileName;
}

std::optional<QString> Storage::scanPath(const QString &name) const
{
    const auto dir = scanDir();
    if (!dir)
        return std::nullopt;
    const QString fileName = platform::io_files::safeFileName(name);
    if (fileName.isEmpty())
        throw platform::io_files::FileError(u"Μη έγκυρο όνομα αρχείου: "_s + name);
    return *dir + u'/' + fileName;
}

} // namespace order_intake

#include "prospecting/core/secure_session_store.h"

#include "platform/storage/io_files.h"
#include "platform/storage/keychain_secret_store.h"
#include "prospecting/core/app_config.h"
#include "prospecting/core/preferences.h"

#include <build_settings.h>

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

Q_LOGGING_CATEGORY(lcSessionStore, "tessaro.prospecting.session")

QString sessionKey(const QString &origin)
{
    return u"prospira.auth.v2."_s + origin;
}

} // namespace

MovedOrigins defaultMovedOrigins()
{
    const QString previous = QStringLiteral(PROSPIRA_PREVIOUS_SERVER_URL);
    if (previous.isEmpty())
        return {};
    return {{originOf(QUrl(QStringLiteral(TALLIBO_SERVER_URL))), originOf(QUrl(previous))}};
}

std::shared_ptr<platform::SecretStore> prospectingSecretStore()
{
    return std::make_shared<platform::KeychainSecretStore>(u"Prospira"_s);
}

SecureAuthStorage::SecureAuthStorage(const QUrl &backendUrl, std::shared_ptr<platform::SecretStore> secrets,
                                     MovedOrigins movedOrigins)
    : m_origin(originOf(backendUrl))
    , m_key(sessionKey(m_origin))
    , m_plainEntry(u"sb-"_s + backendUrl.host().section(u'.', 0, 0) + u"-auth-token"_s)
    , m_secrets(std::move(secrets))
    , m_movedOrigins(std::move(movedOrigins))
{
}

QCoro::Task<> SecureAuthStorage::initialize()
{
    try {
        // No session is left outside the secure store.
        Preferences::remove(m_plainEntry);
    } catch (const platform::io_files::FileError &error) {
        qCWarning(lcSessionStore) << error.what();
        co_return;
    }
    for (const auto &[current, previous] : m_movedOrigins) {
        if (current != m_origin)
            continue;
        const QString previousKey = sessionKey(previous);
        if (const std::optional<QString> moved = co_await m_secrets->read(previousKey)) {
            if (!co_await m_secrets->read(m_key))
                co_await m_secrets->write(m_key, *moved);
            co_await m_secrets->remove(previousKey);
        }
    }
}

QCoro::Task<std::optional<QString>> SecureAuthStorage::accessToken()
{
    co_return co_await m_secrets->read(m_key);
}

QCoro::Task<> SecureAuthStorage::persistSession(QString sessionText)
{
    co_await m_secrets->write(m_key, sessionText);
}

QCoro::Task<> SecureAuthStorage::removePersistedSession()
{
    co_await m_secrets->remove(m_key);
}

SecurePkceStorage::SecurePkceStorage(const QString &origin, std::shared_ptr<platform::SecretStore> secrets)
    : m_key(u"prospira.pkce.v2."_s + origin + u".code-verifier"_s)
    , m_secrets(std::move(secrets))
{
}

QCoro::Task<std::optional<QString>> SecurePkceStorage::read(QString)
{
    co_return co_await m_secrets->read(m_key);
}

QCoro::Task<> SecurePkceStorage::write(QString, QString secret)
{
    co_await m_secrets->write(m_key, secret);
}

QCoro::Task<> SecurePkceStorage::remove(QString)
{
    co_await m_secrets->remove(m_key);
}

} // namespace prospecting

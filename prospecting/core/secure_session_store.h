#pragma once

#include "platform/backend/session_store.h"
#include "platform/storage/secret_store.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>

namespace prospecting {

// The moves of the default backend: (current origin, origin it had before).
using MovedOrigins = QList<std::pair<QString, QString>>;
MovedOrigins defaultMovedOrigins();

// The secure store of the system, under the prospecting application's name.
std::shared_ptr<platform::SecretStore> prospectingSecretStore();

// The backend client's session, kept only in the secure store under a key of
// the backend's origin: a changed address starts without a session.
class SecureAuthStorage : public platform::SessionStore
{
public:
    SecureAuthStorage(const QUrl &backendUrl, std::shared_ptr<platform::SecretStore> secrets,
                      MovedOrigins movedOrigins = defaultMovedOrigins());

    // Removes a session left in the plain preferences, then moves a session
    // stored under the default backend's previous origin to the current key
    // (never over a session already there).
    QCoro::Task<> initialize() override;
    QCoro::Task<std::optional<QString>> accessToken() override;
    QCoro::Task<> persistSession(QString sessionText) override;
    QCoro::Task<> removePersistedSession() override;

    const QString &storeKey() const { return m_key; }

private:
    QString m_origin;
    QString m_key;
    QString m_plainEntry;
    std::shared_ptr<platform::SecretStore> m_secrets;
    MovedOrigins m_movedOrigins;
};

// The code verifier of a pending browser sign-in: one per origin, under one key
// whatever key the client names.
class SecurePkceStorage : public platform::SecretStore
{
public:
    SecurePkceStorage(const QString &origin, std::shared_ptr<platform::SecretStore> secrets);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString secret) override;
    QCoro::Task<> remove(QString key) override;

    const QString &storeKey() const { return m_key; }

private:
    QString m_key;
    std::shared_ptr<platform::SecretStore> m_secrets;
};

} // namespace prospecting

#pragma once

#include "platform/storage/secret_store.h"

namespace platform {

// The platform's secure store through qtkeychain (libsecret on Linux, the
// Credential Manager on Windows), with no clear-text fallback.
class KeychainSecretStore : public SecretStore
{
public:
    // Secrets are filed under the service name beside their key.
    explicit KeychainSecretStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString secret) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

} // namespace platform

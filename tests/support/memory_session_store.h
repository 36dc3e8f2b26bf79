#pragma once

#include "platform/backend/backend_client.h"
#include "platform/backend/session_store.h"
#include "tests/support/memory_secret_store.h"

#include <QHash>

#include <memory>

namespace test_support {

// The backend client's session and PKCE stores in memory; a store can be made
// to fail like a locked keyring.
class MemorySessionStore : public platform::SessionStore, public MemorySecretStore
{
public:
    std::optional<QString> session;
    int initialized = 0;

    QCoro::Task<> initialize() override
    {
        ++initialized;
        check();
        co_return;
    }
    QCoro::Task<std::optional<QString>> accessToken() override
    {
        check();
        co_return session;
    }
    QCoro::Task<> persistSession(QString sessionText) override
    {
        check();
        session = sessionText;
        co_return;
    }
    QCoro::Task<> removePersistedSession() override
    {
        check();
        session.reset();
        co_return;
    }
};

// A client configuration for the address with both stores in the one memory store.
inline platform::BackendConfig backendConfig(const QUrl &url, const QString &anonKey,
                                             const std::shared_ptr<MemorySessionStore> &store)
{
    platform::BackendConfig config;
    config.url = url;
    config.anonKey = anonKey;
    config.sessions = store;
    config.pkce = store;
    return config;
}

} // namespace test_support

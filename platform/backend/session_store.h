#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Where the backend client keeps its signed-in session. Each operation may
// fail with the store's error. (The code verifier of a pending browser sign-in
// goes to a SecretStore.)
namespace platform {

class SessionStore
{
public:
    virtual ~SessionStore() = default;

    // Runs once when the client starts, before anything is read.
    virtual QCoro::Task<> initialize() = 0;
    // The stored session text, or nothing.
    virtual QCoro::Task<std::optional<QString>> accessToken() = 0;
    virtual QCoro::Task<> persistSession(QString sessionText) = 0;
    virtual QCoro::Task<> removePersistedSession() = 0;
};

} // namespace platform

#pragma once

#include "platform/errors/app_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace platform {

// A failure of the secure store itself (locked, unavailable, denied).
class SecretStoreError : public platform::AppError
{
public:
    using AppError::AppError;
};

// The per-user protected store of secrets (passwords, tokens, keys).
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The secret, or nothing when there is none. Throws SecretStoreError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throws SecretStoreError.
    virtual QCoro::Task<> write(QString key, QString secret) = 0;
    // Removing a key that has no secret is no error. Throws SecretStoreError.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace platform

#pragma once

#include "platform/storage/secret_store.h"

#include <QHash>
#include <QString>

// The secure store in memory; while `failing` is set, every operation fails as
// a locked or missing store would; writes and removals of `refusedKey` fail.
class MemorySecretStore : public platform::SecretStore
{
public:
    QHash<QString, QString> secrets;
    bool failing = false;
    QString refusedKey;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        check();
        const auto it = secrets.constFind(key);
        co_return it == secrets.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    QCoro::Task<> write(QString key, QString secret) override
    {
        check(key);
        secrets.insert(key, secret);
        co_return;
    }

    QCoro::Task<> remove(QString key) override
    {
        check(key);
        secrets.remove(key);
        co_return;
    }

protected:
    void check(const QString &written = {}) const
    {
        if (failing || (!written.isEmpty() && written == refusedKey))
            throw platform::SecretStoreError(QStringLiteral("the store is locked"));
    }
};

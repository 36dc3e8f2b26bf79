#include "order_intake/app/state.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

const QString pylonPasswordSecret = u"pylon_password"_s;

} // namespace

bool AppState::pylonReady() const
{
    return Pylon::ready(settings.pylon);
}

bool AppState::pylonBridge() const
{
    return Pylon::isBridge(settings.pylon);
}

QCoro::Task<bool> AppState::hasPylonPassword() const
{
    const std::optional<QString> password = co_await storage.secret(pylonPasswordSecret);
    co_return password && !password->isEmpty();
}

QCoro::Task<> AppState::setPylonPassword(QString password)
{
    std::optional<QString> secret;
    if (!password.isEmpty())
        secret = password;
    co_await storage.setSecretOrThrow(pylonPasswordSecret, secret);
}

QCoro::Task<> AppState::testPylon(PylonSettings pylonSettings, QString password)
{
    if (password.isEmpty()) {
        const std::optional<QString> stored = co_await storage.secret(pylonPasswordSecret);
        password = stored.value_or(QString());
    }
    Pylon pylon(pylonSettings, password);
    co_await pylon.login();
}

} // namespace order_intake

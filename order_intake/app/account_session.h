#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace order_intake {

// The signed-in account of the maker's account service, as the suite hands it
// over. Holds credentials: never log it or show its tokens.
struct AccountSession
{
    QString email;        // empty when the session names none
    QString accessToken;  // the bearer token of authorised requests
    QString refreshToken; // empty when there is none
    QDateTime expires;    // when the access token expires

    bool operator==(const AccountSession &) const = default;
};

// How an AppState learns the signed-in account: the current session, or nothing
// when nobody is signed in. Never fails.
using AccountProvider = std::function<QCoro::Task<std::optional<AccountSession>>()>;

} // namespace order_intake

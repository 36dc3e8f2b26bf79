#pragma once

#include "platform/errors/app_error.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace order_intake {

// A refusal of the maker's account service; the message is the text shown.
class AccountError : public platform::AppError
{
public:
    using AppError::AppError;
};

// The signed-in account of the maker's account service, as the suite hands it
// over. Holds credentials: never log it or show its tokens.
struct AccountSession
{
    QString email;        // empty when the session names none
    QString accessToken;  // the bearer token of authorised requests
    QString refreshToken; // empty when there is none
    QDateTime expires;    // when the access token expires

    bool operator==(const AccountSession &) const = default;

    // The UTF-8 JSON text {"email", "access", "refresh", "expires"} in this
    // order; the expiry in UTC with milliseconds and a final "Z".
    QByteArray toJson() const;

    // The session of a token reply of the account service, expiring "expires_in"
    // whole seconds (3600 without one) after now. Throws AccountError when the
    // reply lacks an access or a refresh token.
    static AccountSession fromAuthResponse(const QJsonObject &reply, const QDateTime &now);
};

// How an AppState learns the signed-in account: the current session, or nothing
// when nobody is signed in. Never fails.
using AccountProvider = std::function<QCoro::Task<std::optional<AccountSession>>()>;

} // namespace order_intake

#include "order_intake/app/account_session.h"

#include "platform/json/json_text.h"
#include "platform/json/ordered_json.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {

QByteArray AccountSession::toJson() const
{
    const QString expiry = expires.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z';
    return platform::orderedJson({{u"email"_s, email},
                        {u"access"_s, accessToken},
                        {u"refresh"_s, refreshToken},
                        {u"expires"_s, expiry}});
}

AccountSession AccountSession::fromAuthResponse(const QJsonObject &reply, const QDateTime &now)
{
    const QJsonValue access = reply.value(u"access_token"_s);
    const QJsonValue refresh = reply.value(u"refresh_token"_s);
    if (!access.isString() || access.toString().isEmpty() || !refresh.isString() || refresh.toString().isEmpty())
        throw AccountError(u"Ο server δεν επέστρεψε έγκυρη σύνδεση."_s);
    const QJsonValue expiresIn = reply.value(u"expires_in"_s);
    const qint64 lifetime = expiresIn.isDouble() ? qint64(std::trunc(expiresIn.toDouble())) : 3600;
    const QJsonValue user = reply.value(u"user"_s);
    const QJsonValue email = user.isObject() ? user.toObject().value(u"email"_s) : QJsonValue();
    const QString emailText = email.isUndefined() || email.isNull() ? QString() : platform::jsonTextForm(email);
    return AccountSession{emailText, access.toString(), refresh.toString(), now.addSecs(lifetime)};
}

} // namespace order_intake

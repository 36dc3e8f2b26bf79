#include "platform/backend/backend_session.h"

#include "platform/json/json_text.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace platform {

BackendUser BackendUser::fromJson(const QJsonObject &json)
{
    BackendUser user;
    user.id = json.value("id"_L1).toString();
    user.email = json.value("email"_L1).toString();
    user.role = json.value("role"_L1).toString();
    user.userMetadata = json.value("user_metadata"_L1).toObject();
    user.identities = json.value("identities"_L1).toArray();
    for (const QJsonValue &value : json.value("factors"_L1).toArray()) {
        const QJsonObject factor = value.toObject();
        user.factors.append({factor.value("id"_L1).toString(), factor.value("friendly_name"_L1).toString(),
                             factor.value("factor_type"_L1).toString(), factor.value("status"_L1).toString()});
    }
    return user;
}

std::optional<BackendSession> BackendSession::fromJson(QJsonObject json)
{
    BackendSession session;
    session.accessToken = json.value("access_token"_L1).toString();
    session.refreshToken = json.value("refresh_token"_L1).toString();
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
        return std::nullopt;
    session.expiresIn = jsonInteger(json.value("expires_in"_L1)).value_or(0);
    if (const auto expiresAt = jsonInteger(json.value("expires_at"_L1))) {
        session.expiresAt = *expiresAt;
    } else {
        session.expiresAt = QDateTime::currentSecsSinceEpoch() + session.expiresIn;
        json.insert("expires_at"_L1, session.expiresAt);
    }
    session.user = BackendUser::fromJson(json.value("user"_L1).toObject());
    session.json = std::move(json);
    return session;
}

QByteArray BackendSession::toText() const
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

qint64 BackendSession::secondsLeft() const
{
    return expiresAt - QDateTime::currentSecsSinceEpoch();
}

std::optional<QJsonObject> tokenClaims(const QString &token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

AssuranceLevels assuranceLevels(const BackendSession &session)
{
    AssuranceLevels levels;
    if (const auto claims = tokenClaims(session.accessToken))
        levels.current = claims->value("aal"_L1).toString();
    levels.next = levels.current;
    for (const BackendFactor &factor : session.user.factors) {
        if (factor.verified())
            levels.next = u"aal2"_s;
    }
    return levels;
}

} // namespace platform

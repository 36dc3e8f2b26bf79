#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace backend {

// HS256 tokens of three base64url parts, signed and verified with one secret.
class TokenSigner
{
public:
    enum class Refusal { None, Invalid, Expired };

    explicit TokenSigner(QByteArray secret);

    QString sign(const QJsonObject &claims) const;
    // The claims of a token with a good signature that has not expired;
    // nothing otherwise, with the reason.
    std::optional<QJsonObject> verify(const QString &token, Refusal *refusal = nullptr) const;

private:
    QByteArray m_secret;
};

} // namespace backend

/*
 * Builds and checks compact signed tokens: a JSON header and JSON claims, each base64url encoded,
 * joined by dots with an HMAC-SHA256 signature over the first two parts. sign and verify share one
 * signature helper and one secret, so a token verifies only against the secret that signed it.
 * verify works from the outside in: shape, algorithm, signature, then claims and expiry.
 */
#include "backend/server/token_signer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray signature(const QByteArray &signedPart, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(signedPart, secret, QCryptographicHash::Sha256).toBase64(base64Url);
}

// Compares in a time that does not tell where the first difference is.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // A genuine signature has a fixed length (32 bytes give 43 characters), so leaving early here
    // tells nothing about its content.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

TokenSigner::TokenSigner(QByteArray secret)
    : m_secret(std::move(secret))
{
}

// The claims go in as given; without an exp among them, verify sets no time limit on the token.
QString TokenSigner::sign(const QJsonObject &claims) const
{
    const QByteArray head = QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})").toBase64(base64Url);
    const QByteArray body = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64Url);
    const QByteArray signedPart = head + '.' + body;
    return QString::fromLatin1(signedPart + '.' + signature(signedPart, m_secret));
}

std::optional<QJsonObject> TokenSigner::verify(const QString &token, Refusal *refusal) const
{
    const auto refuse = [refusal](Refusal why) -> std::optional<QJsonObject> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    const QByteArray text = token.toLatin1();
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 3)
        return refuse(Refusal::Invalid);
    const auto head = QByteArray::fromBase64Encoding(parts[0], QByteArray::Base64UrlEncoding
                                                                   | QByteArray::AbortOnBase64DecodingErrors);
    // Only the algorithm used here is accepted, whatever the token names. A header that is not
    // JSON yields an empty object and fails the same comparison.
    if (!head || QJsonDocument::fromJson(*head).object().value("alg"_L1).toString() != u"HS256")
        return refuse(Refusal::Invalid);
    // Computed over the text as received, not over re-encoded JSON, whose bytes could differ.
    const QByteArray expected = signature(parts[0] + '.' + parts[1], m_secret);
    if (!sameBytes(expected, parts[2]))
        return refuse(Refusal::Invalid);
    const auto body = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding
                                                                   | QByteArray::AbortOnBase64DecodingErrors);
    if (!body)
        return refuse(Refusal::Invalid);
    const QJsonDocument claims = QJsonDocument::fromJson(*body);
    if (!claims.isObject())
        return refuse(Refusal::Invalid);
    const QJsonValue expiry = claims.object().value("exp"_L1);
    // The limit itself is too late: exp 1000 is refused at second 1000. An exp that is not an
    // integer reads as 0 and counts as expired.
    if (!expiry.isUndefined() && expiry.toInteger() <= QDateTime::currentSecsSinceEpoch())
        return refuse(Refusal::Expired);
    if (refusal)
        *refusal = Refusal::None;
    return claims.object();
}

} // namespace backend

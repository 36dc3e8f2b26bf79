/*
 * Answers a claim from the secure store when a JSON object is kept there, and otherwise claims the
 * code and stores the result. Both functions derive the same key from the code, so forgetClaim
 * clears exactly what claimKept wrote; called before the order is stored, it would take away the
 * retry.
 */
#include "order_intake/app/kept_claim.h"

#include "order_intake/app/state.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcClaims, "tessaro.order_intake.claims")

// The secret of a code's claim; named by the code's digest, never the code.
QString claimSecret(const QString &code)
{
    return u"suite_claim_"_s
           + QString::fromLatin1(QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

QCoro::Task<QJsonObject> claimKept(AppState &state, QString code)
{
    const QString key = claimSecret(code);
    std::optional<QString> kept;
    // A failed read counts as nothing kept, so the code is claimed anew.
    try {
        kept = co_await state.storage.secretOrThrow(key);
    } catch (const std::exception &failure) {
        qCWarning(lcClaims) << "a kept claim could not be read:" << failure.what();
    }
    if (kept) {
        // Text that is no JSON object falls through to a new claim, which then overwrites it.
        const QJsonDocument document = QJsonDocument::fromJson(kept->toUtf8());
        if (document.isObject())
            co_return document.object();
    }
    // Outside both try blocks: a failed claim reaches the caller and nothing is stored.
    const QJsonObject claim = co_await state.claimTessaro(code);
    try {
        co_await state.storage.setSecretOrThrow(key, QString::fromUtf8(QJsonDocument(claim).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &failure) {
        qCWarning(lcClaims) << "a claim could not be kept:" << failure.what();
    }
    co_return claim;
}

QCoro::Task<> forgetClaim(AppState &state, QString code)
{
    try {
        co_await state.storage.setSecretOrThrow(claimSecret(code), std::nullopt);
    } catch (const std::exception &failure) {
        qCWarning(lcClaims) << "a kept claim could not be dropped:" << failure.what();
    }
}

} // namespace order_intake

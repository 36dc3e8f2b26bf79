#include "order_intake/app/update.h"

#include "build_settings.h"
#include "order_intake/app/i18n.h"
#include "platform/crypto/crypto_bytes.h"
#include "platform/crypto/ed25519.h"
#include "platform/json/json_text.h"
#include "platform/net/http_client.h"
#include "platform/regex/ecma_regex.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <openssl/evp.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

constexpr qsizetype maxManifestLength = 131072;
// A UTF-8 text of more bytes has more than maxManifestLength UTF-16 code units.
constexpr qint64 maxManifestBytes = 3 * maxManifestLength;
constexpr qint64 maxPackageSize = 314572800;
// A package download fails when no byte arrives for this long.
constexpr std::chrono::milliseconds downloadStall{60000};
constexpr qsizetype downloadChunk = 65536;

UpdateError invalidChannel()
{
    return UpdateError(u"Η ενημέρωση αγνοήθηκε (μη έγκυρο κανάλι)."_s);
}

UpdateError unsignedManifest()
{
    return UpdateError(u"Η ενημέρωση δεν έχει έγκυρη υπογραφή και αγνοήθηκε."_s);
}

UpdateError notForThisApp()
{
    return UpdateError(u"Η ενημέρωση αγνοήθηκε (δεν είναι για αυτή την εφαρμογή)."_s);
}

UpdateError invalidFile()
{
    return UpdateError(u"Η ενημέρωση αγνοήθηκε (μη έγκυρο αρχείο)."_s);
}

UpdateError badDownload()
{
    return UpdateError(u"Το αρχείο της ενημέρωσης δεν κατέβηκε σωστά. Δοκιμάστε ξανά."_s);
}

UpdateError downloadFailed(const QString &reason)
{
    return UpdateError(u"Η λήψη της ενημέρωσης απέτυχε ("_s + reason + u")."_s);
}

std::optional<QByteArray> base64Member(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *std::move(decoded);
}

// The payload object of a manifest whose signature verifies with the key.
QJsonObject signedPayload(const QString &manifest, const QByteArray &publicKey)
{
    const QJsonDocument document = QJsonDocument::fromJson(manifest.toUtf8());
    if (!document.isObject())
        throw unsignedManifest();
    const auto payload = base64Member(document.object(), u"payload"_s);
    const auto signature = base64Member(document.object(), u"signature"_s);
    if (!payload || !signature || !platform::verifyEd25519(publicKey, *payload, *signature))
        throw unsignedManifest();
    const QJsonDocument payloadDocument = QJsonDocument::fromJson(*payload);
    if (!payloadDocument.isObject())
        throw unsignedManifest();
    return payloadDocument.object();
}

// The payload's entry for the platform, once the payload is a release of this application.
QJsonObject platformEntry(const QJsonObject &payload, const QString &platformKey, const QString &appId)
{
    static const QRegularExpression versionPattern = platform::ecmaRegex(u"^\\d+\\.\\d+\\.\\d+$");
    const QJsonValue app = payload.value(u"app"_s);
    const QJsonValue version = payload.value(u"version"_s);
    const auto build = platform::jsonInteger(payload.value(u"build"_s));
    const QJsonValue entry = payload.value(u"platforms"_s).toObject().value(platformKey);
    if (platform::jsonInteger(payload.value(u"schema"_s)) != 1 || !app.isString() || app.toString() != appId
        || !version.isString() || !versionPattern.match(version.toString()).hasMatch() || !build || *build <= 0
        || !entry.isObject())
        throw notForThisApp();
    return entry.toObject();
}

// An https address of the package on the server's host, port 443, with a plain path.
bool isPackageAddress(const QUrl &url, const QUrl &server)
{
    static const QRegularExpression pathPattern =
        platform::ecmaRegex(u"^/tallibo/updates/Tallibo-[A-Za-z0-9.+_-]+$");
    const QString path = url.path(QUrl::FullyEncoded);
    return url.isValid() && url.scheme() == u"https"_s && !url.host().isEmpty() && url.host() == server.host()
        && url.port(443) == 443 && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment()
        && pathPattern.match(path).hasMatch() && path.endsWith(u".zip"_s);
}

// The notes in the application's language; the Greek ones when there are no English ones.
QString releaseNotes(const QJsonObject &payload)
{
    const auto present = [](const QJsonValue &value) { return !value.isUndefined() && !value.isNull(); };
    QJsonValue notes = payload.value(u"notes"_s);
    const QJsonValue english = payload.value(u"notes_en"_s);
    if (OrderI18n::language() == u"en"_s && present(english))
        notes = english;
    return present(notes) ? platform::jsonTextForm(notes) : QString();
}

QList<qint64> ver(QStringView version)
{
    QList<qint64> numbers;
    for (const QStringView part : version.split(u'.')) {
        bool ok = false;
        const qint64 number = part.toLongLong(&ok);
        numbers.append(ok ? number : 0);
    }
    return numbers;
}

} // namespace

UpdateChannel UpdateChannel::standard()
{
    return {QUrl(QString::fromUtf8(TALLIBO_SERVER_URL)), QByteArray::fromBase64(TALLIBO_UPDATE_PUBLIC_KEY),
            QString::fromUtf8(TALLIBO_APP_ID)};
}

AppUpdate verifyUpdateManifest(const QString &manifest, const QString &platformKey, const UpdateChannel &channel)
{
    if (manifest.size() > maxManifestLength)
        throw invalidChannel();
    const QJsonObject payload = signedPayload(manifest, channel.publicKey);
    const QJsonObject entry = platformEntry(payload, platformKey, channel.appId);

    static const QRegularExpression sha256Pattern = platform::ecmaRegex(u"^[a-f0-9]{64}$");
    const QUrl url(entry.value(u"url"_s).toString(), QUrl::StrictMode);
    const auto size = platform::jsonInteger(entry.value(u"size"_s));
    const QJsonValue sha256 = entry.value(u"sha256"_s);
    if (!isPackageAddress(url, channel.server) || !size || *size <= 0 || *size > maxPackageSize
        || !sha256.isString() || !sha256Pattern.match(sha256.toString()).hasMatch())
        throw invalidFile();

    return {payload.value(u"version"_s).toString(), sha256.toString(), url.toString(QUrl::FullyEncoded),
            releaseNotes(payload), *size};
}

bool isNewer(QStringView version)
{
    const QList<qint64> candidate = ver(version);
    const QList<qint64> current = ver(QString(appVersion));
    for (qsizetype i = 0; i < std::max(candidate.size(), current.size()); ++i) {
        if (candidate.value(i) != current.value(i))
            return candidate.value(i) > current.value(i);
    }
    return false;
}

QCoro::Task<std::optional<AppUpdate>> checkUpdate(UpdateChannel channel)
{
    platform::HttpRequest request;
    request.url = channel.server;
    request.url.setPath(u"/updates/tallibo/stable.json"_s);
    request.deadline = channel.timeout;
    request.maxBytes = maxManifestBytes;
    platform::HttpAnswer answer;
    try {
        answer = co_await platform::httpExchange(std::move(request));
    } catch (const platform::HttpFailure &failure) {
        if (failure.reason() == platform::HttpFailure::Reason::TooLarge)
            throw invalidChannel();
        if (failure.timedOut())
            throw UpdateError(u"Ο διακομιστής ενημερώσεων άργησε πολύ να απαντήσει."_s);
        throw UpdateError(u"Δεν υπάρχει σύνδεση με τον διακομιστή ενημερώσεων."_s);
    }
    if (answer.status == 404)
        co_return std::nullopt;
    if (answer.status != 200)
        throw UpdateError(u"Ο έλεγχος για ενημέρωση απέτυχε ("_s + QString::number(answer.status) + u")."_s);
    const AppUpdate update = verifyUpdateManifest(QString::fromUtf8(answer.body), u"windows"_s, channel);
    if (!isNewer(update.version))
        co_return std::nullopt;
    co_return update;
}

void PackageCheck::DigestFree::operator()(evp_md_ctx_st *digest) const
{
    EVP_MD_CTX_free(digest);
}

PackageCheck::PackageCheck(const AppUpdate &update)
    : m_digest(EVP_MD_CTX_new())
    , m_expectedSize(update.size)
    , m_expectedSha256(update.sha256)
{
    if (!m_digest || EVP_DigestInit_ex(m_digest.get(), EVP_sha256(), nullptr) != 1)
        throw badDownload();
}

PackageCheck::~PackageCheck() = default;

void PackageCheck::add(QByteArrayView chunk)
{
    m_received += chunk.size();
    if (m_received > m_expectedSize || EVP_DigestUpdate(m_digest.get(), chunk.data(), size_t(chunk.size())) != 1)
        throw badDownload();
}

void PackageCheck::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (m_received != m_expectedSize || EVP_DigestFinal_ex(m_digest.get(), digest, &length) != 1
        || QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), length).toHex()) != m_expectedSha256)
        throw badDownload();
}

QCoro::Task<> downloadPackage(AppUpdate update, QString path, std::function<void(double)> progress)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw downloadFailed(file.errorString());
    try {
        PackageCheck check(update);
        platform::HttpRequest request;
        request.url = QUrl(update.url);
        request.silence = downloadStall;
        request.maxBytes = maxPackageSize;
        std::unique_ptr<platform::HttpStream> stream;
        try {
            stream = co_await platform::HttpStream::open(std::move(request));
        } catch (const platform::HttpFailure &failure) {
            throw downloadFailed(failure.detail());
        }
        if (stream->status() != 200)
            throw downloadFailed(QString::number(stream->status()));
        qint64 received = 0;
        for (;;) {
            std::optional<QByteArray> piece;
            try {
                piece = co_await stream->next();
            } catch (const platform::HttpFailure &) {
                // A transfer cut short leaves the package short.
                throw badDownload();
            }
            if (!piece)
                break;
            for (qsizetype at = 0; at < piece->size(); at += downloadChunk) {
                const QByteArrayView chunk =
                    QByteArrayView(*piece).sliced(at, std::min(downloadChunk, piece->size() - at));
                check.add(chunk);
                if (file.write(chunk.data(), chunk.size()) != chunk.size())
                    throw downloadFailed(file.errorString());
                received += chunk.size();
                if (progress)
                    progress(double(received) / double(update.size));
            }
        }
        if (!file.flush())
            throw downloadFailed(file.errorString());
        file.close();
        check.finish();
    } catch (...) {
        file.remove();
        throw;
    }
}

} // namespace order_intake

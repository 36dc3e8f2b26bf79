/*
 * Opens signed, encrypted company configuration texts, applies them to the application state and
 * exports the current settings as plain JSON. Texts go through importCompanyConfig and
 * openCompanyConfig, while the account's record arrives as JSON through syncCompanyConfig; both
 * routes build a CompanyConfig and end in applyCompanyConfig. The keys that open a text are a
 * stored secret which syncCompanyConfig writes, so an import without that secret is refused.
 * Coroutines that use the state across several awaits hold a LifetimeGuard and return as soon as a
 * guarded await comes back empty, because the state may no longer be used then.
 */
#include "order_intake/app/company_config.h"

#include "build_settings.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/images.h"
#include "order_intake/app/pylon_bridge.h"
#include "platform/crypto/crypto_bytes.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/concurrency/off_thread.h"
#include "platform/crypto/ed25519.h"
#include "platform/json/json_text.h"
#include "platform/regex/ecma_regex.h"
#include "platform/storage/io_files.h"
#include "platform/xlsx/xlsx_reader.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

#include <openssl/evp.h>

#include <array>
#include <exception>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcCompany, "tessaro.order_intake.company_config")

constexpr qsizetype nonceLength = 12;
constexpr qsizetype tagLength = 16;
constexpr qsizetype keyLength = 32;
// Long enough to tell texts apart by their end, which is part of the signature: 64 Ed25519 bytes
// make 86 base64url characters, so the last 40 characters lie inside it.
constexpr qsizetype fingerprintLength = 40;

// Holds compact JSON with "c", the company id, and "k", the base64url key. syncCompanyConfig
// writes this form and companyKeys reads it, so the two must change together.
const QString keysSecret = u"company_keys"_s;
// Records the last applied configuration: its company id under "c" and the local time under "at".
const QString companyDocument = u"company"_s;
// Records the account revision last taken over; syncCompanyConfig compares it to decide whether to
// fetch again.
const QString accountConfigDocument = u"corvana_config"_s;
// Its "done" array lists the fingerprints of bundled configurations already imported.
const QString bundledDocument = u"bundled"_s;

// Settings that stay with each installation.
const QSet<QString> perInstallation = {u"salesName"_s, u"fileNames"_s, u"fileCounts"_s};

// The secrets a configuration may set.
constexpr std::array<QLatin1StringView, 7> secretNames = {
    "imap_password"_L1, "imap2_password"_L1, "relay_key"_L1,    "pylon_password"_L1,
    "ai_key_claude"_L1, "ai_key_gemini"_L1,  "ai_key_openai"_L1,
};

// The settings an export may hold: every settings key but the per-installation ones.
constexpr std::array<QLatin1StringView, 42> exportableSettings = {
    "officeEmail"_L1,  "mailKind"_L1,      "imapProvider"_L1,  "imapHost"_L1,      "imapUser"_L1,
    "imapFolder"_L1,   "msAccount"_L1,     "msFolderId"_L1,    "msFolderName"_L1,  "outlookFolder"_L1,
    "msClientId"_L1,   "aiProvider"_L1,    "relayUrl"_L1,      "outDir"_L1,        "excelFormat"_L1,
    "theme"_L1,        "language"_L1,      "companyName"_L1,   "mail2Provider"_L1, "mail2Host"_L1,
    "mail2User"_L1,    "mail2Folder"_L1,   "imapPort"_L1,      "days"_L1,          "mail2Port"_L1,
    "aiOcr"_L1,        "aiAssistant"_L1,   "aiLocalOnly"_L1,   "aiLocalFirst"_L1,  "markRead"_L1,
    "autoSend"_L1,     "emailPane"_L1,     "sidePinned"_L1,    "localThink"_L1,    "onlyOrders"_L1,
    "mail2"_L1,        "logoWatermark"_L1, "sharedDomains"_L1, "excelColumns"_L1,  "aiModels"_L1,
    "filePaths"_L1,    "pylon"_L1,
};

// The workbook kinds a configuration brings, in the order they are imported.
constexpr std::array<ErpFile, 2> configFiles = {ErpFile::items, ErpFile::customers};

// For a text whose form or signature fails, and for base64 inside the content that does not
// decode.
CompanyConfigError altered()
{
    return CompanyConfigError(u"Το αρχείο ρυθμίσεων δεν είναι έγκυρο ή έχει αλλοιωθεί."_s);
}

// Covers a key that does not open the content, a content that is not a JSON object and a company
// id that differs, so the user sees one message for the three.
CompanyConfigError otherCompany()
{
    return CompanyConfigError(u"Το αρχείο ρυθμίσεων είναι για άλλη εταιρεία."_s);
}

// Missing and null values both become an empty string, so callers test for absence with isEmpty().
QString textOf(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() ? QString() : platform::jsonTextForm(value);
}

// base64url with or without its "=" padding; nothing when it is not base64url.
std::optional<QByteArray> fromBase64Url(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    // Restores the padding the strict decoder expects: 86 characters get two "=" to make 88. A
    // length such as 5 would need three, which the decoder refuses.
    while (bytes.size() % 4 != 0)
        bytes += '=';
    auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::Base64UrlEncoding
                                                             | QByteArray::AbortOnBase64DecodingErrors);
    // "+" and "/" belong to the standard base64 alphabet, not the URL one, so a text that holds
    // either is refused.
    if (!decoded || text.contains(u'+') || text.contains(u'/'))
        return std::nullopt;
    return *std::move(decoded);
}

// Strict standard base64, unlike fromBase64Url: no padding is added. A missing value decodes to
// empty bytes; a malformed one throws.
QByteArray fromBase64(const QJsonValue &value)
{
    auto decoded = QByteArray::fromBase64Encoding(textOf(value).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw altered();
    return *std::move(decoded);
}

// The plaintext of nonce | ciphertext | tag under the key; nothing when the tag does not verify.
std::optional<QByteArray> openSealed(const QByteArray &key, const QByteArray &sealed)
{
    // The lower bound of 28 bytes allows an empty ciphertext and keeps the slices below in range.
    // For example, 100 sealed bytes split into 12 of nonce, 72 of ciphertext and 16 of tag.
    if (key.size() != keyLength || sealed.size() < nonceLength + tagLength)
        return std::nullopt;
    const QByteArrayView nonce = QByteArrayView(sealed).first(nonceLength);
    const QByteArrayView ciphertext = QByteArrayView(sealed).sliced(nonceLength, sealed.size() - nonceLength - tagLength);
    // A copy, because EVP_CIPHER_CTX_ctrl takes a pointer to mutable data.
    QByteArray tag = sealed.last(tagLength);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                 EVP_CIPHER_CTX_free);
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    int length = 0;
    int last = 0;
    // The order matters: the cipher is set before the nonce length, the length before the key and
    // nonce, and the tag before the final step. EVP_DecryptFinal_ex is what verifies the tag, so
    // the bytes EVP_DecryptUpdate wrote are unauthenticated until it succeeds and are dropped when
    // it fails.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceLength), nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, platform::bytesOf(key), platform::bytesOf(nonce)) != 1
        || EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plaintext.data()), &length,
                             platform::bytesOf(ciphertext), int(ciphertext.size()))
            != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagLength), tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(plaintext.data()) + length, &last)
            != 1)
        return std::nullopt;
    plaintext.truncate(length + last);
    return plaintext;
}

// Builds the kind's structure from the workbook; throws like importing it.
void checkWorkbook(ErpFile kind, const QByteArray &bytes)
{
    // The structures built here are discarded; the call matters for what it throws, before
    // applyCompanyConfig changes anything.
    const platform::Sheet sheet = platform::readXlsx(bytes);
    if (kind == ErpFile::items)
        Catalog::fromSheet(sheet);
    else
        Customers::fromSheet(sheet);
}

// Qt indents JSON by four spaces; the export by one. (JSON texts hold no raw line breaks.)
QString oneSpaceIndent(const QString &json)
{
    QStringList lines = json.trimmed().split(u'\n');
    for (QString &line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == u' ')
            ++spaces;
        // Keeps a quarter of the leading spaces: a line at depth two has 8, loses 8 - 2 = 6 and
        // keeps 2.
        line.remove(0, spaces - spaces / 4);
    }
    return lines.join(u'\n');
}

// Local time, written without a UTC offset.
QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

} // namespace

CompanyConfigTrust CompanyConfigTrust::standard()
{
    // The public key comes from the build settings as base64; the asset is a path in the Qt
    // resources compiled into the program.
    return CompanyConfigTrust{QByteArray::fromBase64(QByteArrayLiteral(TALLIBO_CONFIG_PUBLIC_KEY)),
                              u":/company/config.tlconf"_s};
}

// Reads both a decrypted text and the account's payload. Absent parts stay empty, and
// applyCompanyConfig leaves what it has for them; malformed base64 in a file or logo throws.
CompanyConfig companyConfigFromJson(const QJsonObject &json)
{
    CompanyConfig config;
    config.companyId = textOf(json.value(u"c"_s));
    config.settings = json.value(u"settings"_s).toObject();
    // Dropped even when the configuration has them, so applying it cannot overwrite this
    // installation's own values.
    for (const QString &key : perInstallation)
        config.settings.remove(key);
    const QJsonObject secrets = json.value(u"secrets"_s).toObject();
    for (const QLatin1StringView name : secretNames) {
        const QString value = textOf(secrets.value(name));
        // An empty value counts as absent, so a configuration cannot blank a stored secret. Names
        // outside secretNames are not looked up and so have no effect.
        if (!value.isEmpty())
            config.secrets.insert(name, value);
    }
    const QJsonObject files = json.value(u"files"_s).toObject();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject file = it.value().toObject();
        const QJsonValue name = file.value(u"name"_s);
        // A file without "name" is called after its key plus ".xlsx"; a null name gives an empty
        // one.
        config.files.insert(it.key(), CompanyFile{name.isUndefined() ? it.key() + u".xlsx"_s : textOf(name),
                                                  fromBase64(file.value(u"data"_s))});
    }
    const QJsonValue logo = json.value(u"logo"_s);
    // exportCompanyConfig writes an empty string when there is no logo. That leaves config.logo
    // unset here, which keeps the current logo instead of removing it.
    if (logo.isString() && !logo.toString().isEmpty())
        config.logo = fromBase64(logo);
    return config;
}

// Matches anywhere in the key and in any letter case: "mailPassword", "apiKey" and "api_key"
// match, while "relay_key" does not.
bool looksSecret(const QString &key)
{
    static const QRegularExpression pattern = platform::ecmaRegex(u"(password|secret|token|api_?key)", platform::EcmaFlag::IgnoreCase);
    return pattern.match(key).hasMatch();
}

// The signature covers the base64url text of the payload, not the bytes it decodes to, so the
// payload must be passed exactly as it stands in the segment.
bool verifySignature(const QString &payload, const QString &signature, const QByteArray &publicKey)
{
    const std::optional<QByteArray> signatureBytes = fromBase64Url(signature);
    return signatureBytes && platform::verifyEd25519(publicKey, payload.toUtf8(), *signatureBytes);
}

CompanyConfig openCompanyConfig(const QString &text, const std::optional<CompanyKeys> &keys,
                                const CompanyConfigTrust &trust)
{
    static const QRegularExpression whiteSpace = platform::ecmaRegex(u"\\s");
    // White space is removed first, so a text wrapped over several lines still opens. What remains
    // must read TLC1.payload.signature.
    const QStringList segments = QString(text).remove(whiteSpace).split(u'.');
    // The segment count is tested first, which makes the indexing valid, and the signature is
    // verified before the payload is decoded or decrypted.
    if (segments.size() != 3 || segments[0] != u"TLC1"_s || !verifySignature(segments[1], segments[2], trust.publicKey))
        throw altered();
    if (!keys || keys->key.isEmpty())
        throw CompanyConfigError(u"Αυτή η εγκατάσταση δεν δέχεται αρχείο ρυθμίσεων: λείπει το κλειδί της εταιρείας."_s);
    const std::optional<QByteArray> sealed = fromBase64Url(segments[1]);
    const std::optional<QByteArray> key = fromBase64Url(keys->key);
    // A key that is not base64url or not 32 bytes long ends the same way as one that does not fit
    // the content.
    const std::optional<QByteArray> plaintext = sealed && key ? openSealed(*key, *sealed) : std::nullopt;
    if (!plaintext)
        throw otherCompany();
    const QJsonDocument document = QJsonDocument::fromJson(*plaintext);
    if (!document.isObject())
        throw otherCompany();
    // The id inside the content must equal the one that came with the key, so a key that opens the
    // content is not enough by itself.
    if (textOf(document.object().value(u"c"_s)) != keys->companyId)
        throw otherCompany();
    return companyConfigFromJson(document.object());
}

// An absent secret, text that is not a JSON object and an empty object all give nothing. An object
// without "k" still gives keys, with an empty key that openCompanyConfig refuses.
QCoro::Task<std::optional<CompanyKeys>> companyKeys(const Storage &storage)
{
    const std::optional<QString> text = co_await storage.secret(keysSecret);
    const QJsonObject keys = QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object();
    if (keys.isEmpty())
        co_return std::nullopt;
    co_return CompanyKeys{textOf(keys.value(u"c"_s)), textOf(keys.value(u"k"_s))};
}

// Prepares the logo and parses the workbooks before the first change, so a bad one throws with the
// state untouched. Then it merges settings, stores secrets and logo, imports the workbooks and
// saves. The result is a summary with a line for each imported workbook, or an empty string when
// the state went away.
QCoro::Task<QString> applyCompanyConfig(AppState &state, CompanyConfig config, bool reconnect)
{
    const platform::LifetimeGuard alive(&state);
    std::optional<QByteArray> logo;
    if (config.logo) {
        logo = co_await alive(images::prepareLogo(*config.logo));
        if (!logo)
            co_return QString();
    }
    // Goes by configFiles, so files in the configuration under other names are ignored.
    for (const ErpFile kind : configFiles) {
        if (config.files.contains(erpName(kind)))
            checkWorkbook(kind, config.files.value(erpName(kind)).bytes);
    }

    // Merges key by key at the top level: a value from the configuration replaces the present one
    // whole, and settings it does not mention stay. The values are also noted in companySettings,
    // where keys from an earlier configuration remain.
    QJsonObject merged = state.settings.toJson();
    for (auto it = config.settings.constBegin(); it != config.settings.constEnd(); ++it) {
        state.companySettings.insert(it.key(), it.value());
        merged.insert(it.key(), it.value());
    }
    state.settings = Settings::fromJson(merged);
    for (auto it = config.secrets.constBegin(); it != config.secrets.constEnd(); ++it) {
        const std::optional<QString> value = it.value();
        if (!co_await alive(state.storage.setSecretOrThrow(it.key(), value)))
            co_return QString();
    }
    if (logo) {
        if (!co_await alive(state.storage.writeLogo(logo)))
            co_return QString();
        state.logo = logo;
    }
    QStringList summary{u"Ρυθμίσεις της εταιρείας «"_s + config.companyId + u"»"_s};
    for (const ErpFile kind : configFiles) {
        if (!config.files.contains(erpName(kind)))
            continue;
        // A copy in the coroutine frame, so the name and bytes last through the await below.
        const CompanyFile file = config.files.value(erpName(kind));
        const std::optional<QString> imported = co_await alive(state.importFile(kind, file.name, file.bytes));
        if (!imported)
            co_return QString();
        summary.append(erpLabel(kind) + u": "_s + *imported);
    }
    // Written after the imports, so a workbook import that throws does not leave this document
    // naming the new company.
    const QJsonObject company{{u"c"_s, config.companyId}, {u"at"_s, now()}};
    if (!co_await alive(state.storage.writeJson(companyDocument, company)))
        co_return QString();
    // Needs no guard: the state is not used after this await, just the local summary.
    co_await state.saveSettings(reconnect);
    co_return summary.join(u'\n');
}

QCoro::Task<QString> importCompanyConfig(AppState &state, QString text, CompanyConfigTrust trust)
{
    const platform::LifetimeGuard alive(&state);
    // Two levels of absence: the outer optional is empty when the state is gone, the inner one
    // when no keys are stored.
    const std::optional<std::optional<CompanyKeys>> keys = co_await alive(companyKeys(state.storage));
    if (!keys)
        co_return QString();
    if (!*keys)
        throw CompanyConfigError(u"Ορίστε πρώτα τον λογαριασμό της εταιρείας: λείπει το κλειδί της εταιρείας."_s);
    CompanyConfig config = openCompanyConfig(text, *keys, trust);
    co_return co_await applyCompanyConfig(state, std::move(config), false);
}

// Imports the bundled configuration once by its fingerprint, then the .tlconf files in the data
// folder. Failures are logged and do not reach the caller, and a failed bundled import does not
// stop the folder scan.
QCoro::Task<> importPendingConfig(AppState &state, CompanyConfigTrust trust)
{
    const platform::LifetimeGuard alive(&state);
    const std::optional<QJsonObject> bundled = co_await alive(state.storage.readJson(bundledDocument));
    if (!bundled)
        co_return;
    QStringList done;
    for (const QJsonValue &fingerprint : bundled->value(u"done"_s).toArray())
        done.append(textOf(fingerprint));

    QString asset;
    if (!trust.asset.isEmpty()) {
        QFile file(trust.asset);
        if (file.open(QIODevice::ReadOnly))
            asset = QString::fromUtf8(file.readAll()).trimmed();
    }
    // A newly signed configuration ends differently and so counts as new, even when the asset
    // keeps its path.
    const QString fingerprint = asset.size() <= fingerprintLength ? asset : asset.right(fingerprintLength);
    if (!asset.isEmpty() && !done.contains(fingerprint)) {
        try {
            if (!co_await alive(importCompanyConfig(state, asset, trust)))
                co_return;
            // Noted after the import succeeded, so a configuration that failed, for example
            // because the company's keys were not stored yet, is tried again on the next call.
            done.append(fingerprint);
            const QJsonObject record{{u"done"_s, QJsonArray::fromStringList(done)}};
            if (!co_await alive(state.storage.writeJson(bundledDocument, record)))
                co_return;
        } catch (const std::exception &failure) {
            qCWarning(lcCompany) << "the bundled company configuration was not imported:" << failure.what();
            // The exception may have arrived after the state was destroyed, and the code below
            // uses state.storage.
            if (!alive)
                co_return;
        }
    }

    const std::optional<QString> folder = state.storage.dataDir();
    if (!folder)
        co_return;
    const QList<platform::io_files::FileEntry> entries = platform::io_files::list(*folder);
    for (const platform::io_files::FileEntry &entry : entries) {
        if (!entry.name.toLower().endsWith(u".tlconf"_s))
            continue;
        const QString path = *folder + u'/' + entry.name;
        // The try block is inside the loop, so a file that fails does not keep the others from
        // being imported.
        try {
            // A file that has vanished since the listing reads as empty text, which the import
            // refuses.
            const QString text = QString::fromUtf8(platform::io_files::read(path).value_or(QByteArray()));
            if (!co_await alive(importCompanyConfig(state, text, trust)))
                co_return;
            // Reached after a successful import; a file that failed is left as it is for the next
            // call.
            platform::io_files::write(path, std::nullopt);
        } catch (const std::exception &failure) {
            qCWarning(lcCompany) << "the company configuration" << entry.name << "was not imported:" << failure.what();
            if (!alive)
                co_return;
        }
    }
}

// Takes over the account's configuration when its revision differs from the recorded one. The
// order is keys, bridge key, configuration, then the revision, and any exception is logged here
// instead of reaching the caller.
QCoro::Task<> syncCompanyConfig(AppState &state, AccountSession session)
{
    const platform::LifetimeGuard alive(&state);
    // A copy, so the requests do not depend on a member of the state while they are awaited.
    const CorvanaAccountClient client = state.accountClient;
    try {
        const std::optional<std::optional<qint64>> revision = co_await alive(client.currentConfigRevision(session));
        if (!revision || !*revision)
            co_return;
        const std::optional<QJsonObject> taken = co_await alive(state.storage.readJson(accountConfigDocument));
        // Equal revisions end the sync: 7 recorded and 7 current fetches nothing, 7 and 8 goes on.
        // A missing record has no revision, which differs from any number, so the first sync
        // fetches.
        if (!taken || platform::jsonInteger(taken->value(u"revision"_s)) == *revision)
            co_return;
        const std::optional<std::optional<QJsonObject>> fetched = co_await alive(client.currentConfig(session));
        if (!fetched || !*fetched)
            co_return;
        const QJsonObject &record = **fetched;
        // The keys for the company's files come with the account.
        const QJsonObject keys = record.value(u"company_keys"_s).toObject();
        // An account without a key leaves previously stored keys in place.
        if (!textOf(keys.value(u"k"_s)).isEmpty()) {
            const QString keysText = QString::fromUtf8(QJsonDocument(QJsonObject{
                {u"c"_s, textOf(keys.value(u"c"_s))}, {u"k"_s, textOf(keys.value(u"k"_s))}}).toJson(QJsonDocument::Compact));
            const std::optional<QString> value = keysText;
            if (!co_await alive(state.storage.setSecretOrThrow(keysSecret, value)))
                co_return;
        }
        // So does the access key of the company's Pylon bridge.
        const QString bridgeKey = textOf(record.value(u"pylon_bridge_key"_s));
        if (!bridgeKey.isEmpty()) {
            const std::optional<QString> value = bridgeKey;
            if (!co_await alive(state.storage.setSecretOrThrow(pylonBridgeKeySecret(), value)))
                co_return;
        }
        CompanyConfig config = companyConfigFromJson(record.value(u"payload"_s).toObject());
        // Secrets in the payload are not taken over on this route; the two stored above come from
        // the record's own fields.
        config.secrets.clear();
        // Taken before config is moved from in the next statement.
        const QString companyId = config.companyId;
        if (!co_await alive(applyCompanyConfig(state, std::move(config), true)))
            co_return;
        // Recorded last, so a failure above leaves the old revision and the next sync repeats the
        // whole takeover. The number is the fetched record's own, which may be newer than the one
        // asked for at the start.
        const QJsonObject taken2{{u"revision"_s, platform::jsonInteger(record.value(u"revision"_s)).value_or(0)},
                                 {u"customer"_s, companyId},
                                 {u"at"_s, now()}};
        co_await state.storage.writeJson(accountConfigDocument, taken2);
    } catch (const std::exception &failure) {
        qCWarning(lcCompany) << "the account's company configuration was not taken over:" << failure.what();
    }
}

// Produces readable JSON with the field names companyConfigFromJson reads, not the signed TLC1
// form that openCompanyConfig accepts. Stored secrets are not included.
QCoro::Task<QString> exportCompanyConfig(AppState &state, QString customerName)
{
    const QString name = customerName.trimmed();
    if (name.isEmpty())
        throw CompanyConfigError(u"Γράψτε το όνομα του πελάτη."_s);
    const QJsonObject all = state.settings.toJson();
    QJsonObject settings;
    // A setting must be on the list and also not look like a secret, so a new settings key stays
    // out of exports until it is added to the list.
    for (const QLatin1StringView key : exportableSettings) {
        if (all.contains(key) && !looksSecret(key))
            settings.insert(key, all.value(key));
    }
    const platform::LifetimeGuard alive(&state);
    QJsonObject files;
    for (const ErpFile kind : configFiles) {
        const std::optional<std::optional<QByteArray>> bytes = co_await alive(state.storage.readFile(kind));
        if (!bytes)
            co_return QString();
        // A workbook that was not imported is left out of the export, so applying the result does
        // not touch that kind.
        if (!*bytes)
            continue;
        const QString fileName = state.settings.fileNames.value(erpName(kind), erpName(kind) + u".xlsx"_s);
        files.insert(erpName(kind), QJsonObject{{u"name"_s, fileName},
                                                {u"data"_s, QString::fromLatin1((*bytes)->toBase64())}});
    }
    const std::optional<std::optional<QByteArray>> storedLogo = co_await alive(state.storage.readLogo());
    if (!storedLogo)
        co_return QString();
    const std::optional<QByteArray> &logo = *storedLogo;
    const QJsonObject config{{u"schema"_s, u"corvana-tallibo-config-1"_s},
                             {u"c"_s, name},
                             {u"settings"_s, settings},
                             {u"files"_s, files},
                             {u"logo"_s, logo ? QString::fromLatin1(logo->toBase64()) : QString()}};
    co_return oneSpaceIndent(QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Indented)));
}

QCoro::Task<QString> companyConfigFrom(AppState &state)
{
    const QJsonObject company = co_await state.storage.readJson(companyDocument);
    co_return textOf(company.value(u"c"_s));
}

// Fills in just the hooks that are not set, so a caller can supply its own. The trust is captured
// by value because the hook runs after this function has returned.
AppState::Hooks withCompanyConfig(AppState::Hooks hooks, CompanyConfigTrust trust)
{
    if (!hooks.syncCompanyConfig)
        hooks.syncCompanyConfig = [](AppState &state, AccountSession session) {
            return syncCompanyConfig(state, std::move(session));
        };
    if (!hooks.importPendingConfig)
        hooks.importPendingConfig = [trust](AppState &state) { return importPendingConfig(state, trust); };
    return hooks;
}

// Replaces characters that Windows forbids in file names: "A/B: C" becomes "A_B_
// C-ρυθμίσεις.json".
QString customerConfigFileName(const QString &customerName)
{
    QString name = customerName.trimmed();
    for (const QChar forbidden : u"\\/:*?\"<>|")
        name.replace(forbidden, u'_');
    return name + u"-ρυθμίσεις.json"_s;
}

QCoro::Task<QString> exportCompanyConfigTo(AppState &state, QString customerName, QString folder)
{
    // Runs before anything is written, so an empty customer name throws without leaving a file
    // behind.
    const QString text = co_await exportCompanyConfig(state, customerName);
    const QString name = customerConfigFileName(customerName);
    // The lambda owns copies of the folder, name and bytes, so the worker thread shares no data
    // with the coroutine.
    auto writing = platform::offThread([folder, name, bytes = text.toUtf8()] {
        return platform::io_files::writeNewFile(folder, name, bytes, platform::io_files::NewFileAccess::folderDefault);
    });
    co_return (co_await writing).take();
}

QCoro::Task<> setLogoFrom(AppState &state, std::optional<QString> path)
{
    std::optional<QByteArray> bytes;
    if (path) {
        auto reading = platform::offThread([file = *path] { return platform::io_files::read(file); });
        bytes = (co_await reading).take();
        // A missing file must throw here: passing the empty value on would look the same to
        // setLogo as a call without a path.
        if (!bytes)
            throw platform::AppError(order_intake::trf(u"Το αρχείο δεν βρέθηκε: {0}"_s, {*path}));
    }
    co_await state.setLogo(bytes);
}

} // namespace order_intake

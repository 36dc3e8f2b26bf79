#include "order_intake/app/company_config.h"
#include "order_intake/app/state.h"
#include "tests/order_intake/app/account_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/png_of.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"
#include "tests/support/xlsx_builder.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::failureOf;
using test_support::HttpStandIn;
using test_support::syncAwait;

namespace {

const QString altered = u"Το αρχείο ρυθμίσεων δεν είναι έγκυρο ή έχει αλλοιωθεί."_s;
const QString otherCompany = u"Το αρχείο ρυθμίσεων είναι για άλλη εταιρεία."_s;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count);
    return bytes;
}

QString b64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// An Ed25519 key pair made for the test.
class SigningKey
{
public:
    SigningKey()
    {
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &m_key);
        EVP_PKEY_CTX_free(context);
    }
    ~SigningKey() { EVP_PKEY_free(m_key); }
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    QByteArray publicKey() const
    {
        QByteArray raw(32, Qt::Uninitialized);
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char *>(raw.data()), &length);
        return raw;
    }

    QByteArray sign(const QByteArray &message) const
    {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        QByteArray signature(64, Qt::Uninitialized);
        size_t length = 64;
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    EVP_PKEY *m_key = nullptr;
};

// nonce | AES-256-GCM ciphertext | tag of the plaintext.
QByteArray seal(const QByteArray &key, const QByteArray &plaintext)
{
    const QByteArray nonce = randomBytes(12);
    QByteArray ciphertext(plaintext.size(), Qt::Uninitialized);
    QByteArray tag(16, Qt::Uninitialized);
    int length = 0;
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(context, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(nonce.constData()));
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(ciphertext.data()), &length,
                      reinterpret_cast<const unsigned char *>(plaintext.constData()), int(plaintext.size()));
    EVP_EncryptFinal_ex(context, nullptr, &length);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(context);
    return nonce + ciphertext + tag;
}

// A ".tlconf" text of the sealed bytes, signed with the key.
QString fileOf(const SigningKey &signer, const QByteArray &sealed)
{
    const QString payload = b64url(sealed);
    return u"TLC1."_s + payload + u'.' + b64url(signer.sign(payload.toLatin1()));
}

QByteArray workbook(const QStringList &header, const QList<QVariantList> &rows)
{
    QList<QVariantList> all{QVariantList(header.cbegin(), header.cend())};
    all += rows;
    return test_support::XlsxBuilder().addSheet(u"Φύλλο1"_s, all).build();
}

QByteArray itemsBook()
{
    return workbook({u"Κωδικός"_s, u"Περιγραφή"_s}, {{u"A1"_s, u"ΝΕΡΟ 500ML"_s}, {u"A2"_s, u"ΧΥΜΟΣ"_s}});
}

QByteArray pngLogo()
{
    return test_support::pngOf({40, 20}, Qt::darkGreen);
}

QJsonObject fileEntry(const QString &name, const QByteArray &bytes)
{
    QJsonObject entry{{u"data"_s, QString::fromLatin1(bytes.toBase64())}};
    if (!name.isEmpty())
        entry.insert(u"name"_s, name);
    return entry;
}

// A configuration of company A with settings, secrets, workbooks and logo.
QJsonObject configJson(const QString &company = u"A"_s)
{
    return {{u"schema"_s, u"corvana-tallibo-config-1"_s},
            {u"c"_s, company},
            {u"settings"_s, QJsonObject{{u"officeEmail"_s, u"office@a.gr"_s},
                                        {u"days"_s, 9},
                                        {u"salesName"_s, u"Νίκος"_s},
                                        {u"fileNames"_s, QJsonObject{{u"items"_s, u"x.xlsx"_s}}},
                                        {u"fileCounts"_s, QJsonObject{{u"items"_s, 3}}}}},
            {u"secrets"_s, QJsonObject{{u"imap_password"_s, u"imap-secret"_s},
                                       {u"relay_key"_s, u""_s},
                                       {u"company_settings"_s, u"{}"_s},
                                       {u"ms_refresh"_s, u"token"_s}}},
            {u"files"_s, QJsonObject{{u"items"_s, fileEntry(u"Είδη 2026.xlsx"_s, itemsBook())},
                                     {u"boxes"_s, fileEntry(QString(), QByteArray("not read"))}}},
            {u"logo"_s, QString::fromLatin1(pngLogo().toBase64())}};
}

QByteArray plaintextOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class CompanyConfigTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<AccountFixture> m_account;
    std::unique_ptr<SigningKey> m_signer;
    QByteArray m_companyKey;

    CompanyConfigTrust trust() const { return {m_signer->publicKey(), m_root->filePath(u"asset.tlconf"_s)}; }
    CompanyKeys keysOf(const QString &company) const { return {company, b64url(m_companyKey)}; }
    QString goodFile(const QJsonObject &config = configJson()) const
    {
        return fileOf(*m_signer, seal(m_companyKey, plaintextOf(config)));
    }
    AppState &state() { return *m_account->state; }

    void storeKeys(const QString &company)
    {
        const QString keys = QString::fromUtf8(
            QJsonDocument(QJsonObject{{u"c"_s, company}, {u"k"_s, b64url(m_companyKey)}}).toJson(QJsonDocument::Compact));
        m_account->secrets->secrets.insert(u"company_keys"_s, keys);
    }

    // Nothing of a configuration reached the state or its storage.
    void verifyNothingApplied()
    {
        QCOMPARE(state().settings, Settings());
        QVERIFY(state().companySettings.isEmpty());
        QVERIFY(!m_account->secrets->secrets.contains(u"imap_password"_s));
        QVERIFY(!syncAwait(state().storage.readFile(ErpFile::items)));
        QVERIFY(!syncAwait(state().storage.readLogo()));
        QCOMPARE(syncAwait(companyConfigFrom(state())), QString());
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_server = std::make_unique<HttpStandIn>();
        m_account = std::make_unique<AccountFixture>(m_root->path(), *m_server);
        m_signer = std::make_unique<SigningKey>();
        m_companyKey = randomBytes(32);
    }

    void cleanup()
    {
        m_account.reset();
        m_server.reset();
    }

    void opensAGoodFileInAnyLayout()
    {
        const QString file = goodFile();
        const CompanyConfig expected = companyConfigFromJson(configJson());
        QCOMPARE(openCompanyConfig(file, keysOf(u"A"_s), trust()), expected);

        const QStringList segments = file.split(u'.');
        const QString spread = u"  "_s + segments[0] + u".\r\n"_s + segments[1].left(30) + u" \t "_s
            + segments[1].mid(30) + u"\n.\n"_s + segments[2] + u"\n"_s;
        QCOMPARE(openCompanyConfig(spread, keysOf(u"A"_s), trust()), expected);
    }

    void readsTheJsonFormLeniently()
    {
        const CompanyConfig config = companyConfigFromJson(configJson());
        QCOMPARE(config.companyId, u"A"_s);
        QCOMPARE(config.settings, (QJsonObject{{u"officeEmail"_s, u"office@a.gr"_s}, {u"days"_s, 9}}));
        QCOMPARE(config.secrets, (QMap<QString, QString>{{u"imap_password"_s, u"imap-secret"_s}}));
        QCOMPARE(config.files.value(u"items"_s), (CompanyFile{u"Είδη 2026.xlsx"_s, itemsBook()}));
        QCOMPARE(config.files.value(u"boxes"_s), (CompanyFile{u"boxes.xlsx"_s, QByteArray("not read")}));
        QCOMPARE(config.logo, std::optional<QByteArray>(pngLogo()));

        const CompanyConfig empty = companyConfigFromJson(
            QJsonObject{{u"settings"_s, 4}, {u"files"_s, QJsonObject{{u"items"_s, 1}}}, {u"logo"_s, u""_s}});
        QCOMPARE(empty, CompanyConfig());
    }

    void alteredFilesAreRefused_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<int>("position"); // of the character changed; negative from the end
        QTest::newRow("magic") << 0 << 3;
        QTest::newRow("payload start") << 1 << 0;
        QTest::newRow("payload middle") << 1 << 40;
        QTest::newRow("payload end") << 1 << -1;
        QTest::newRow("signature start") << 2 << 0;
        QTest::newRow("signature end") << 2 << -2;
    }

    void alteredFilesAreRefused()
    {
        QFETCH(int, segment);
        QFETCH(int, position);
        QStringList segments = goodFile().split(u'.');
        QString &changed = segments[segment];
        const qsizetype at = position < 0 ? changed.size() + position : position;
        changed[at] = changed[at] == u'A' ? u'B' : u'A';
        QCOMPARE(failureOf([&]() -> QCoro::Task<> {
                     openCompanyConfig(segments.join(u'.'), keysOf(u"A"_s), trust());
                     co_return;
                 }()),
                 altered);
    }

    void filesNotSignedByTheMakerAreRefused_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("other signer") << u"other signer"_s;
        QTest::newRow("unknown magic") << u"unknown magic"_s;
        QTest::newRow("two segments") << u"two segments"_s;
        QTest::newRow("no signature") << u"no signature"_s;
        QTest::newRow("signature not base64url") << u"signature not base64url"_s;
    }

    void filesNotSignedByTheMakerAreRefused()
    {
        QFETCH(QString, variant);
        const QByteArray sealed = seal(m_companyKey, plaintextOf(configJson()));
        const SigningKey stranger;
        QString text;
        if (variant == u"other signer"_s)
            text = fileOf(stranger, sealed);
        else if (variant == u"unknown magic"_s)
            text = u"TLC2"_s + fileOf(*m_signer, sealed).mid(4);
        else if (variant == u"two segments"_s)
            text = u"TLC1."_s + b64url(sealed);
        else if (variant == u"no signature"_s)
            text = u"TLC1."_s + b64url(sealed) + u"."_s;
        else
            text = fileOf(*m_signer, sealed).replace(u'_', u'/').replace(u'-', u'+') + u"+/"_s;
        try {
            openCompanyConfig(text, keysOf(u"A"_s), trust());
            QFAIL("the file was opened");
        } catch (const CompanyConfigError &error) {
            QCOMPARE(error.message(), altered);
        }
    }

    void filesOfAnotherCompanyAreRefused_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("keys of company B") << u"company B"_s;
        QTest::newRow("another company key") << u"other key"_s;
        QTest::newRow("payload cut") << u"cut"_s;
        QTest::newRow("plaintext not an object") << u"array"_s;
    }

    void filesOfAnotherCompanyAreRefused()
    {
        QFETCH(QString, variant);
        CompanyKeys keys = keysOf(u"A"_s);
        QString text;
        if (variant == u"company B"_s) {
            text = goodFile();
            keys = keysOf(u"B"_s);
        } else if (variant == u"other key"_s) {
            text = goodFile();
            keys.key = b64url(randomBytes(32));
        } else if (variant == u"cut"_s) {
            text = fileOf(*m_signer, seal(m_companyKey, plaintextOf(configJson())).left(27));
        } else {
            text = fileOf(*m_signer, seal(m_companyKey, "[1,2]"));
        }
        try {
            openCompanyConfig(text, keys, trust());
            QFAIL("the file was opened");
        } catch (const CompanyConfigError &error) {
            QCOMPARE(error.message(), otherCompany);
        }
    }

    void withoutACompanyKeyNoFileIsAccepted()
    {
        QVERIFY_THROWS_EXCEPTION(CompanyConfigError, openCompanyConfig(goodFile(), std::nullopt, trust()));
        QVERIFY_THROWS_EXCEPTION(CompanyConfigError,
                                 openCompanyConfig(goodFile(), CompanyKeys{u"A"_s, QString()}, trust()));
        QVERIFY_THROWS_EXCEPTION(CompanyConfigError, syncAwait(importCompanyConfig(state(), goodFile(), trust())));
        verifyNothingApplied();
    }

    void secretLookingKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("secret");
        QTest::newRow("password") << u"imapPassword"_s << true;
        QTest::newRow("token") << u"msRefreshTOKEN"_s << true;
        QTest::newRow("api key") << u"openaiApiKey"_s << true;
        QTest::newRow("api_key") << u"gemini_api_key"_s << true;
        QTest::newRow("secret") << u"clientSecret"_s << true;
        QTest::newRow("plain") << u"officeEmail"_s << false;
        QTest::newRow("key alone") << u"relayKey"_s << false;
    }

    void secretLookingKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, secret);
        QCOMPARE(looksSecret(key), secret);
    }

    void importAppliesTheWholeConfiguration()
    {
        storeKeys(u"A"_s);
        const QString summary = syncAwait(importCompanyConfig(state(), goodFile(), trust()));
        QCOMPARE(summary, u"Ρυθμίσεις της εταιρείας «A»\nΕίδη: 2 είδη, 0 με τεμάχια ανά κιβώτιο"_s);
        QCOMPARE(state().settings.officeEmail, u"office@a.gr"_s);
        QCOMPARE(state().settings.days, 9);
        QCOMPARE(state().settings.fileNames.value(u"items"_s), u"Είδη 2026.xlsx"_s);
        QCOMPARE(state().companySettings.value(u"officeEmail"_s).toString(), u"office@a.gr"_s);
        QVERIFY(!state().companySettings.contains(u"salesName"_s));
        QCOMPARE(m_account->secrets->secrets.value(u"imap_password"_s), u"imap-secret"_s);
        QVERIFY(!m_account->secrets->secrets.contains(u"ms_refresh"_s));
        QCOMPARE(syncAwait(state().storage.readFile(ErpFile::items)), std::optional<QByteArray>(itemsBook()));
        QVERIFY(!syncAwait(state().storage.readFile(ErpFile::boxes)));
        QVERIFY(state().catalog);
        QVERIFY(state().logo);
        QCOMPARE(syncAwait(companyConfigFrom(state())), u"A"_s);
        // The company-managed key is kept apart from the settings document.
        QVERIFY(!syncAwait(state().storage.readJson(u"settings"_s)).contains(u"officeEmail"_s));
    }

    void aRefusedConfigurationChangesNothing_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("altered file") << u"altered"_s;
        QTest::newRow("unreadable workbook") << u"workbook"_s;
        QTest::newRow("logo no picture") << u"logo"_s;
    }

    void aRefusedConfigurationChangesNothing()
    {
        QFETCH(QString, variant);
        storeKeys(u"A"_s);
        QJsonObject config = configJson();
        QString text;
        if (variant == u"altered"_s) {
            text = goodFile();
            text[text.indexOf(u'.') + 5] = text[text.indexOf(u'.') + 5] == u'x' ? u'y' : u'x';
        } else if (variant == u"workbook"_s) {
            QJsonObject files = config.value(u"files"_s).toObject();
            files.insert(u"customers"_s, fileEntry(u"c.xlsx"_s, QByteArray("no workbook")));
            config.insert(u"files"_s, files);
            text = goodFile(config);
        } else {
            config.insert(u"logo"_s, QString::fromLatin1(QByteArray("no picture").toBase64()));
            text = goodFile(config);
        }
        QVERIFY(failureOf(importCompanyConfig(state(), text, trust())) != u"(no failure)"_s);
        verifyNothingApplied();
    }

    void pendingFilesAreImportedOnce()
    {
        storeKeys(u"A"_s);
        const QString dataDir = *state().storage.dataDir();
        QDir().mkpath(dataDir);
        const auto writeFile = [](const QString &path, const QString &text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
        };
        writeFile(dataDir + u"/dropped.TLCONF"_s, goodFile());
        writeFile(dataDir + u"/broken.tlconf"_s, u"TLC1.garbage.garbage"_s);
        QJsonObject fromAsset = configJson();
        fromAsset.insert(u"settings"_s, QJsonObject{{u"companyName"_s, u"Από το πακέτο"_s}});
        fromAsset.remove(u"files"_s);
        writeFile(trust().asset, u"\n"_s + goodFile(fromAsset) + u"\n\n"_s);

        syncAwait(importPendingConfig(state(), trust()));
        QCOMPARE(state().settings.companyName, u"Από το πακέτο"_s);
        QCOMPARE(state().settings.officeEmail, u"office@a.gr"_s);
        QVERIFY(!QFile::exists(dataDir + u"/dropped.TLCONF"_s));
        QVERIFY(QFile::exists(dataDir + u"/broken.tlconf"_s));
        const QJsonArray done = syncAwait(state().storage.readJson(u"bundled"_s)).value(u"done"_s).toArray();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0].toString().size(), 40);

        // The same asset again is not imported; a changed one is.
        state().settings.companyName = u"Αλλαγμένο"_s;
        syncAwait(importPendingConfig(state(), trust()));
        QCOMPARE(state().settings.companyName, u"Αλλαγμένο"_s);
        fromAsset.insert(u"settings"_s, QJsonObject{{u"companyName"_s, u"Νέα έκδοση"_s}});
        writeFile(trust().asset, goodFile(fromAsset));
        syncAwait(importPendingConfig(state(), trust()));
        QCOMPARE(state().settings.companyName, u"Νέα έκδοση"_s);
        QCOMPARE(syncAwait(state().storage.readJson(u"bundled"_s)).value(u"done"_s).toArray().size(), 2);
    }

    void accountSyncFollowsTheRevision()
    {
        auto revision = std::make_shared<int>(5);
        m_server->on("POST", "/rest/v1/rpc/corvana_current_config_revision",
                     [revision](const HttpStandIn::Request &) {
                         return HttpStandIn::Reply::text(200, QByteArray::number(*revision));
                     });
        QJsonObject payload = configJson(u"B"_s);
        payload.remove(u"files"_s);
        payload.remove(u"logo"_s);
        const QJsonObject record{{u"revision"_s, 5},
                                 {u"payload"_s, payload},
                                 {u"company_keys"_s, QJsonObject{{u"c"_s, u"B"_s}, {u"k"_s, b64url(m_companyKey)}}},
                                 {u"pylon_bridge_key"_s, u"bridge-key-9"_s}};
        m_server->on("POST", "/rest/v1/rpc/corvana_current_config", HttpStandIn::Reply::json(QJsonDocument(record)));

        syncAwait(syncCompanyConfig(state(), testSession()));
        QCOMPARE(state().settings.officeEmail, u"office@a.gr"_s);
        QVERIFY(!m_account->secrets->secrets.contains(u"imap_password"_s)); // the service never sets secrets
        const QJsonObject taken = syncAwait(state().storage.readJson(u"corvana_config"_s));
        QCOMPARE(taken.value(u"revision"_s).toInt(), 5);
        QCOMPARE(taken.value(u"customer"_s).toString(), u"B"_s);
        QCOMPARE(syncAwait(companyKeys(state().storage))->companyId, u"B"_s);
        // The bridge's access key comes with the account and is kept only in the secure store.
        QCOMPARE(m_account->secrets->secrets.value(u"pylon_bridge_key"_s), u"bridge-key-9"_s);
        QCOMPARE(m_server->requestsTo("POST", "/rest/v1/rpc/corvana_current_config").size(), 1);

        // The same revision fetches nothing.
        syncAwait(syncCompanyConfig(state(), testSession()));
        QCOMPARE(m_server->requestsTo("POST", "/rest/v1/rpc/corvana_current_config").size(), 1);

        // A new revision that cannot be fetched is not recorded.
        *revision = 6;
        m_server->on("POST", "/rest/v1/rpc/corvana_current_config", HttpStandIn::Reply::text(500, ""));
        syncAwait(syncCompanyConfig(state(), testSession()));
        QCOMPARE(syncAwait(state().storage.readJson(u"corvana_config"_s)).value(u"revision"_s).toInt(), 5);
    }

    void theHooksRunTheSyncAtEveryAccountRefresh()
    {
        m_server->on("POST", "/rest/v1/rpc/corvana_current_config_revision", HttpStandIn::Reply::text(200, "null"));
        AccountFixture hooked(m_root->filePath(u"hooked"_s), *m_server, withCompanyConfig({}, trust()));
        syncAwait(hooked.state->refreshAccount());
        QCOMPARE(m_server->requestsTo("POST", "/rest/v1/rpc/corvana_current_config_revision").size(), 1);
    }

    void theExportHoldsNoSecret()
    {
        state().settings.salesName = u"Νίκος"_s;
        state().settings.officeEmail = u"office@a.gr"_s;
        state().settings.fileNames.insert(u"items"_s, u"Είδη.xlsx"_s);
        syncAwait(state().storage.writeFile(ErpFile::items, itemsBook()));
        const QString text = syncAwait(exportCompanyConfig(state(), u"  Πελάτης: Α/Β  "_s));
        QVERIFY(text.startsWith(u"{\n \""_s));
        const QJsonObject exported = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(exported.value(u"schema"_s).toString(), u"corvana-tallibo-config-1"_s);
        QCOMPARE(exported.value(u"c"_s).toString(), u"Πελάτης: Α/Β"_s);
        QVERIFY(!exported.contains(u"secrets"_s));
        QCOMPARE(exported.value(u"logo"_s).toString(), QString());
        const QJsonObject settings = exported.value(u"settings"_s).toObject();
        QCOMPARE(settings.value(u"officeEmail"_s).toString(), u"office@a.gr"_s);
        for (const QString &key : settings.keys()) {
            QVERIFY2(!looksSecret(key), qPrintable(key));
            QVERIFY2(key != u"salesName"_s && key != u"fileNames"_s && key != u"fileCounts"_s, qPrintable(key));
        }
        QCOMPARE(companyConfigFromJson(exported).files.value(u"items"_s), (CompanyFile{u"Είδη.xlsx"_s, itemsBook()}));
        QVERIFY(!exported.value(u"files"_s).toObject().contains(u"customers"_s));

        QCOMPARE(failureOf(exportCompanyConfig(state(), u"   "_s)), u"Γράψτε το όνομα του πελάτη."_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(CompanyConfigTest)
#include "test_company_config.moc"

/*
 * Checks how the settings, secrets, documents, logo and workbooks of an older desktop program are
 * taken over when the application starts. One table test feeds old configuration objects straight
 * to settingsFromOldConfig. The other tests wrap a DesktopImport in the desktopImport hook, run
 * AppState::init() and then look at what reached the settings, the secret store and the JSON
 * documents. Each test gets a fresh folder and secret store from init(), so a second start inside
 * one test sees what the first one left, while other tests do not.
 */
#include "order_intake/app/desktop_import.h"
#include "order_intake/app/state.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/png_of.h"
#include "tests/support/test_main.h"
#include "tests/support/xlsx_builder.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

// Text that does not parse yields an empty object and no error, so a typo in a literal shows up as
// missing keys further on.
QJsonObject jsonObject(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

QByteArray workbook(const QList<QVariantList> &rows)
{
    return test_support::XlsxBuilder().addSheet(u"Sheet1"_s, rows).build();
}

QByteArray pngPicture()
{
    return test_support::pngOf({40, 20}, Qt::darkBlue);
}

// The record is taken by value because a coroutine keeps its parameters in its own frame. With a
// reference it could outlive the caller's object before it is resumed.
QCoro::Task<std::optional<DesktopImport>> handOver(DesktopImport record)
{
    co_return record;
}

} // namespace

class DesktopImportTest : public QObject
{
    Q_OBJECT

private:
    // Runs a complete start with the record on offer and returns the state after init() has
    // finished, so a test can check results at once. The hook holds its own copy of the record,
    // and both storage folders lie below m_root, which therefore has to stay in place as long as
    // the returned state is used.
    std::unique_ptr<AppState> startedWith(const DesktopImport &record)
    {
        AppState::Services services;
        services.secrets = m_secrets;
        services.folders = StorageFolders{m_root->path() + u"/prefs"_s, m_root->path() + u"/support"_s};
        services.hooks.desktopImport = [record] { return handOver(record); };
        auto state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
        syncAwait(state->init());
        return state;
    }

    // Reads back what was stored, not what the state holds in memory. The tests take an empty
    // object as the sign that nothing was written under the key.
    QJsonObject document(AppState &state, const QString &key) { return syncAwait(state.storage.readJson(key)); }

    std::unique_ptr<QTemporaryDir> m_root;
    // Shared with the AppState, so a test can look into the store after a start and hand the same
    // secrets to a second one.
    std::shared_ptr<MemorySecretStore> m_secrets;

private Q_SLOTS:
    // Test mode moves the standard locations away from the user's real ones for the whole run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_secrets = std::make_shared<MemorySecretStore>();
    }

    // Most rows name a mail source because it decides mailKind by itself: an unknown one such as
    // "pop3" gives "outlook". The other keys of a row can then be read on their own.
    void oldSettingsAreTakenByType_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("expected"); // the settings keys that differ from the defaults

        QTest::newRow("Microsoft mailbox, defaults elsewhere") << QByteArray(R"({"mail_source": "m365"})")
                                                              << QByteArray(R"({"mailKind": "microsoft"})");
        QTest::newRow("mailbox kinds") << QByteArray(R"({"mail_source": "imap", "imap_port": 143})")
                                       << QByteArray(R"({"mailKind": "imap", "imapPort": 143})");
        QTest::newRow("unknown mail source is Outlook") << QByteArray(R"({"mail_source": "pop3"})")
                                                        << QByteArray(R"({"mailKind": "outlook"})");
        // The text "5" is not converted, so days keeps its default and is missing from the
        // expected changes.
        QTest::newRow("days as text is no whole number") << QByteArray(R"({"days": "5", "mail_source": "imap"})")
                                                         << QByteArray(R"({"mailKind": "imap"})");
        // Entries of a list are turned into text one by one: the number 5 among the domains
        // arrives as "5" and is not dropped.
        QTest::newRow("typed values") << QByteArray(R"({"days": 7, "mark_read": true, "email_pane": false,
                                                        "only_orders2": true, "shared_domains": ["a.gr", 5],
                                                        "m365_folder_name": "Orders", "mail_source": "imap"})")
                                      << QByteArray(R"({"days": 7, "markRead": true, "emailPane": false,
                                                        "onlyOrders": true, "sharedDomains": ["a.gr", "5"],
                                                        "msFolderName": "Orders", "mailKind": "imap"})");
        // Here conversion to text is wanted: 8080 becomes "8080" and null becomes an empty string.
        // The password must not appear among the settings at all.
        QTest::newRow("Pylon keys as text, never the password")
            << QByteArray(R"({"mail_source": "imap", "pylon_url": "erp.example", "pylon_port": 8080,
                              "pylon_company": null, "pylon_password": "x"})")
            << QByteArray(R"({"mailKind": "imap", "pylon": {"pylon_url": "erp.example", "pylon_port": "8080",
                              "pylon_company": ""}})");
        QTest::newRow("local AI in use") << QByteArray(R"({"mail_source": "imap", "ai_provider": "local",
                                                           "ocr_enabled": true, "ai_model_gemini": "g-2"})")
                                         << QByteArray(R"({"mailKind": "imap", "aiProvider": "local", "aiOcr": true,
                                                           "aiModels": {"gemini": "g-2"}})");
        // With neither ai_provider nor an old key, the cloud provider is still remembered, but the
        // OCR and assistant switches stay at their defaults although the old file has them on.
        QTest::newRow("AI never set up") << QByteArray(R"({"mail_source": "imap", "cloud_provider": "openai",
                                                           "ocr_enabled": true, "assistant_enabled": true})")
                                         << QByteArray(R"({"mailKind": "imap", "aiProvider": "openai"})");
        // The same assistant switch as in the row above now counts, because a stored key shows
        // that AI was in use.
        QTest::newRow("an old key means AI in use") << QByteArray(R"({"mail_source": "imap", "ocr_api_key": "AQ==",
                                                                      "assistant_enabled": true})")
                                                    << QByteArray(R"({"mailKind": "imap", "aiAssistant": true})");
        QTest::newRow("second mailbox without user stays off")
            << QByteArray(R"({"mail_source": "imap", "mail2": {"enabled": true, "imap_user": ""}})")
            << QByteArray(R"({"mailKind": "imap"})");
        // 143.0 is a whole number in JSON terms and is accepted as port 143.
        QTest::newRow("second mailbox") << QByteArray(R"({"mail_source": "imap", "mail2": {"enabled": true,
                                                          "imap_user": "b@x.gr", "imap_host": "mail.x.gr",
                                                          "imap_port": 143.0}})")
                                        << QByteArray(R"({"mailKind": "imap", "mail2": true, "mail2User": "b@x.gr",
                                                          "mail2Host": "mail.x.gr", "mail2Port": 143})");
    }

    void oldSettingsAreTakenByType()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, expected);
        // The expected changes are laid over the defaults and the complete objects compared, so a
        // key that changes without being listed fails the row as well.
        QJsonObject wanted = Settings().toJson();
        const QJsonObject changes = QJsonDocument::fromJson(expected).object();
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
            wanted.insert(it.key(), it.value());
        QCOMPARE(settingsFromOldConfig(QJsonDocument::fromJson(config).object()).toJson(), wanted);
    }

    void everythingIsTakenOverOnce()
    {
        DesktopImport record;
        record.config = jsonObject(R"({"mail_source": "imap", "imap_user": "a@x.gr", "days": 4,
                                       "exported": ["m1", "m2"], "read_ids": ["m3"], "read_ids_extra": 1})");
        // The empty relay_key stands for a secret that was never set. It must not create an entry
        // in the store.
        record.secrets = {{u"imap_password"_s, u"μυστικό"_s}, {u"ai_key_claude"_s, u"sk-1"_s}, {u"relay_key"_s, u""_s}};
        record.learned = jsonObject(R"({"ΣΙΡΟΠΙ ΦΡΑΟΥΛΑ": {"code": "S100", "count": 2}})");
        record.senders = QJsonArray{1, 2}; // not an object: not written
        record.logo = pngPicture();
        // The path has Windows separators, so the bare name has to be found by splitting at
        // backslashes on any platform. The time in milliseconds does not fit into 32 bits and must
        // come through unchanged.
        record.files.insert(ErpFile::items, {u"C:\\ERP\\είδη.xlsx"_s,
                                             workbook({{u"Κωδικός"_s, u"Περιγραφή"_s}, {u"S100"_s, u"Σιρόπι"_s}}),
                                             1'700'000'000'000});
        record.files.insert(ErpFile::customers, {u"pelates.xlsx"_s, QByteArray("not a workbook"), 0});

        const auto state = startedWith(record);

        QCOMPARE(state->settings.mailKind, u"imap"_s);
        QCOMPARE(state->settings.days, 4);
        QCOMPARE(m_secrets->secrets.value(u"imap_password"_s), u"μυστικό"_s);
        QCOMPARE(m_secrets->secrets.value(u"ai_key_claude"_s), u"sk-1"_s);
        QVERIFY(!m_secrets->secrets.contains(u"relay_key"_s));
        QCOMPARE(document(*state, u"learned"_s), record.learned.toObject());
        QVERIFY(document(*state, u"senders"_s).isEmpty());
        // The old "exported" and "read_ids" lists become documents of their own, each wrapped in
        // an object under "ids".
        QCOMPARE(document(*state, u"sent"_s), jsonObject(R"({"ids": ["m1", "m2"]})"));
        QCOMPARE(document(*state, u"read"_s), jsonObject(R"({"ids": ["m3"]})"));
        QVERIFY(state->logo && QImage::fromData(*state->logo).width() > 0);

        // The items workbook under its bare name with its old path and time; the broken one is skipped.
        QCOMPARE(state->settings.fileNames.value(u"items"_s), u"είδη.xlsx"_s);
        QCOMPARE(state->settings.filePaths.value(u"items"_s), u"C:\\ERP\\είδη.xlsx"_s);
        QCOMPARE(state->settings.fileCounts.value(u"items_time"_s), 1'700'000'000'000);
        QVERIFY(!state->settings.fileNames.contains(u"customers"_s));
        // The sheet has two rows, but the first holds the headings, which leaves one item.
        QVERIFY(state->catalog && state->catalog->items().size() == 1);

        const QJsonObject migrated = document(*state, u"migrated"_s);
        QCOMPARE(migrated.value(u"from"_s).toString(), u"Tallibo"_s);
        QVERIFY(QDateTime::fromString(migrated.value(u"at"_s).toString(), Qt::ISODate).isValid());

        // A later start finds the marker and the saved settings: nothing is read again.
        bool askedAgain = false;
        // The first Services object was moved into its AppState, so the second start needs a new
        // one. It gets the same secrets and folders, since the marker must be found there.
        AppState::Services services;
        services.secrets = m_secrets;
        services.folders = StorageFolders{m_root->path() + u"/prefs"_s, m_root->path() + u"/support"_s};
        services.hooks.desktopImport = [&askedAgain, record] {
            askedAgain = true;
            return handOver(record);
        };
        AppState again(AccountProvider(), QString(), std::move(services));
        syncAwait(again.init());
        QVERIFY(!askedAgain);
    }

    // The port of the enabled second mailbox is the text "993". Unlike days as text, which falls
    // back to the default, this rejects the whole record, including the parts that are valid by
    // themselves. Secrets, sent ids and marker must all be absent, so the conversion has to
    // succeed before the first write.
    void aDamagedRecordWritesNothing()
    {
        DesktopImport record;
        record.config = jsonObject(R"({"mail_source": "imap", "exported": ["m1"],
                                       "mail2": {"enabled": true, "imap_user": "b@x.gr", "imap_port": "993"}})");
        record.secrets = {{u"imap_password"_s, u"p"_s}};

        const auto state = startedWith(record);

        QVERIFY(m_secrets->secrets.isEmpty());
        QVERIFY(document(*state, u"sent"_s).isEmpty());
        QVERIFY(document(*state, u"migrated"_s).isEmpty());
        QCOMPARE(state->settings, Settings());
    }

    void aSecretThatCannotBeStoredEndsTheImport()
    {
        // Has to be set before the start, because the import runs inside init().
        m_secrets->failing = true;
        DesktopImport record;
        record.config = jsonObject(R"({"mail_source": "imap"})");
        record.secrets = {{u"imap_password"_s, u"p"_s}};

        const auto state = startedWith(record);

        // Tried again at the next start: no settings and no marker were written.
        QVERIFY(document(*state, u"settings"_s).isEmpty());
        QVERIFY(document(*state, u"migrated"_s).isEmpty());
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
TESSARO_TEST_GUILESS_MAIN(DesktopImportTest)
#include "test_desktop_import.moc"

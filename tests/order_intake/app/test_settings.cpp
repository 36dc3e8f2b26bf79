#include "order_intake/app/settings.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

QJsonValue parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson("[" + json + "]").array().at(0);
}

} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        const QJsonObject expected = QJsonDocument::fromJson(R"({
            "officeEmail": "", "salesName": "", "mailKind": "none", "imapProvider": "Gmail",
            "imapHost": "imap.gmail.com", "imapPort": 993, "imapUser": "", "imapFolder": "INBOX",
            "msAccount": "", "msFolderId": "inbox", "msFolderName": "Εισερχόμενα", "outlookFolder": "",
            "days": 3, "sharedDomains": [], "fileNames": {}, "fileCounts": {}, "msClientId": "",
            "aiProvider": "claude", "aiModels": {}, "aiOcr": false, "aiAssistant": false,
            "aiLocalOnly": false, "aiLocalFirst": false, "markRead": false, "autoSend": false,
            "relayUrl": "", "outDir": "", "excelFormat": "general", "excelColumns": [], "filePaths": {},
            "emailPane": true, "theme": "", "language": "el", "sidePinned": false, "localThink": false,
            "onlyOrders": false, "pylon": {}, "mail2": false, "companyName": "", "logoWatermark": true,
            "mail2Provider": "Gmail", "mail2Host": "imap.gmail.com", "mail2Port": 993, "mail2User": "",
            "mail2Folder": "INBOX"})").object();
        QCOMPARE(expected.size(), 45);
        QCOMPARE(Settings().toJson(), expected);
        QCOMPARE(Settings::fromJson({}), Settings());
        QCOMPARE(Settings::fromJson({{u"unknown"_s, 1}, {u"imapport"_s, 143}}), Settings());
    }

    void lenientReading_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("read");

        QTest::newRow("text") << u"officeEmail"_s << QByteArray(R"("office@firm.gr")") << QByteArray(R"("office@firm.gr")");
        QTest::newRow("text as number") << u"officeEmail"_s << QByteArray("5") << QByteArray(R"("")");
        QTest::newRow("text as null") << u"mailKind"_s << QByteArray("null") << QByteArray(R"("none")");
        QTest::newRow("text as list") << u"imapHost"_s << QByteArray(R"(["x"])") << QByteArray(R"("imap.gmail.com")");
        QTest::newRow("unknown text value kept") << u"mailKind"_s << QByteArray(R"("pop3")") << QByteArray(R"("pop3")");

        QTest::newRow("integer") << u"imapPort"_s << QByteArray("143") << QByteArray("143");
        QTest::newRow("integer as text") << u"days"_s << QByteArray(R"("7")") << QByteArray("3");
        QTest::newRow("integer as fraction") << u"imapPort"_s << QByteArray("993.5") << QByteArray("993");
        QTest::newRow("integer as boolean") << u"mail2Port"_s << QByteArray("true") << QByteArray("993");
        QTest::newRow("integer beyond int") << u"days"_s << QByteArray("3000000000") << QByteArray("3");
        QTest::newRow("integer beyond 64 bits") << u"days"_s << QByteArray("1e30") << QByteArray("3");
        QTest::newRow("negative integer") << u"days"_s << QByteArray("-1") << QByteArray("-1");

        QTest::newRow("boolean") << u"emailPane"_s << QByteArray("false") << QByteArray("false");
        QTest::newRow("boolean as text") << u"aiOcr"_s << QByteArray(R"("true")") << QByteArray("false");
        QTest::newRow("boolean as number") << u"logoWatermark"_s << QByteArray("0") << QByteArray("true");

        QTest::newRow("language en") << u"language"_s << QByteArray(R"("en")") << QByteArray(R"("en")");
        QTest::newRow("language EN") << u"language"_s << QByteArray(R"("EN")") << QByteArray(R"("el")");
        QTest::newRow("language other") << u"language"_s << QByteArray(R"("de")") << QByteArray(R"("el")");
        QTest::newRow("language spaced") << u"language"_s << QByteArray(R"(" en")") << QByteArray(R"("el")");
        QTest::newRow("language number") << u"language"_s << QByteArray("1") << QByteArray(R"("el")");

        QTest::newRow("list of mixed values") << u"sharedDomains"_s << QByteArray(R"(["group.gr", 5, 2.5, true, null, [1, 2]])")
                                              << QByteArray(R"(["group.gr", "5", "2.5", "true", "null", "[1,2]"])");
        QTest::newRow("list as text") << u"excelColumns"_s << QByteArray(R"("code,qty")") << QByteArray("[]");
        QTest::newRow("list as map") << u"sharedDomains"_s << QByteArray(R"({"a": "b"})") << QByteArray("[]");

        QTest::newRow("map of texts") << u"pylon"_s << QByteArray(R"({"pylon_url": "erp.local:8080", "pylon_mode": "direct"})")
                                      << QByteArray(R"({"pylon_url": "erp.local:8080", "pylon_mode": "direct"})");
        QTest::newRow("map of mixed values") << u"fileNames"_s << QByteArray(R"({"items": 7, "boxes": false, "customers": null})")
                                             << QByteArray(R"({"items": "7", "boxes": "false", "customers": "null"})");
        QTest::newRow("map as list") << u"aiModels"_s << QByteArray(R"(["claude"])") << QByteArray("{}");

        QTest::newRow("counts") << u"fileCounts"_s << QByteArray(R"({"items": 1200, "items_time": 1740823200123})")
                                << QByteArray(R"({"items": 1200, "items_time": 1740823200123})");
        QTest::newRow("counts truncated") << u"fileCounts"_s << QByteArray(R"({"items": 12.9, "boxes": -2.7})")
                                          << QByteArray(R"({"items": 12, "boxes": -2})");
        QTest::newRow("counts not numbers dropped") << u"fileCounts"_s << QByteArray(R"({"items": "12", "boxes": null, "customers": 3, "x": 1e300})")
                                                    << QByteArray(R"({"customers": 3})");
        QTest::newRow("counts as number") << u"fileCounts"_s << QByteArray("5") << QByteArray("{}");
    }

    void lenientReading()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, read);
        const Settings settings = Settings::fromJson({{key, parsed(stored)}});
        QCOMPARE(settings.toJson().value(key), parsed(read));
        // Every other key keeps its default.
        QJsonObject others = settings.toJson();
        QJsonObject defaults = Settings().toJson();
        others.remove(key);
        defaults.remove(key);
        QCOMPARE(others, defaults);
    }

    void roundTrip()
    {
        Settings settings;
        settings.officeEmail = u"office@firm.gr"_s;
        settings.mailKind = u"imap"_s;
        settings.imapPort = 143;
        settings.days = 10;
        settings.msFolderName = u"Inbox"_s;
        settings.sharedDomains = {u"group.gr"_s, u"firm.gr"_s};
        settings.fileNames = {{u"items"_s, u"Είδη 2025.xlsx"_s}};
        settings.fileCounts = {{u"items"_s, 1200}, {u"items_time"_s, 1740823200123}};
        settings.aiModels = {{u"local"_s, u"qwen3:8b"_s}, {u"local_vision"_s, u"qwen2.5vl:7b"_s}};
        settings.aiOcr = true;
        settings.emailPane = false;
        settings.excelFormat = u"custom"_s;
        settings.excelColumns = {u"code"_s, u"qty"_s};
        settings.filePaths = {{u"boxes"_s, u"C:/ERP/boxes.xlsx"_s}};
        settings.theme = u"dark"_s;
        settings.language = u"en"_s;
        settings.pylon = {{u"pylon_url"_s, u"http://erp:8080"_s}};
        settings.mail2 = true;
        settings.logoWatermark = false;
        settings.mail2Port = 995;

        const QByteArray stored = QJsonDocument(settings.toJson()).toJson();
        QCOMPARE(Settings::fromJson(QJsonDocument::fromJson(stored).object()), settings);
    }

    void erpFiles()
    {
        QStringList names, files, labels, texts;
        for (const ErpFile file : order_intake::erpFiles) {
            names << erpName(file);
            files << erpFileName(file);
            labels << erpLabel(file);
            texts << erpText(file);
        }
        QCOMPARE(names, (QStringList{u"items"_s, u"boxes"_s, u"customers"_s}));
        QCOMPARE(files, (QStringList{u"items.xlsx"_s, u"boxes.xlsx"_s, u"customers.xlsx"_s}));
        QCOMPARE(labels, (QStringList{u"Είδη"_s, u"Τεμάχια ανά κιβώτιο"_s, u"Πελάτες"_s}));
        QCOMPARE(texts, (QStringList{u"ErpFile.items"_s, u"ErpFile.boxes"_s, u"ErpFile.customers"_s}));
    }
};

TESSARO_TEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"

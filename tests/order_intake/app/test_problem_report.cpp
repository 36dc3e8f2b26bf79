// The problem report: its summary, the settings it carries, and what the state
// hands to the desktop services.
#include "order_intake/app/problem_report.h"
#include "order_intake/app/state.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::failureOf;
using test_support::syncAwait;

namespace {

#ifdef Q_OS_WIN
const QString firstLine = u"Tallibo 1.4.11 (Windows)"_s;
#else
const QString firstLine = u"Tallibo 1.4.11 (Linux)"_s;
#endif

const QDateTime reportTime(QDate(2025, 3, 5), QTime(9, 7, 3, 45));

} // namespace

class ProblemReportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void summaryListsTheInstallation_data()
    {
        QTest::addColumn<qsizetype>("items");
        QTest::addColumn<QString>("error");     // empty: not set
        QTest::addColumn<QString>("readError"); // empty: not set
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("tail"); // the lines after the catalogue line
        QTest::newRow("no catalogue, nothing wrong")
            << qsizetype(0) << QString() << QString() << u"Δεν ανοίγει το μήνυμα.\nΔεύτερη γραμμή"_s
            << QStringList{u"Κατάλογος: 0 είδη"_s, QString(), u"Περιγραφή:"_s, u"Δεν ανοίγει το μήνυμα."_s,
                           u"Δεύτερη γραμμή"_s};
        QTest::newRow("error and warning") << qsizetype(1250) << u"Λείπει ο κατάλογος."_s
                                           << u"Το IMAP δεν απαντά."_s << u"x"_s
                                           << QStringList{u"Κατάλογος: 1250 είδη"_s, u"Σφάλμα: Λείπει ο κατάλογος."_s,
                                                          u"Προειδοποίηση: Το IMAP δεν απαντά."_s, QString(),
                                                          u"Περιγραφή:"_s, u"x"_s};
        QTest::newRow("warning only, no description")
            << qsizetype(3) << QString() << u"Αργή σύνδεση"_s << QString()
            << QStringList{u"Κατάλογος: 3 είδη"_s, u"Προειδοποίηση: Αργή σύνδεση"_s, QString(), u"Περιγραφή:"_s,
                           u"-"_s};
    }

    void summaryListsTheInstallation()
    {
        QFETCH(qsizetype, items);
        QFETCH(QString, error);
        QFETCH(QString, readError);
        QFETCH(QString, description);
        QFETCH(QStringList, tail);
        ProblemFacts facts;
        facts.time = reportTime;
        facts.deviceId = u"3f9a"_s;
        facts.mailLabel = u"office@shop.gr"_s;
        facts.catalogItems = items;
        if (!error.isEmpty())
            facts.error = error;
        if (!readError.isEmpty())
            facts.readError = readError;

        const QStringList expected = QStringList{firstLine, u"Ημερομηνία: 2025-03-05 09:07:03.045"_s,
                                                 u"Κωδικός υπολογιστή: 3f9a"_s, u"Email: office@shop.gr"_s}
                                     + tail;
        QCOMPARE(problemSummary(facts, description).split(u'\n'), expected);
    }

    void credentialKeysAreRecognised_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("secret");
        for (const QString &key : {u"imap_password"_s, u"imap2_password"_s, u"pylon_password"_s, u"relay_key"_s,
                                   u"ai_key_claude"_s, u"ms_refresh"_s, u"corvana_session"_s, u"device_code"_s,
                                   u"company_settings"_s, u"suite_token"_s, u"suite_anything"_s, u"apiKey"_s,
                                   u"accessToken"_s, u"clientSecret"_s, u"license"_s, u"KEY"_s})
            QTest::newRow(qPrintable(key)) << key << true;
        for (const QString &key : {u"officeEmail"_s, u"imapUser"_s, u"relayUrl"_s, u"msClientId"_s, u"aiModels"_s,
                                   u"pylon_apicode"_s, u"pylon_user"_s, u"pylon_url"_s, u"days"_s, u"keywords"_s})
            QTest::newRow(qPrintable(key)) << key << false;
    }

    void credentialKeysAreRecognised()
    {
        QFETCH(QString, key);
        QFETCH(bool, secret);
        QCOMPARE(namesSecret(key), secret);
    }

    void settingsLeaveCredentialsOutAtAnyDepth()
    {
        const QJsonObject settings{
            {u"days"_s, 3},
            {u"pylon"_s, QJsonObject{{u"pylon_user"_s, u"u"_s}, {u"pylon_password"_s, u"p4ss"_s}}},
            {u"list"_s, QJsonArray{QJsonObject{{u"token"_s, u"t0k"_s}, {u"name"_s, u"n"_s}}}},
            {u"relay_key"_s, u"r3l"_s},
        };
        QCOMPARE(reportSettingsJson(settings),
                 u"{\n \"days\": 3,\n \"list\": [\n  {\n   \"name\": \"n\"\n  }\n ],\n"
                 u" \"pylon\": {\n  \"pylon_user\": \"u\"\n }\n}"_s);
    }

    void stateHandsTheReportToTheDesktop_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("desktopHandoff");
        QTest::addColumn<ReportHandoff>("handoff");
        QTest::newRow("described") << u"Το Excel δεν ανοίγει."_s << u"outlook"_s << ReportHandoff::outlook;
        QTest::newRow("empty, folder shown") << QString() << QString() << ReportHandoff::shownInFolder;
    }

    void stateHandsTheReportToTheDesktop()
    {
        QFETCH(QString, description);
        QFETCH(QString, desktopHandoff);
        QFETCH(ReportHandoff, handoff);
        const QTemporaryDir root;
        auto desktop = std::make_shared<RecordingDesktop>();
        desktop->reportHandoff = desktopHandoff;
        auto secrets = std::make_shared<MemorySecretStore>();
        AppState::Services services;
        services.secrets = secrets;
        services.folders = StorageFolders{root.filePath(u"prefs"_s), root.filePath(u"support"_s)};
        services.desktop = desktop;
        AppState state(AccountProvider(), QString(), std::move(services));
        syncAwait(state.storage.init());
        const QStringList stored{u"imap-S3cret!"_s, u"relay-K3y!"_s, u"pylon-Pa55!"_s, u"sk-ant-Key!"_s,
                                 u"ms-Refresh-T0ken!"_s};
        for (const auto &[name, value] : {std::pair{u"imap_password"_s, stored[0]}, std::pair{u"relay_key"_s, stored[1]},
                                          std::pair{u"pylon_password"_s, stored[2]},
                                          std::pair{u"ai_key_claude"_s, stored[3]}, std::pair{u"ms_refresh"_s, stored[4]}})
            syncAwait(state.storage.setSecret(name, value));
        // A company configuration slipped the Pylon password into the settings' map.
        state.settings.pylon.insert(u"pylon_user"_s, u"erp"_s);
        state.settings.pylon.insert(u"pylon_password"_s, stored[2]);
        state.settings.officeEmail = u"office@shop.gr"_s;
        state.deviceId = u"DEV-42"_s;
        state.source = std::make_shared<FakeMailSource>();
        state.catalog = testCatalog();
        state.readError = u"Το IMAP δεν απαντά."_s;

        const ProblemReport handed = syncAwait(state.reportProblem(description));
        QCOMPARE(handed.zipPath, u"/desk/report.zip"_s);
        QCOMPARE(handed.handoff, handoff);
        QCOMPARE(desktop->reports.size(), 1);
        const RecordingDesktop::Report report = desktop->reports[0];
        QCOMPARE(report.message, description);
        QCOMPARE(report.code, u"DEV-42"_s);
        const QStringList lines = report.text.split(u'\n');
        QCOMPARE(lines.mid(2, 4), (QStringList{u"Κωδικός υπολογιστή: DEV-42"_s, u"Email: fake"_s,
                                               u"Κατάλογος: 5 είδη"_s, u"Προειδοποίηση: Το IMAP δεν απαντά."_s}));
        QCOMPARE(lines.last(), description.isEmpty() ? u"-"_s : description);

        QJsonObject expected = state.settings.toJson();
        QJsonObject pylon = expected.value(u"pylon"_s).toObject();
        pylon.remove(u"pylon_password"_s);
        expected.insert(u"pylon"_s, pylon);
        QCOMPARE(QJsonDocument::fromJson(report.settingsJson.toUtf8()).object(), expected);
        for (const QString &secret : stored) {
            QVERIFY2(!report.text.contains(secret), qPrintable(secret));
            QVERIFY2(!report.settingsJson.contains(secret), qPrintable(secret));
        }
    }

    void stateFailuresOfTheDesktopReachTheCaller()
    {
        const QTemporaryDir root;
        auto desktop = std::make_shared<RecordingDesktop>();
        AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = StorageFolders{root.filePath(u"prefs"_s), root.filePath(u"support"_s)};
        services.desktop = desktop;
        AppState state(AccountProvider(), QString(), std::move(services));

        state.openQuickAssist();
        QCOMPARE(desktop->quickAssists, 1);
        desktop->failure = u"Η απομακρυσμένη βοήθεια δεν είναι διαθέσιμη."_s;
        QVERIFY_THROWS_EXCEPTION(platform::AppError, state.openQuickAssist());
        QCOMPARE(failureOf(state.reportProblem(u"x"_s)), u"Η απομακρυσμένη βοήθεια δεν είναι διαθέσιμη."_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(ProblemReportTest)
#include "test_problem_report.moc"

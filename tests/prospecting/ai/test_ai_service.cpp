#include "prospecting/ai/ai_service.h"
#include "prospecting/core/i18n.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using prospecting::AiClient;
using prospecting::AiConfig;
using prospecting::AiEndpoint;
using prospecting::AiPreset;
using prospecting::AiService;
using prospecting::CallOutcome;
using prospecting::DictationResult;
using test_support::HttpStandIn;

// The AI tasks against stand-in providers: one for the cloud endpoint, one
// for the local model server.
class AiServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpStandIn> m_cloud;
    std::unique_ptr<HttpStandIn> m_local;
    std::unique_ptr<AiConfig> m_config;

    static HttpStandIn::Reply openAiAnswer(const QString &content)
    {
        return HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
            {u"choices"_s, QJsonArray{QJsonObject{{u"message"_s, QJsonObject{{u"content"_s, content}}}}}}}));
    }

    static QJsonObject body(const HttpStandIn::Request &request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

    static QString messageOf(const HttpStandIn::Request &request, int index)
    {
        return body(request).value(u"messages"_s).toArray().at(index).toObject().value(u"content"_s).toString();
    }

    void configure(bool cloud, bool local)
    {
        m_config = std::make_unique<AiConfig>(std::make_shared<MemorySecretStore>());
        if (cloud)
            test_support::syncAwait(m_config->saveCloud({AiPreset::openai, m_cloud->url().toString(), u"c"_s, u"k"_s}));
        if (local)
            m_config->saveLocal({AiPreset::ollama, m_local->url().toString(), u"l"_s, {}});
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
        m_cloud = std::make_unique<HttpStandIn>();
        m_local = std::make_unique<HttpStandIn>();
        prospecting::I18n::setLang(prospecting::AppLang::el);
    }

    void draftGoesToTheCloud()
    {
        configure(true, true);
        m_cloud->on("POST", "/chat/completions",
                    openAiAnswer(u"```json\n{\"subject\": \" Θέμα \", \"body\": \" Καλησπέρα {υπεύθυνος} \"}\n```"_s));
        AiService service(*m_config);
        QVERIFY(service.canDraft());
        const prospecting::MessageDraft draft = test_support::syncAwait(service.draftMessage(
            u"Παγκράτι"_s, u"Καφέ Άλφα"_s, u"Καφετέρια"_s, u"  "_s, u"Πρώτη επαφή"_s, false, u"Φιλικό"_s));
        QCOMPARE(draft.body, u"Καλησπέρα {υπεύθυνος}"_s);
        QCOMPARE(draft.subject, u"Θέμα"_s);
        QVERIFY(m_local->requests().isEmpty());
        const auto request = m_cloud->requests().constFirst();
        QCOMPARE(messageOf(request, 0),
                 u"Γράφεις επαγγελματικό email πωλητή προς επιχείρηση, στα ελληνικά.\n"
                 u"Μη γράφεις ονόματα προσώπων, τηλέφωνα, ποσά ή ημερομηνίες· χρησιμοποίησε ΑΥΤΟΥΣΙΑ μόνο όσα από αυτά τα κενά χρειάζονται:\n"
                 u"{υπεύθυνος}, {ημερομηνία}, {ώρα}, {το_όνομά_μου}, {εταιρεία_μου}. Υπογραφή: {το_όνομά_μου}, {εταιρεία_μου}.\n"
                 u"Απάντησε ΜΟΝΟ με JSON: {\"subject\": θέμα ή \"\" για SMS, \"body\": κείμενο}"_s);
        QCOMPARE(messageOf(request, 1), u"Σκοπός: Πρώτη επαφή\nΎφος: Φιλικό\nΕπιχείρηση: Καφέ Άλφα (Καφετέρια, "
                                        u"Παγκράτι)\nΟδηγίες πωλητή: —"_s);
        QCOMPARE(body(request).value(u"response_format"_s).toObject().value(u"type"_s).toString(), u"json_object"_s);
    }

    void smsInEnglishGoesToTheLocalServer()
    {
        configure(false, true);
        m_local->on("POST", "/chat/completions", openAiAnswer(u"{\"body\": \"Hi\"}"_s));
        prospecting::I18n::setLang(prospecting::AppLang::en);
        AiService service(*m_config);
        const auto draft = test_support::syncAwait(
            service.draftMessage(std::nullopt, u"B"_s, std::nullopt, u" call me "_s, u"First"_s, true, u"Warm"_s));
        QCOMPARE(draft.body, u"Hi"_s);
        QCOMPARE(draft.subject, QString());
        const auto request = m_local->requests().constFirst();
        QVERIFY(messageOf(request, 0).startsWith(
            u"Γράφεις σύντομο SMS (έως 300 χαρακτήρες, χωρίς θέμα) πωλητή προς επιχείρηση, στα English.\n"_s));
        QCOMPARE(messageOf(request, 1), u"Σκοπός: First\nΎφος: Warm\nΕπιχείρηση: B\nΟδηγίες πωλητή: call me"_s);
    }

    void draftFailureReachesTheCaller()
    {
        configure(true, false);
        m_cloud->on("POST", "/chat/completions", openAiAnswer(u"χωρίς JSON"_s));
        AiService service(*m_config);
        QVERIFY_THROWS_EXCEPTION(prospecting::AiException,
                                 test_support::syncAwait(service.draftMessage(std::nullopt, u"B"_s, std::nullopt,
                                                                              {}, u"p"_s, true, u"t"_s)));
    }

    void fillPlaceholders()
    {
        const QString text = u"{υπεύθυνος}, {ώρα} {ώρα} {ημερομηνία} {εταιρεία_μου} {το_όνομά_μου}"_s;
        const QString filled = AiService::fillPlaceholders(
            text, {{u"{υπεύθυνος}"_s, u"  "_s}, {u"{ημερομηνία}"_s, u" 5/3/2025 "_s}, {u"{ώρα}"_s, std::nullopt},
                   {u"{το_όνομά_μου}"_s, u"Νίκος"_s}});
        QCOMPARE(filled, u"[…], […] […] 5/3/2025 […] Νίκος"_s);
    }

    void dictation_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QDateTime>("followUp");
        const QString text = u"πάρε τηλέφωνο την Πέμπτη στις 11"_s;
        const QString ruleNote = u"Πάρε τηλέφωνο την Πέμπτη στις 11"_s;
        const QDateTime ruleFollowUp(QDate(2025, 3, 6), QTime(11, 0));
        const int callback = static_cast<int>(CallOutcome::callback);
        QTest::newRow("local refines")
            << false << true << 200
            << u"{\"note\": \" Θέλει προσφορά \", \"outcome\": \"interested\", \"follow_up\": \"2025-03-07T09:30\"}"_s
            << u"Θέλει προσφορά"_s << static_cast<int>(CallOutcome::interested)
            << QDateTime(QDate(2025, 3, 7), QTime(9, 30));
        QTest::newRow("day only") << false << true << 200
                                  << u"{\"note\": \"x\", \"outcome\": null, \"follow_up\": \"2025-03-10\"}"_s << u"x"_s
                                  << callback << QDateTime(QDate(2025, 3, 10), QTime(0, 0));
        QTest::newRow("each field falls back")
            << false << true << 200 << u"{\"note\": \"\", \"outcome\": \"maybe\", \"follow_up\": 5}"_s << ruleNote
            << callback << ruleFollowUp;
        QTest::newRow("bad JSON") << false << true << 200 << u"όχι"_s << ruleNote << callback << ruleFollowUp;
        QTest::newRow("server error") << false << true << 500 << u"{}"_s << ruleNote << callback << ruleFollowUp;
        QTest::newRow("cloud only") << true << false << 200 << u"{\"note\": \"never\"}"_s << ruleNote << callback
                                    << ruleFollowUp;
    }

    void dictation()
    {
        QFETCH(bool, cloud);
        QFETCH(bool, local);
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, note);
        QFETCH(int, outcome);
        QFETCH(QDateTime, followUp);
        configure(cloud, local);
        const auto reply = status == 200 ? openAiAnswer(answer) : HttpStandIn::Reply::text(status, {});
        m_local->on("POST", "/chat/completions", reply);
        m_cloud->on("POST", "/chat/completions", reply);
        AiService service(*m_config);
        const QDateTime now(QDate(2025, 3, 5), QTime(10, 0));
        const DictationResult result =
            test_support::syncAwait(service.structureDictation(u"πάρε τηλέφωνο την Πέμπτη στις 11"_s, now));
        QCOMPARE(result.note, note);
        QCOMPARE(result.outcome ? static_cast<int>(*result.outcome) : -1, outcome);
        QCOMPARE(result.followUp.value_or(QDateTime()), followUp);
        QVERIFY(m_cloud->requests().isEmpty());
        if (local) {
            const auto request = m_local->requests().constFirst();
            QCOMPARE(messageOf(request, 0),
                     u"Οργανώνεις υπαγόρευση πωλητή μετά από τηλεφώνημα. Σήμερα: 2025-03-05 (Τετάρτη).\n"
                     u"Απάντησε ΜΟΝΟ με JSON: {\"note\": σύντομη καθαρή σημείωση στα ελληνικά,\n"
                     u"\"outcome\": \"no_answer\"|\"callback\"|\"interested\"|\"appointment\"|\"not_interested\"|null,\n"
                     u"\"follow_up\": \"YYYY-MM-DD\" ή \"YYYY-MM-DDTHH:MM\" ή null}"_s);
            QCOMPARE(messageOf(request, 1), u"πάρε τηλέφωνο την Πέμπτη στις 11"_s);
        }
    }

    void ping()
    {
        configure(false, false);
        m_local->on("POST", "/v1/messages",
                    HttpStandIn::Reply::text(200, R"({"content":[{"type":"text","text":"ΟΚ."}]})"));
        AiService service(*m_config);
        QVERIFY(!service.canSearch());
        const QString answer = test_support::syncAwait(
            service.ping({AiPreset::claude, m_local->url().toString(), u"m"_s, u"k"_s}));
        QCOMPARE(answer, u"ΟΚ."_s);
        const QJsonObject sent = body(m_local->requests().constFirst());
        QCOMPARE(sent.value(u"system"_s).toString(), u"Απάντησε μόνο με τη λέξη: \u039F\u039A"_s);
        QCOMPARE(sent.value(u"messages"_s).toArray().at(0).toObject().value(u"content"_s).toString(),
                 u"Δοκιμή σύνδεσης"_s);
        QVERIFY(!sent.value(u"output_config"_s).toObject().contains(u"format"_s));
    }
};

TESSARO_TEST_GUILESS_MAIN(AiServiceTest)
#include "test_ai_service.moc"

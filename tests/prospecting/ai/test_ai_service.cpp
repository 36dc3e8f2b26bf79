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
    // Null until configure() runs, so a test must call that before it builds a service.
    std::unique_ptr<AiConfig> m_config;

    // Wraps the content the way a chat completions endpoint does, in choices[0].message.content.
    // The content is a string, so an answer in JSON is JSON inside JSON and is parsed a second
    // time by the service.
    static HttpStandIn::Reply openAiAnswer(const QString &content)
    {
        return HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
            {u"choices"_s, QJsonArray{QJsonObject{{u"message"_s, QJsonObject{{u"content"_s, content}}}}}}}));
    }

    static QJsonObject body(const HttpStandIn::Request &request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

    // Index 0 is the system prompt and 1 the user's text. A missing message gives an empty string,
    // so the comparison fails instead of the test crashing.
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
    // Must come before init(), which deletes the configuration folder: in test mode the path leads
    // to a test location and not to the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Drops whatever an earlier test saved, so the tests do not depend on their order.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
        m_cloud = std::make_unique<HttpStandIn>();
        m_local = std::make_unique<HttpStandIn>();
        // The language is set globally and one test switches it to English, so it is put back to
        // Greek each time.
        prospecting::I18n::setLang(prospecting::AppLang::el);
    }

    void draftGoesToTheCloud()
    {
        // Both providers are set up, so the empty request list of the local one further down shows
        // that drafts prefer the cloud.
        configure(true, true);
        // The answer comes in a Markdown code fence with padded values, and the braces of the
        // placeholder lie inside the JSON text. The service has to take off the fence and the
        // spaces but leave the placeholder whole.
        m_cloud->on("POST", "/chat/completions",
                    openAiAnswer(u"```json\n{\"subject\": \" Θέμα \", \"body\": \" Καλησπέρα {υπεύθυνος} \"}\n```"_s));
        AiService service(*m_config);
        QVERIFY(service.canDraft());
        // The instructions are only spaces, which the prompt shows as a dash, just as if there
        // were none.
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
        // With no cloud set up the same task falls to the local server.
        configure(false, true);
        m_local->on("POST", "/chat/completions", openAiAnswer(u"{\"body\": \"Hi\"}"_s));
        // The language changes only the one named in the prompt, "στα English"; the instructions
        // themselves stay in Greek.
        prospecting::I18n::setLang(prospecting::AppLang::en);
        AiService service(*m_config);
        // Without an area and a category the business line is the bare name, with no empty
        // brackets after it. The instructions are trimmed.
        const auto draft = test_support::syncAwait(
            service.draftMessage(std::nullopt, u"B"_s, std::nullopt, u" call me "_s, u"First"_s, true, u"Warm"_s));
        QCOMPARE(draft.body, u"Hi"_s);
        // An SMS answer has no subject key, and that gives an empty subject and not a failure.
        QCOMPARE(draft.subject, QString());
        const auto request = m_local->requests().constFirst();
        QVERIFY(messageOf(request, 0).startsWith(
            u"Γράφεις σύντομο SMS (έως 300 χαρακτήρες, χωρίς θέμα) πωλητή προς επιχείρηση, στα English.\n"_s));
        QCOMPARE(messageOf(request, 1), u"Σκοπός: First\nΎφος: Warm\nΕπιχείρηση: B\nΟδηγίες πωλητή: call me"_s);
    }

    void draftFailureReachesTheCaller()
    {
        configure(true, false);
        // A draft has nothing to fall back on, so an answer without JSON must reach the caller as
        // an exception. Dictation treats the same case differently.
        m_cloud->on("POST", "/chat/completions", openAiAnswer(u"χωρίς JSON"_s));
        AiService service(*m_config);
        QVERIFY_THROWS_EXCEPTION(prospecting::AiException,
                                 test_support::syncAwait(service.draftMessage(std::nullopt, u"B"_s, std::nullopt,
                                                                              {}, u"p"_s, true, u"t"_s)));
    }

    // Three municipalities, each with areas under it. An area made without a parent keeps its
    // parentId unset, which marks it as a top one.
    static QList<prospecting::Area> areaTree()
    {
        const auto area = [](const char *id, const QString &name, const char *parent = nullptr) {
            prospecting::Area a;
            a.id = QString::fromLatin1(id);
            a.name = name;
            if (parent)
                a.parentId = QString::fromLatin1(parent);
            return a;
        };
        return {area("ath", u"Δήμος Αθηναίων"_s), area("pag", u"Παγκράτι"_s, "ath"),
                area("kol", u"Κολωνάκι"_s, "ath"),  area("zog", u"Δήμος Ζωγράφου"_s),
                area("gou", u"Γουδή"_s, "zog"),    area("pir", u"Δήμος Πειραιά"_s),
                area("kal", u"Καλλίπολη"_s, "pir")};
    }

    void matchAreas_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QStringList>("ids");
        // The match ignores spaces at the ends, case, accents and the word "Δήμος", so this counts
        // as the full name of zog and brings its sub-area gou along.
        QTest::newRow("municipality without its word, with its sub-areas")
            << u"  ζωγραφου "_s << QStringList{u"zog"_s, u"gou"_s};
        QTest::newRow("an exact name") << u"ΠΑΓΚΡΆΤΙ"_s << QStringList{u"pag"_s};
        // "αθην" is only a piece of "Δήμος Αθηναίων", so ath comes alone, without pag and kol
        // below it.
        QTest::newRow("a part of names, no sub-areas") << u"αθην"_s << QStringList{u"ath"_s};
        // Only Καλλίπολη holds these letters. Its municipality pir is not added: a match never
        // pulls in the parent here.
        QTest::newRow("part of several") << u"ΚΑΛ"_s << QStringList{u"kal"_s};
        QTest::newRow("nothing") << u"Λάρισα"_s << QStringList{};
        // Blank input needs its own answer, because an empty text is a part of every name and
        // would otherwise match the whole tree.
        QTest::newRow("blank") << u"  "_s << QStringList{};
    }
    void matchAreas()
    {
        QFETCH(QString, spoken);
        QFETCH(QStringList, ids);
        QCOMPARE(AiService::matchAreas(spoken, areaTree()), ids);
    }

    void searchFilters()
    {
        configure(true, false);
        // The answer mixes good values with a repeated category, a status the filter does not
        // know, a number among texts and a text in place of a bool. The checks below show that
        // such items are dropped one by one and the rest is kept.
        const QJsonObject answer{
            {u"categories"_s, QJsonArray{u"καφετερια"_s, u"ΟΥΖΕΡΙ"_s, u"Εστίαση › Ταβέρνα"_s, u"καφετερια"_s}},
            {u"areas"_s, QJsonArray{u"Ζωγράφου"_s, u"Παγκράτι"_s}},
            {u"statuses"_s, QJsonArray{u"open"_s, u"lost"_s}},
            {u"callbacks"_s, QJsonArray{u"overdue"_s}},
            {u"web"_s, QJsonArray{u"ok"_s, u"platform_only"_s, 3}},
            {u"only_new"_s, u"true"_s},
            {u"include_chains"_s, true},
        };
        m_cloud->on("POST", "/chat/completions",
                    openAiAnswer(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))));
        // The lambda takes the section before the name, while the struct is filled with the name
        // before the section.
        const auto category = [](const char *id, const QString &section, const QString &name) {
            return prospecting::BusinessCategory{QString::fromLatin1(id), name, section};
        };
        const QList<prospecting::BusinessCategory> categories{category("c1", u"Εστίαση"_s, u"Καφετέρια"_s),
                                                              category("c2", u"Εστίαση"_s, u"Ουζερί"_s),
                                                              category("c3", u"Εστίαση"_s, u"Ταβέρνα"_s)};
        // Holds filters the user had set before. The search clears the tags, stages and "mine",
        // but keeps the view and the selected business, which are not part of what is searched
        // for.
        prospecting::Filters current;
        current.tagIds = {u"t"_s};
        current.stages = {u"won"_s};
        current.mine = true;
        current.view = prospecting::ViewMode::list;
        current.selectedId = u"b1"_s;
        AiService service(*m_config);
        QVERIFY(service.canSearch());
        const prospecting::Filters filters = test_support::syncAwait(
            service.searchFilters(u"καφετέριες στου Ζωγράφου"_s, areaTree(), categories, current));

        QCOMPARE(filters.categoryIds, (QStringList{u"c1"_s, u"c2"_s}));
        // The ids follow the order of the answer: Ζωγράφου gives zog with its sub-area gou, then
        // Παγκράτι gives pag, though pag stands earlier in the tree.
        QCOMPARE(filters.areaIds, (QStringList{u"zog"_s, u"gou"_s, u"pag"_s}));
        // "lost" is no value of this filter and is left out without failing the search.
        QCOMPARE(filters.statuses, QList<prospecting::LeadStatus>{prospecting::LeadStatus::open});
        QCOMPARE(filters.callbacks, QList<prospecting::CallbackFilter>{prospecting::CallbackFilter::overdue});
        QCOMPARE(filters.web, (QList<prospecting::WebStatus>{prospecting::WebStatus::ok,
                                                             prospecting::WebStatus::platformOnly}));
        // The answer held the text "true", and only a real JSON bool switches a flag on.
        QVERIFY(!filters.onlyNew);
        QVERIFY(filters.includeChains);
        QVERIFY(filters.tagIds.isEmpty() && filters.stages.isEmpty() && !filters.mine);
        QCOMPARE(filters.view, prospecting::ViewMode::list);
        QCOMPARE(filters.selectedId, std::optional<QString>(u"b1"_s));

        const auto request = m_cloud->requests().constFirst();
        const QString system = messageOf(request, 0);
        // Only the start and the end of the prompt are pinned. The end holds the categories passed
        // in, one "section › name" to a line.
        QVERIFY(system.startsWith(u"Μετατρέπεις αιτήματα πωλητή σε φίλτρα για χάρτη επιχειρήσεων στην Ελλάδα. "
                                  u"Απάντησε ΜΟΝΟ με JSON του σχήματος.\n- categories: "_s));
        QVERIFY2(system.endsWith(u"Ό,τι δεν αναφέρεται: κενή λίστα ή false.\n\nΚατηγορίες:\nΕστίαση › Καφετέρια\n"
                                 u"Εστίαση › Ουζερί\nΕστίαση › Ταβέρνα"_s),
                 qPrintable(system));
        QCOMPARE(messageOf(request, 1), u"καφετέριες στου Ζωγράφου"_s);
    }

    // A wrong item inside a list is dropped, but an object or a text where a list belongs refuses
    // the whole answer.
    void searchFiltersRefusesAListThatIsNot_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("an object") << uR"({"categories": {"a": 1}})"_s;
        QTest::newRow("a text") << uR"({"web": "none"})"_s;
        QTest::newRow("no JSON") << u"Δεν κατάλαβα."_s;
    }
    void searchFiltersRefusesAListThatIsNot()
    {
        QFETCH(QString, answer);
        configure(false, true);
        m_local->on("POST", "/chat/completions", openAiAnswer(answer));
        AiService service(*m_config);
        QVERIFY_THROWS_EXCEPTION(prospecting::AiException,
                                 test_support::syncAwait(service.searchFilters(u"x"_s, {}, {}, {})));
    }

    void fillPlaceholders()
    {
        const QString text = u"{υπεύθυνος}, {ώρα} {ώρα} {ημερομηνία} {εταιρεία_μου} {το_όνομά_μου}"_s;
        // Four cases in one text: a blank value, a null one and a placeholder missing from the map
        // all become […], and a given value is trimmed. {ώρα} stands twice to show that each
        // occurrence is replaced.
        const QString filled = AiService::fillPlaceholders(
            text, {{u"{υπεύθυνος}"_s, u"  "_s}, {u"{ημερομηνία}"_s, u" 5/3/2025 "_s}, {u"{ώρα}"_s, std::nullopt},
                   {u"{το_όνομά_μου}"_s, u"Νίκος"_s}});
        QCOMPARE(filled, u"[…], […] […] 5/3/2025 […] Νίκος"_s);
    }

    // Dictation has a result worked out by rules from the text itself, and the local model may
    // only refine it. The rows show which of the two wins, field by field.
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
        // The rules keep the spoken text as the note, with its first letter made a capital.
        const QString ruleNote = u"Πάρε τηλέφωνο την Πέμπτη στις 11"_s;
        // The test sets now to Wednesday 5 March 2025, so "Thursday at 11" is 6 March, 11:00.
        const QDateTime ruleFollowUp(QDate(2025, 3, 6), QTime(11, 0));
        const int callback = static_cast<int>(CallOutcome::callback);
        QTest::newRow("local refines")
            << false << true << 200
            << u"{\"note\": \" Θέλει προσφορά \", \"outcome\": \"interested\", \"follow_up\": \"2025-03-07T09:30\"}"_s
            << u"Θέλει προσφορά"_s << static_cast<int>(CallOutcome::interested)
            << QDateTime(QDate(2025, 3, 7), QTime(9, 30));
        // A date without a time means midnight. The null outcome does not clear the field: the
        // callback found by the rules stays.
        QTest::newRow("day only") << false << true << 200
                                  << u"{\"note\": \"x\", \"outcome\": null, \"follow_up\": \"2025-03-10\"}"_s << u"x"_s
                                  << callback << QDateTime(QDate(2025, 3, 10), QTime(0, 0));
        // An empty note, an unknown outcome and a number for the date are each replaced by the
        // rules' own value.
        QTest::newRow("each field falls back")
            << false << true << 200 << u"{\"note\": \"\", \"outcome\": \"maybe\", \"follow_up\": 5}"_s << ruleNote
            << callback << ruleFollowUp;
        QTest::newRow("bad JSON") << false << true << 200 << u"όχι"_s << ruleNote << callback << ruleFollowUp;
        // A failing server is not reported to the caller; the rules' result is returned as it is.
        QTest::newRow("server error") << false << true << 500 << u"{}"_s << ruleNote << callback << ruleFollowUp;
        // Dictation must not go to the cloud even when that is the only provider. Had it been
        // sent, the note would read "never".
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
        // Any status but 200 is sent with an empty body, so the answer column does not matter in
        // that row.
        const auto reply = status == 200 ? openAiAnswer(answer) : HttpStandIn::Reply::text(status, {});
        m_local->on("POST", "/chat/completions", reply);
        m_cloud->on("POST", "/chat/completions", reply);
        AiService service(*m_config);
        const QDateTime now(QDate(2025, 3, 5), QTime(10, 0));
        const DictationResult result =
            test_support::syncAwait(service.structureDictation(u"πάρε τηλέφωνο την Πέμπτη στις 11"_s, now));
        QCOMPARE(result.note, note);
        // -1 stands for no outcome, so a missing one fails as a plain comparison and is not
        // dereferenced.
        QCOMPARE(result.outcome ? static_cast<int>(*result.outcome) : -1, outcome);
        QCOMPARE(result.followUp.value_or(QDateTime()), followUp);
        // Holds for all the rows, whichever providers are set up.
        QVERIFY(m_cloud->requests().isEmpty());
        // In the cloud-only row nothing was sent, and constFirst() must not be called on an empty
        // list.
        if (local) {
            const auto request = m_local->requests().constFirst();
            // The date and the weekday in the prompt come from the now passed in, not from the
            // clock, so the text is the same on any day.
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
        // Nothing is saved: ping takes the endpoint as an argument, so settings can be tried
        // before they are stored.
        configure(false, false);
        m_local->on("POST", "/v1/messages",
                    HttpStandIn::Reply::text(200, R"({"content":[{"type":"text","text":"ΟΚ."}]})"));
        AiService service(*m_config);
        QVERIFY(!service.canSearch());
        const QString answer = test_support::syncAwait(
            service.ping({AiPreset::claude, m_local->url().toString(), u"m"_s, u"k"_s}));
        QCOMPARE(answer, u"ΟΚ."_s);
        const QJsonObject sent = body(m_local->requests().constFirst());
        // The word is spelled with escapes because the Greek Ο and Κ look just like the Latin
        // letters. In this API the system prompt is a field of its own, so the user's text is
        // message 0 and not 1.
        QCOMPARE(sent.value(u"system"_s).toString(), u"Απάντησε μόνο με τη λέξη: \u039F\u039A"_s);
        QCOMPARE(sent.value(u"messages"_s).toArray().at(0).toObject().value(u"content"_s).toString(),
                 u"Δοκιμή σύνδεσης"_s);
        // The reply wanted is a plain word, so no output format may be asked for.
        QVERIFY(!sent.value(u"output_config"_s).toObject().contains(u"format"_s));
    }
};

TESSARO_TEST_GUILESS_MAIN(AiServiceTest)
#include "test_ai_service.moc"

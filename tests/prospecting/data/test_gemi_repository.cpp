#include "prospecting/core/i18n.h"
#include "prospecting/data/gemi_repository.h"
#include "prospecting/data/row_reader.h"
#include "tests/prospecting/data/repository_stand.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace prospecting;
using test_support::syncAwait;

namespace {

using GemiCall = std::function<void(GemiRepository &)>;

// One record that mixes sound values with odd ones: a numeric activity code, a date that does not
// parse, a bare string among the activity objects, and a "financial" flag given as text. The
// assertions in readsTheLinkedRecord depend on these oddities, so tidying the JSON would remove
// what they test. The registry number does not fit in 32 bits.
const QByteArray full = R"({
  "ar_gemi": 123456701000, "afm": "099999999", "legal_type": "ΙΚΕ", "status": "Ενεργή", "is_active": true,
  "incorporation_date": "2019-05-14", "last_status_change": "not a date",
  "kad": ["56.30", "56.10", 47.11], "kad_descr": ["Μπαρ", "56.10"],
  "objective": null, "gemi_office": "Αθηνών",
  "activity_history": [{"kad": 56.3, "descr": "Μπαρ", "type": "Κύρια", "from": "2019-05-14T00:00:00Z"},
                       {"kad": "47.11", "type": "Δευτερεύουσα"}, "skipped"],
  "branch_list": [{"ar_gemi": 1, "street": "Ερμού", "street_number": 12, "city": null, "municipality": "Αθήνα"},
                  {"ar_gemi": 2, "street": "", "city": "Πάτρα", "is_active": false}],
  "decisions": [{"subject": "Ισολογισμός 2023", "financial": true, "status": null, "url": "https:\/\/x.invalid/1"},
                {"date": "2024-02-01", "financial": "yes"}],
  "capital": 10000, "capital_currency": "EUR", "stocks": [{"type": "Κοινές", "amount": 100, "nominal": 100.0}]
})";

} // namespace

// Makes the function type usable as a test column, since column values travel through Qt's
// meta-type system. The macro specialises a Qt template and therefore has to stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(GemiCall)

// The registry repository against the stand-in backend: what each operation
// sends and what its answer becomes.
class GemiRepositoryTest : public QObject
{
    Q_OBJECT

private:
    // Owns the backend that records requests and the client that the repository is built on, so it
    // has to outlive m_gemi.
    std::unique_ptr<RepositoryStand> m_stand;
    std::unique_ptr<GemiRepository> m_gemi;

private Q_SLOTS:
    // QtTest calls this before each test function and before each row of a data-driven one, so
    // answers and recorded calls do not carry over between rows.
    void init()
    {
        m_stand = std::make_unique<RepositoryStand>();
        m_gemi = std::make_unique<GemiRepository>(*m_stand->client);
    }
    void cleanup()
    {
        // The repository goes first because it was constructed on the client that belongs to the
        // stand.
        m_gemi.reset();
        m_stand.reset();
    }

    void readsTheLinkedRecord()
    {
        m_stand->answer(u"business_gemi"_s, jsonOf(full));
        const std::optional<BusinessGemi> gemi = syncAwait(m_gemi->forBusiness(u"b1"_s));
        QCOMPARE(m_stand->backend->rpcCalls(u"business_gemi"_s).first().body, R"({"p_business":"b1"})");
        QVERIFY(gemi);
        QCOMPARE(gemi->arGemi, 123456701000);
        // Codes and descriptions are paired by position. "56.30" gets "Μπαρ"; "56.10" has a
        // description equal to its code, so the code is shown once; 47.11 is a JSON number with no
        // description and becomes plain text.
        QCOMPARE(gemi->kad, (QStringList{u"56.30 Μπαρ"_s, u"56.10"_s, u"47.11"_s}));
        QCOMPARE(gemi->incorporationDate->date(), QDate(2019, 5, 14));
        // Text that is no date gives an empty optional and does not fail the whole record.
        QVERIFY(!gemi->lastStatusChange);
        QVERIFY(!gemi->objective);
        // The history has three entries; the bare string is dropped, which leaves two.
        QCOMPARE(gemi->activities.size(), 2);
        // A numeric code is written out as the number it is, so 56.3 stays "56.3" and no trailing
        // zero is added.
        QCOMPARE(gemi->activities[0].kad, u"56.3"_s);
        QVERIFY(gemi->activities[0].main());
        QVERIFY(!gemi->activities[1].main());
        // Street and number are joined by a space and the place follows after a comma. The city is
        // null here, so the municipality stands in for it; in the second branch the empty street
        // leaves just the city, with no stray comma.
        QCOMPARE(gemi->branches[0].address, u"Ερμού 12, Αθήνα"_s);
        QCOMPARE(gemi->branches[1].address, u"Πάτρα"_s);
        QCOMPARE(gemi->branches[1].isActive, std::optional(false));
        // The count is not derived from the list: two branches were read, yet it stays 0 because
        // the record does not state one.
        QCOMPARE(gemi->branchCount, 0);
        // Just a JSON true marks a decision as a financial statement. The second decision says
        // "yes" as text, so one of the two remains.
        QCOMPARE(gemi->financialStatements().size(), 1);
        QCOMPARE(gemi->financialStatements().first().subject, u"Ισολογισμός 2023"_s);
        // A decision without a subject is kept, with empty text.
        QCOMPARE(gemi->decisions[1].subject, QString());
        QCOMPARE(gemi->capital, std::optional(10000.0));
        QCOMPARE(gemi->stocks.first().nominal, std::optional(100.0));

        // A null answer means that the business has no linked record. It gives an empty optional,
        // not a RowError.
        m_stand->answer(u"business_gemi"_s, QJsonValue());
        QVERIFY(!syncAwait(m_gemi->forBusiness(u"b2"_s)));
    }

    // The reasons column holds raw JSON text, because the test splices it into the answer; this
    // allows null and wrongly typed values as well as objects.
    void suggestionsExplainThemselves_data()
    {
        QTest::addColumn<QByteArray>("reasons");
        QTest::addColumn<QString>("why");
        // Together with the next row this brackets the name threshold: 0.35 is too weak to be
        // mentioned, 0.4 is enough. Here the place alone is left as the reason.
        QTest::newRow("weak name, same place") << QByteArray(R"({"name":0.35,"place":true})") << u"ίδια πόλη"_s;
        QTest::newRow("name at the bar") << QByteArray(R"({"name":0.4})") << u"παρόμοιο όνομα"_s;
        // The wording has its own order, name, street, place, site, email, whatever the order of
        // the keys in the JSON.
        QTest::newRow("everything") << QByteArray(R"({"email":true,"name":0.9,"website":true,"street":true,"place":true})")
                                    << u"παρόμοιο όνομα · ίδια οδός · ίδια πόλη · ίδιο site · ίδιο email"_s;
        // Types are strict: the text "true" and the text "0.9" count as neither a flag nor a
        // score, so nothing is explained.
        QTest::newRow("not true is not a reason") << QByteArray(R"({"street":"true","name":"0.9"})") << QString();
        QTest::newRow("no reasons") << QByteArray("null") << QString();
    }

    void suggestionsExplainThemselves()
    {
        QFETCH(QByteArray, reasons);
        m_stand->answer(u"business_gemi_suggestions"_s,
                        jsonOf(R"([{"ar_gemi":5,"score":0.8,"titles":["Α",7],"reasons":)" + reasons + "}]"));
        const QList<GemiSuggestion> found = syncAwait(m_gemi->suggestions(u"b1"_s));
        QCOMPARE(found.size(), 1);
        // A numeric title is turned into text and stays in the list.
        QCOMPARE(found.first().titles, (QStringList{u"Α"_s, u"7"_s}));
        QCOMPARE(found.first().name, QString());
        QTEST(found.first().why(), "why");
    }

    // A row gives the procedure, its canned answer, the call to run and the exact body expected.
    // Bodies are compared as bytes, so key order and the presence of null keys matter. Checks on
    // returned values sit inside the lambdas; by default a failing QCOMPARE there leaves just the
    // lambda.
    void operationsSendTheirParameters_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<GemiCall>("call");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("confirm a link")
            << u"gemi_link_decide"_s << QJsonValue() << GemiCall([](GemiRepository &g) {
                   syncAwait(g.decide(u"b1"_s, 42, true));
               }) << QByteArray(R"({"p_business":"b1","p_ar_gemi":42,"p_confirm":true})");
        // An absent id is sent as null, which is how a new radar differs from a saved one, and an
        // empty list is sent as [] and not as null. The result is the "matched" number of the
        // answer, here 17.
        QTest::newRow("a new radar")
            << u"gemi_radar_save"_s << jsonOf(R"({"matched":17})") << GemiCall([](GemiRepository &g) {
                   QCOMPARE(syncAwait(g.saveRadar(std::nullopt, u"Καφέ"_s, {u"56.30"_s}, {u"Αττικής"_s}, {}, true)),
                            17);
               })
            << QByteArray(R"({"p_id":null,"p_name":"Καφέ","p_kad":["56.30"],"p_prefectures":["Αττικής"],)"
                          R"("p_legal_types":[],"p_active":true})");
        // A null count is read as 0, although an answer that is no object at all is an error in
        // malformedAnswersFailTheRead.
        QTest::newRow("a radar switched off, nothing matched")
            << u"gemi_radar_save"_s << jsonOf(R"({"matched":null})") << GemiCall([](GemiRepository &g) {
                   QCOMPARE(syncAwait(g.saveRadar(u"r1"_s, u"Καφέ"_s, {}, {}, {u"ΙΚΕ"_s}, false)), 0);
               })
            << QByteArray(R"({"p_id":"r1","p_name":"Καφέ","p_kad":[],"p_prefectures":[],)"
                          R"("p_legal_types":["ΙΚΕ"],"p_active":false})");
        QTest::newRow("delete a radar") << u"gemi_radar_delete"_s << QJsonValue() << GemiCall([](GemiRepository &g) {
            syncAwait(g.deleteRadar(u"r1"_s));
        }) << QByteArray(R"({"p_id":"r1"})");
        // An unset radar or status goes out as null while an empty query stays an empty string.
        // The limit of 1000 is added by the repository; the caller does not pass it.
        QTest::newRow("all leads") << u"gemi_leads_list"_s << QJsonValue(QJsonArray()) << GemiCall([](GemiRepository &g) {
            syncAwait(g.leads(false, QString(), std::nullopt, std::nullopt));
        }) << QByteArray(R"({"p_radar":null,"p_status":null,"p_favorites":false,"p_query":"","p_limit":1000})");
        QTest::newRow("favourite clients of a radar")
            << u"gemi_leads_list"_s << QJsonValue(QJsonArray()) << GemiCall([](GemiRepository &g) {
                   syncAwait(g.leads(true, u"καφέ"_s, u"r1"_s, GemiLeadStatus::client));
               })
            << QByteArray(R"({"p_radar":"r1","p_status":"client","p_favorites":true,"p_query":"καφέ","p_limit":1000})");
        // Values the caller leaves out are still sent, as null, so the body has the same four keys
        // as in the next row.
        QTest::newRow("the star alone") << u"gemi_lead_update"_s << QJsonValue() << GemiCall([](GemiRepository &g) {
            syncAwait(g.updateLead(9, true, std::nullopt, std::nullopt));
        }) << QByteArray(R"({"p_ar_gemi":9,"p_status":null,"p_favorite":true,"p_note":null})");
        QTest::newRow("the lead dialog") << u"gemi_lead_update"_s << QJsonValue() << GemiCall([](GemiRepository &g) {
            syncAwait(g.updateLead(9, false, GemiLeadStatus::contacted, u"Πάρε ξανά"_s));
        }) << QByteArray(R"({"p_ar_gemi":9,"p_status":"contacted","p_favorite":false,"p_note":"Πάρε ξανά"})");
        // A null answer gives empty options here, whereas searchActivities treats a null answer as
        // malformed.
        QTest::newRow("options of no procedure answer")
            << u"gemi_options"_s << QJsonValue() << GemiCall([](GemiRepository &g) {
                   const GemiOptions options = syncAwait(g.options({u"56.30"_s}));
                   QVERIFY(options.prefectures.isEmpty() && options.legalTypes.isEmpty() && options.kad.isEmpty());
               }) << QByteArray(R"({"p_kad":["56.30"]})");
        QTest::newRow("options")
            << u"gemi_options"_s << jsonOf(R"({"prefectures":["Αττικής"],"legal_types":["ΑΕ"],"kad":{"56.30":"Μπαρ"}})")
            << GemiCall([](GemiRepository &g) {
                   const GemiOptions options = syncAwait(g.options({}));
                   QCOMPARE(options.prefectures, QStringList{u"Αττικής"_s});
                   QCOMPARE(options.legalTypes, QStringList{u"ΑΕ"_s});
                   QCOMPARE(options.kad.value(u"56.30"_s), u"Μπαρ"_s);
               }) << QByteArray(R"({"p_kad":[]})");
        // Ids may arrive as numbers or text and both end as text: 5630 becomes "5630". A null
        // description does not fail the row.
        QTest::newRow("activity search with numeric codes")
            << u"gemi_activity_search"_s << jsonOf(R"([{"id":5630,"descr":"Μπαρ"},{"id":"47.11","descr":null}])")
            << GemiCall([](GemiRepository &g) {
                   const auto found = syncAwait(g.searchActivities(u"μπαρ"_s));
                   QCOMPARE(found.size(), 2);
                   QCOMPARE(found[0], std::pair(u"5630"_s, u"Μπαρ"_s));
                   QCOMPARE(found[1].first, u"47.11"_s);
               }) << QByteArray(R"({"p_query":"μπαρ"})");
        QTest::newRow("digest off") << u"gemi_digest_set"_s << QJsonValue() << GemiCall([](GemiRepository &g) {
            syncAwait(g.setDigest(false));
        }) << QByteArray(R"({"p_enabled":false})");
    }

    void operationsSendTheirParameters()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonValue, answer);
        QFETCH(GemiCall, call);
        // The answer has to be in place before the call, since the call awaits its reply at once.
        m_stand->answer(procedure, answer);
        call(*m_gemi);
        const auto calls = m_stand->backend->rpcCalls(procedure);
        // Exactly one request per operation: a repeated or extra call to the same procedure fails
        // here.
        QCOMPARE(calls.size(), 1);
        QTEST(calls.first().body, "body");
    }

    // The digest counts as on until the backend says false, so a null answer means on.
    void digestIsOnUnlessFalse_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("null") << QJsonValue() << true;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
    }

    void digestIsOnUnlessFalse()
    {
        QFETCH(QJsonValue, answer);
        m_stand->answer(u"gemi_digest_get"_s, answer);
        QTEST(syncAwait(m_gemi->digestEnabled()), "enabled");
    }

    void leadsReadTheirRows()
    {
        m_stand->answer(u"gemi_leads_list"_s, jsonOf(R"([
          {"ar_gemi": 1, "name": "Καφέ Α", "status": "shipped", "created_at": "2025-01-01T10:00:00Z",
           "business_id": null, "street": " Ερμού ", "street_number": "5", "zip_code": "10563", "city": "Αθήνα",
           "municipality": "Αθηναίων", "prefecture": "", "kad": ["56.30", "56.10"], "kad_descr": ["Μπαρ"],
           "reason": {"radar": "Καφέ Αθήνα", "kad": ["56.30"], "prefecture": "Αττικής"}},
          {"ar_gemi": 2, "name": "Β", "status": "interested", "favorite": true, "street_number": " ", "city": "Πάτρα",
           "reason": {"kad": [], "legal_type": "ΙΚΕ"}},
          {"ar_gemi": 3, "name": "Γ", "favorite": null}])"));
        const QList<GemiLead> leads = syncAwait(m_gemi->leads(false, QString(), std::nullopt, std::nullopt));
        QCOMPARE(leads.size(), 3);
        // "shipped" is no known status and falls back to newLead, as does the missing status of
        // the third lead.
        QCOMPARE(leads[0].status, GemiLeadStatus::newLead);
        QCOMPARE(leads[1].status, GemiLeadStatus::interested);
        QCOMPARE(leads[2].status, GemiLeadStatus::newLead);
        // A missing favourite and a null one both read as false.
        QCOMPARE((QList<bool>{leads[0].favorite, leads[1].favorite, leads[2].favorite}),
                 (QList<bool>{false, true, false}));
        // Only the parts present in the reason are joined: the radar name in quotes, the codes,
        // the prefecture. An empty code list adds nothing, and a lead without a reason gives empty
        // text.
        QCOMPARE(leads[0].matchReason(), u"«Καφέ Αθήνα» · ΚΑΔ 56.30 · Νομός Αττικής"_s);
        QCOMPARE(leads[1].matchReason(), u"Μορφή ΙΚΕ"_s);
        QCOMPARE(leads[2].matchReason(), QString());
        // Spaces within the street are kept, so " Ερμού " and "5" give two spaces between them. In
        // the second lead a blank street number with no street is left out altogether.
        QCOMPARE(leads[0].address(), u" Ερμού  5, 10563 Αθήνα"_s);
        QCOMPARE(leads[1].address(), u"Πάτρα"_s);
        // The municipality wins over the city when both are given.
        QCOMPARE(leads[0].place(), u"Αθηναίων"_s);
        QCOMPARE(leads[0].activities(), (QStringList{u"56.30 Μπαρ"_s, u"56.10"_s}));
        QCOMPARE(gemiLeadStatus::label(leads[1].status), u"Ενδιαφέρεται"_s);
    }

    // These answers are valid JSON of the wrong shape. They mark the line between what is
    // tolerated elsewhere, such as a missing date or a null count, and what has to stop the read.
    void malformedAnswersFailTheRead_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<GemiCall>("call");
        const GemiCall leads = [](GemiRepository &g) { syncAwait(g.leads(false, {}, std::nullopt, std::nullopt)); };
        const GemiCall record = [](GemiRepository &g) { syncAwait(g.forBusiness(u"b1"_s)); };
        // The first lead is sound, yet one bad row fails the whole list; no partial result is
        // returned.
        QTest::newRow("a lead without a name") << u"gemi_leads_list"_s << jsonOf(R"([{"ar_gemi":1,"name":"Α"},{"ar_gemi":2}])") << leads;
        QTest::newRow("leads as an object") << u"gemi_leads_list"_s << jsonOf(R"({"ar_gemi":1,"name":"Α"})") << leads;
        QTest::newRow("a lead's business as a number") << u"gemi_leads_list"_s << jsonOf(R"([{"ar_gemi":1,"name":"Α","business_id":4}])") << leads;
        QTest::newRow("registry number as text") << u"business_gemi"_s << jsonOf(R"({"ar_gemi":"1"})") << record;
        QTest::newRow("tax number as a number") << u"business_gemi"_s << jsonOf(R"({"ar_gemi":1,"afm":99})") << record;
        QTest::newRow("a decision's status as a number")
            << u"business_gemi"_s << jsonOf(R"({"ar_gemi":1,"decisions":[{"status":3}]})") << record;
        QTest::newRow("saved radar answer not an object")
            << u"gemi_radar_save"_s << jsonOf("[]") << GemiCall([](GemiRepository &g) {
                   syncAwait(g.saveRadar(std::nullopt, u"x"_s, {}, {}, {}, true));
               });
        QTest::newRow("activities not a list") << u"gemi_activity_search"_s << QJsonValue() << GemiCall([](GemiRepository &g) {
            syncAwait(g.searchActivities(u"x"_s));
        });
    }

    void malformedAnswersFailTheRead()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonValue, answer);
        QFETCH(GemiCall, call);
        m_stand->answer(procedure, answer);
        // The call awaits its operation, so an error raised while the answer is read surfaces
        // here.
        QVERIFY_THROWS_EXCEPTION(RowError, call(*m_gemi));
    }

    void radarsComeNewestFirst()
    {
        // Radars come from a table through the REST interface, not from a procedure. The third row
        // has no creation date and the last two have no "active" value, to exercise ordering and
        // defaults.
        m_stand->backend->addTable(
            u"gemi_radars"_s, {},
            {QJsonObject{{u"id"_s, u"r1"_s}, {u"name"_s, u"Παλιό"_s}, {u"created_at"_s, u"2025-01-01T00:00:00Z"_s},
                         {u"active"_s, false}},
             QJsonObject{{u"id"_s, u"r2"_s}, {u"name"_s, u"Νέο"_s}, {u"created_at"_s, u"2025-03-01T00:00:00Z"_s},
                         {u"kad"_s, QJsonArray{u"56.30"_s}}, {u"legal_types"_s, QJsonArray{u"ΙΚΕ"_s}}},
             QJsonObject{{u"id"_s, u"r3"_s}, {u"name"_s, u"Χωρίς ημερομηνία"_s}}});
        const QList<GemiRadar> radars = syncAwait(m_gemi->radars());
        QCOMPARE(radars.size(), 3);
        QCOMPARE(radars[0].id, u"r2"_s);
        // A radar whose row says nothing about "active" counts as active.
        QVERIFY(radars[0].active);
        QCOMPARE(radars[0].legalTypes, QStringList{u"ΙΚΕ"_s});
        QCOMPARE(radars[1].id, u"r1"_s);
        QVERIFY(!radars[1].active);
        QCOMPARE(radars[2].id, u"r3"_s);
        // The order is asked for in the request. Without nullslast a descending sort in PostgreSQL
        // would put the undated radar first.
        QCOMPARE(param(m_stand->restRequests().last(), u"order"_s), u"created_at.desc.nullslast"_s);
    }

    void wordsAreTranslatedInEnglish()
    {
        I18n::setLang(AppLang::en);
        const QString attribution = gemiAttribution();
        const QString label = gemiLeadStatus::label(GemiLeadStatus::contacted);
        GemiSuggestion suggestion;
        suggestion.reasons = jsonOf(R"({"street":true,"email":true})").toObject();
        const QString why = suggestion.why();
        // The texts are collected first and the language is reset before any check, because a
        // failing QCOMPARE returns at once and would leave English set for the tests that follow.
        I18n::setLang(AppLang::el);
        QCOMPARE(attribution, u"Source: GEMI – KEEE, open data (ODC-BY-1.0)"_s);
        QCOMPARE(label, u"Contacted"_s);
        QCOMPARE(why, u"same street · same email"_s);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
TESSARO_TEST_GUILESS_MAIN(GemiRepositoryTest)
#include "test_gemi_repository.moc"

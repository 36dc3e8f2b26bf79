#include "platform/net/http_client.h"
#include "prospecting/core/i18n.h"
#include "prospecting/data/company_repositories.h"
#include "prospecting/data/row_reader.h"
#include "tests/prospecting/data/repository_stand.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace prospecting;
using test_support::HttpStandIn;
using test_support::syncAwait;

namespace {

const char *statsFile = R"({"source": "ΕΛΣΤΑΤ",
  "divisions": {"56": {"year": {"period": "2022", "enterprises": 50, "employed": 210.5, "turnover_meur": 12.5,
                                "gross_operating_rate_pct": null},
                       "indices": [{"label": "Κύκλος εργασιών", "period": "2024Q4", "value": 112.4, "yoy_pct": -1.5,
                                    "provisional": true},
                                   {"label": "Απασχόληση", "period": 2024, "value": null}, 7]},
                "47": {"year": {"enterprises": 0, "turnover_meur": 3}},
                "10": "not a division"}})";

} // namespace

// The company insights, checks and public money against the stand-in backend
// and a stand-in of the maker's server.
class CompanyDataTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RepositoryStand> m_stand;
    std::unique_ptr<HttpStandIn> m_server;
    std::shared_ptr<IndustryStatsCache> m_cache;
    QDateTime m_now;

    CompanyInsightsRepository insights()
    {
        return CompanyInsightsRepository(*m_stand->client, m_server->url(), 2s, m_cache);
    }
    ChecksRepository checks(ChecksTimeouts timeouts = {})
    {
        return ChecksRepository(*m_stand->client, m_server->url(), timeouts);
    }
    QByteArray bearer() const { return "Bearer " + m_stand->client->auth().session()->accessToken.toUtf8(); }
    void answerAfm(const QJsonValue &afm)
    {
        m_stand->answer(u"business_gemi"_s, QJsonObject{{u"ar_gemi"_s, 1}, {u"afm"_s, afm}});
    }

private Q_SLOTS:
    void init()
    {
        m_stand = std::make_unique<RepositoryStand>();
        m_server = std::make_unique<HttpStandIn>();
        m_now = QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc());
        m_cache = std::make_shared<IndustryStatsCache>();
        m_cache->now = [this] { return m_now; };
    }
    void cleanup()
    {
        m_server.reset();
        m_stand.reset();
    }

    void relatedCompaniesReadAmountsAndPages()
    {
        m_stand->answer(u"business_similar"_s, jsonOf(R"([
          {"name": "Α", "turnover": "1500.5", "afm": "099999999", "similarity": 87.9, "business_id": "b9"},
          {"turnover": 200, "afm": "09999999"}, {"afm": "09999999X"}, {"afm": " 099999999"}, {}])"));
        const QList<RelatedCompany> found = syncAwait(insights().similar(u"b1"_s));
        QCOMPARE(m_stand->backend->rpcCalls(u"business_similar"_s).first().body, R"({"p_business":"b1"})");
        QCOMPARE(found.size(), 5);
        QCOMPARE(found[0].turnover, std::optional(1500.5));
        QCOMPARE(found[0].similarity, std::optional<qint64>(87));
        QCOMPARE(found[0].pageUri()->path(), u"/etaireia/"_s);
        QCOMPARE(found[0].pageUri()->query(), u"afm=099999999"_s);
        QCOMPARE(found[0].pageUri()->scheme(), u"https"_s);
        QCOMPARE(found[1].turnover, std::optional(200.0));
        for (int i = 1; i < 5; ++i)
            QVERIFY2(!found[i].pageUri(), qPrintable(QString::number(i)));
        QCOMPARE(found[4].name, QString());

        m_stand->answer(u"business_same_address"_s, jsonOf(R"({"name":"not a list"})"));
        QVERIFY(syncAwait(insights().sameAddress(u"b1"_s)).isEmpty());
        m_stand->answer(u"business_same_address"_s, jsonOf(R"([{"turnover":"πολλά"}])"));
        QVERIFY_THROWS_EXCEPTION(RowError, syncAwait(insights().sameAddress(u"b1"_s)));
    }

    void financialsKeepDatedYears()
    {
        m_stand->answer(u"business_financials"_s, jsonOf(R"({"has_statements": true, "pending": "yes",
          "source": null, "main_kad": "56.30",
          "years": [{"fiscal_year": 2023, "turnover": "1200000", "net_profit": -5000, "employees": 12.0,
                     "from_previous_year": 0.1},
                    {"fiscal_year": null, "turnover": 1}, "skipped", {"fiscal_year": 2022}]})"));
        const std::optional<BusinessFinancials> financials = syncAwait(insights().financials(u"b1"_s));
        QVERIFY(financials);
        QVERIFY(financials->hasStatements);
        QVERIFY(!financials->pending);
        QCOMPARE(financials->years.size(), 2);
        QCOMPARE(financials->years[0].turnover, std::optional(1200000.0));
        QCOMPARE(financials->years[0].employees, std::optional<qint64>(12));
        QCOMPARE(financials->years[1].fiscalYear, 2022);
        QCOMPARE(financials->division(), std::optional(u"56"_s));
        m_stand->answer(u"business_financials"_s, jsonOf(R"({"main_kad": "5"})"));
        QCOMPARE(syncAwait(insights().financials(u"b1"_s))->division(), std::nullopt);
        m_stand->answer(u"business_financials"_s, QJsonValue());
        QVERIFY(!syncAwait(insights().financials(u"b1"_s)));
    }

    void industryStatisticsAreKeptTwelveHours()
    {
        int status = 200;
        m_server->on("GET", "/site-data/kad-industry-stats.json", [&status](const HttpStandIn::Request &) {
            return HttpStandIn::Reply::text(status, status == 200 ? statsFile : "{}");
        });
        const std::optional<IndustryStats> stats = syncAwait(insights().industry(u"56"_s));
        QVERIFY(stats);
        QCOMPARE(stats->source, std::optional(u"ΕΛΣΤΑΤ"_s));
        QCOMPARE(stats->period, std::optional(u"2022"_s));
        QCOMPARE(stats->averageTurnover(), std::optional(250000.0));
        QVERIFY(!stats->grossOperatingRatePct);
        QCOMPARE(stats->indices.size(), 1);
        QCOMPARE(stats->indices[0].yoyPct, std::optional(-1.5));
        QVERIFY(stats->indices[0].provisional);
        const auto requests = m_server->requestsTo("GET", "/site-data/kad-industry-stats.json");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().header("authorization"), bearer());

        m_now = m_now.addSecs(12 * 3600);
        QCOMPARE(syncAwait(insights().industry(u"47"_s))->averageTurnover(), std::nullopt); // no enterprises
        QVERIFY(!syncAwait(insights().industry(u"10"_s)));
        QVERIFY(!syncAwait(insights().industry(u"99"_s)));
        QCOMPARE(m_server->requests().size(), 1);

        // After twelve hours a failed refresh gives nothing, the old copy notwithstanding.
        m_now = m_now.addSecs(1);
        status = 503;
        QVERIFY(!syncAwait(insights().industry(u"56"_s)));
        status = 200;
        QVERIFY(syncAwait(insights().industry(u"56"_s)));
        QCOMPARE(m_server->requests().size(), 3);
    }

    void averageTurnoverNeedsBothFigures_data()
    {
        QTest::addColumn<QByteArray>("year");
        QTest::addColumn<std::optional<double>>("average");
        QTest::newRow("12.5 millions, 50 enterprises") << QByteArray(R"({"turnover_meur":12.5,"enterprises":50})")
                                                     << std::optional(250000.0);
        QTest::newRow("no enterprises") << QByteArray(R"({"turnover_meur":12.5,"enterprises":0})")
                                        << std::optional<double>();
        QTest::newRow("no turnover") << QByteArray(R"({"enterprises":50})") << std::optional<double>();
    }

    void averageTurnoverNeedsBothFigures()
    {
        QFETCH(QByteArray, year);
        const IndustryStats stats = IndustryStats::fromDivision(
            QJsonObject{{u"year"_s, jsonOf(year)}}, std::nullopt);
        QTEST(stats.averageTurnover(), "average");
    }

    void viesChecksTheRegistryTaxNumber()
    {
        answerAfm(QJsonValue());
        const ViesCheck none = syncAwait(checks().vies(u"b1"_s));
        QVERIFY(!none.checked && !none.valid);
        answerAfm(u""_s);
        QVERIFY(!syncAwait(checks().vies(u"b1"_s)).checked);
        QVERIFY(m_server->requests().isEmpty());

        answerAfm(u"099999999"_s);
        const char *answer = R"({"valid":true,"name":"ΑΛΦΑ ΙΚΕ","address":null,"checked_at":"2025-03-01T08:00:00Z"})";
        m_server->on("GET", "/licensing/v1/checks/vies",
                     [&answer](const HttpStandIn::Request &) { return HttpStandIn::Reply::text(200, answer); });
        const ViesCheck check = syncAwait(checks().vies(u"b1"_s));
        QVERIFY(check.checked && check.valid);
        QCOMPARE(check.name, std::optional(u"ΑΛΦΑ ΙΚΕ"_s));
        QCOMPARE(check.checkedAt->toUTC().time(), QTime(8, 0));
        const HttpStandIn::Request sent = m_server->requests().last();
        QCOMPARE(sent.query.queryItemValue(u"vat"_s), u"099999999"_s);
        QVERIFY(!sent.query.hasQueryItem(u"lang"_s));
        QCOMPARE(sent.header("authorization"), bearer());

        // The task outlives the repository that made it.
        QCoro::Task<ViesCheck> pending = [this] { return checks().vies(u"b1"_s); }();
        QVERIFY(syncAwait(std::move(pending)).valid);

        I18n::setLang(AppLang::en);
        answer = R"({"valid":"true"})";
        const ViesCheck english = syncAwait(checks().vies(u"b1"_s));
        I18n::setLang(AppLang::el);
        QVERIFY(english.checked && !english.valid);
        QCOMPARE(m_server->requests().last().query.queryItemValue(u"lang"_s), u"en"_s);
    }

    void checksRefuseWithReadyMessages_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QByteArray vies = "/licensing/v1/checks/vies";
        const QByteArray sanctions = "/licensing/v1/checks/sanctions";
        QTest::newRow("vies quota") << vies << 429 << u"Όριο ελέγχων για σήμερα."_s;
        QTest::newRow("sanctions quota") << sanctions << 429 << u"Όριο ελέγχων για σήμερα."_s;
        QTest::newRow("vies down") << vies << 502 << u"Ο έλεγχος VIES δεν είναι διαθέσιμος τώρα· δοκίμασε σε λίγο."_s;
        QTest::newRow("sanctions refused") << sanctions << 401 << u"Ο έλεγχος δεν είναι διαθέσιμος τώρα· δοκίμασε σε λίγο."_s;
    }

    void checksRefuseWithReadyMessages()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        answerAfm(u"099999999"_s);
        m_server->on("GET", path, HttpStandIn::Reply::text(status, "{}"));
        const auto error = path.endsWith("vies")
                               ? test_support::errorOf<ChecksException>(checks().vies(u"b1"_s))
                               : test_support::errorOf<ChecksException>(checks().sanctions(u"Άλφα"_s));
        QVERIFY(error);
        QTEST(error->message(), "message");
    }

    void checksTimeOut()
    {
        answerAfm(u"099999999"_s);
        m_server->on("GET", "/licensing/v1/checks/vies", HttpStandIn::Reply::silence());
        m_server->on("GET", "/licensing/v1/checks/sanctions", HttpStandIn::Reply::silence());
        const ChecksTimeouts shortly{200ms, 200ms};
        const auto vies
            = test_support::errorOf<platform::HttpFailure>(checks(shortly).vies(u"b1"_s), test_support::timeOutEndsWithin);
        QVERIFY(vies && vies->timedOut());
        const auto sanctions = test_support::errorOf<platform::HttpFailure>(checks(shortly).sanctions(u"Άλφα"_s),
                                                                            test_support::timeOutEndsWithin);
        QVERIFY(sanctions && sanctions->timedOut());
    }

    void sanctionsSplitExactFromSimilar()
    {
        m_server->on("GET", "/licensing/v1/checks/sanctions", HttpStandIn::Reply::text(200, R"({"lists_generated_at":"2025-02-01",
          "matches":[{"name":"ALFA LTD","match":"exact","type":"entity","list":"EU","program":"RUSSIA"},
                     {"name":"ALFA LTD.","match":"fuzzy","type":null}, "skipped",
                     {"match":"exact"}]})"));
        const SanctionsCheck check = syncAwait(checks().sanctions(u"Άλφα & Υιοί"_s));
        QCOMPARE(check.exact().size(), 2);
        QCOMPARE(check.exact()[0].list, std::optional(u"EU"_s));
        QCOMPARE(check.exact()[1].name, QString());
        QCOMPARE(check.similar().size(), 1);
        QCOMPARE(check.similar()[0].name, u"ALFA LTD."_s);
        const HttpStandIn::Request sent = m_server->requests().last();
        QCOMPARE(sent.query.queryItemValue(u"name"_s, QUrl::FullyDecoded), u"Άλφα & Υιοί"_s);
        QCOMPARE(sent.header("authorization"), bearer());
    }

    void debtorStates_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<DebtorState>("state");
        QTest::addColumn<std::optional<double>>("total");
        QTest::addColumn<std::optional<QString>>("asOf");
        QTest::newRow("listed") << QByteArray(R"({"state":"ok","debtor":{"total":"250000.5","state":200000,"efka":null},
                                                  "meta":{"as_of":"2024-12"}})")
                                << DebtorState::ok << std::optional(250000.5) << std::optional(u"2024-12"_s);
        QTest::newRow("no tax number") << QByteArray(R"({"state":"no_afm"})") << DebtorState::noAfm
                                       << std::optional<double>() << std::optional<QString>();
        QTest::newRow("limit") << QByteArray(R"({"state":"limit","meta":{}})") << DebtorState::limit
                               << std::optional<double>() << std::optional(QString());
        QTest::newRow("unknown state") << QByteArray(R"({"state":"later"})") << DebtorState::ok
                                       << std::optional<double>() << std::optional<QString>();
        QTest::newRow("no state") << QByteArray("{}") << DebtorState::ok << std::optional<double>()
                                  << std::optional<QString>();
    }

    void debtorStates()
    {
        QFETCH(QByteArray, answer);
        m_stand->answer(u"business_debtor"_s, jsonOf(answer));
        const std::optional<DebtorCheck> check = syncAwait(checks().debtor(u"b1"_s));
        QVERIFY(check);
        QTEST(check->state, "state");
        QTEST(check->total, "total");
        QTEST(check->asOf, "asOf");
        QVERIFY(!check->efka);
    }

    void publicMoneyCountsAndSources_data()
    {
        QTest::addColumn<QByteArray>("counts");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("totals") << QByteArray(R"("totals":{"khmdhs":4,"diavgeia":5,"espa":6},"contracts":1)")
                                << QList<qint64>{4, 5, 6};
        QTest::newRow("totals null") << QByteArray(R"("totals":{"khmdhs":null},"contracts":1,"diavgeia":2,"espa":3)")
                                     << QList<qint64>{1, 2, 3};
        QTest::newRow("top level") << QByteArray(R"("contracts":1,"diavgeia":2,"espa":3)") << QList<qint64>{1, 2, 3};
        QTest::newRow("neither") << QByteArray(R"("totals":null)") << QList<qint64>{0, 0, 0};
    }

    void publicMoneyCountsAndSources()
    {
        QFETCH(QByteArray, counts);
        m_stand->answer(u"business_public_money"_s, jsonOf(R"({"afm":"099999999","pending":true,)" + counts + R"(,
          "fetched_at":"2025-03-01T00:00:00Z",
          "items":[{"source":"khmdhs","ref":"21SYMV1","amount":1200.5,"item_date":"2024-05-01"},
                   {"source":"diavgeia","ref":"ΨΩ1","title":"Απόφαση"},
                   {"source":"espa","ref":"E1","organization":"ΕΥΔ"},
                   {"source":"khmdhs","ref":"21SYMV2"}]})"));
        PublicMoneyRepository repository(*m_stand->client);
        const std::optional<PublicMoney> money = syncAwait(repository.forBusiness(u"b1"_s));
        QCOMPARE(m_stand->backend->rpcCalls(u"business_public_money"_s).first().body, R"({"p_business":"b1"})");
        QVERIFY(money && money->pending);
        QTEST((QList<qint64>{money->contractCount, money->decisionCount, money->espaCount}), "expected");
        QCOMPARE(money->contracts().size(), 2);
        QVERIFY(money->contracts()[1].isContract());
        QCOMPARE(money->contracts()[1].ref, u"21SYMV2"_s);
        QCOMPARE(money->decisions().first().title, std::optional(u"Απόφαση"_s));
        QCOMPARE(money->espa().first().organization, std::optional(u"ΕΥΔ"_s));
        QVERIFY(!money->espa().first().isContract());
    }

    void malformedPublicDataFails_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("public money without a tax number") << u"business_public_money"_s << QByteArray(R"({"items":[]})");
        QTest::newRow("an item without a reference")
            << u"business_public_money"_s << QByteArray(R"({"afm":"1","items":[{"source":"espa"}]})");
        QTest::newRow("a year's turnover not a number")
            << u"business_financials"_s << QByteArray(R"({"years":[{"fiscal_year":2020,"turnover":"n/a"}]})");
        QTest::newRow("a year as text") << u"business_financials"_s << QByteArray(R"({"years":[{"fiscal_year":"2020"}]})");
    }

    void malformedPublicDataFails()
    {
        QFETCH(QString, procedure);
        QFETCH(QByteArray, answer);
        m_stand->answer(procedure, jsonOf(answer));
        PublicMoneyRepository money(*m_stand->client);
        QVERIFY_THROWS_EXCEPTION(RowError, procedure == u"business_public_money" ? (void)syncAwait(money.forBusiness(u"b1"_s))
                                                                                : (void)syncAwait(insights().financials(u"b1"_s)));
    }

    void statePagesAndSourceLines()
    {
        QCOMPARE(euStateAidSearch().path(), u"/competition/transparency/public"_s);
        QCOMPARE(euStateAidSearch().query(), u"lang=el"_s);
        QCOMPARE(sorefsisSearch().path(), u"/ui/opendata/opendata.zul"_s);
        QVERIFY(publicMoneyAttribution().startsWith(u"Πηγές: ΚΗΜΔΗΣ (CC BY 4.0), Διαύγεια, "_s));
        QVERIFY(publicMoneyAttribution().endsWith(u" (ΕΣΠΑ) — ανοιχτά δεδομένα του Δημοσίου"_s));
    }
};

TESSARO_TEST_GUILESS_MAIN(CompanyDataTest)
#include "test_company_data.moc"

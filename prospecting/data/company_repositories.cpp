/*
 * Fetches public company data and hands it out as the records of company_records. Calls go one of
 * two ways: through the backend client's rpc, or as an HTTP request built by serverRequest with
 * the session's token, whose status is examined before its body is parsed. The VAT and sanctions
 * checks turn a bad status into a ChecksException, while industry answers none and reads through a
 * cache that repositories share by default. The repositories hold the client by reference, so it
 * must outlive them and their running calls.
 */
#include "prospecting/data/company_repositories.h"

#include "platform/backend/backend_client.h"
#include "platform/net/http_client.h"
#include "prospecting/core/app_config.h"
#include "prospecting/core/i18n.h"
#include "prospecting/data/public_rows.h"

#include <build_settings.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::OrderedMembers;

namespace prospecting {
namespace {

constexpr auto cacheLife = 12h;

OrderedMembers businessParam(const QString &businessId)
{
    return {{u"p_business"_s, businessId}};
}

// A GET to the maker's server with the signed-in user's token.
platform::HttpRequest serverRequest(platform::BackendClient &client, const QUrl &server, const QString &path,
                                    const platform::QueryItems &query, std::chrono::milliseconds timeout)
{
    // The two paths meet in one slash: a server path of "/api/" loses its last character, so
    // adding "/licensing/x" gives "/api/licensing/x". The query is set in strict mode because
    // encodedQuery has already encoded it.
    QUrl url = server;
    url.setPath(server.path().chopped(server.path().endsWith(u'/') ? 1 : 0) + path);
    if (!query.isEmpty())
        url.setQuery(platform::encodedQuery(query), QUrl::StrictMode);
    const auto &session = client.auth().session();
    platform::HttpRequest request;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + (session ? session->accessToken.toUtf8() : QByteArray())}};
    request.deadline = timeout;
    return request;
}

// The query of a check: the value, and the language when it is English.
platform::QueryItems checkQuery(const QString &name, const QString &value)
{
    platform::QueryItems query{{name, value}};
    if (I18n::isEnglish())
        query.append({u"lang"_s, u"en"_s});
    return query;
}

// The JSON object of a check's answer: 429 is the daily limit, any other
// status than 200 the given unavailability.
QJsonObject checkAnswer(const platform::HttpAnswer &answer, const QString &unavailable)
{
    // Tested before the general case, or the daily limit would be reported as an outage.
    if (answer.status == 429)
        throw ChecksException(prospecting::tr(u"Όριο ελέγχων για σήμερα."_s));
    if (answer.status != 200)
        throw ChecksException(prospecting::tr(unavailable));
    // A body that does not parse becomes null and is left to rows::object, like an answer that is
    // JSON but no object.
    const std::optional<QJsonValue> body = platform::parseJsonValue(answer.body);
    return rows::object(body.value_or(QJsonValue()));
}

// Takes the task by value so that the coroutine frame owns it while waiting; a reference would
// dangle once similar() or sameAddress() has returned.
QCoro::Task<QList<RelatedCompany>> companiesOf(QCoro::Task<QJsonValue> answer)
{
    const QJsonValue value = co_await std::move(answer);
    if (!value.isArray())
        co_return QList<RelatedCompany>();
    co_return rows::records<RelatedCompany>(value);
}

} // namespace

std::shared_ptr<IndustryStatsCache> IndustryStatsCache::process()
{
    static const auto cache = std::make_shared<IndustryStatsCache>();
    return cache;
}

QUrl defaultServerUrl()
{
    return QUrl(QStringLiteral(TALLIBO_SERVER_URL));
}

CompanyInsightsRepository::CompanyInsightsRepository(platform::BackendClient &client, QUrl statsServer,
                                                     std::chrono::milliseconds timeout,
                                                     std::shared_ptr<IndustryStatsCache> cache)
    : m_client(client)
    , m_statsServer(std::move(statsServer))
    , m_timeout(timeout)
    , m_cache(std::move(cache))
{
}

// Not a coroutine itself: the call is made here, and the returned task no longer uses the
// repository.
QCoro::Task<QList<RelatedCompany>> CompanyInsightsRepository::similar(QString businessId)
{
    return companiesOf(m_client.rpc(u"business_similar"_s, businessParam(businessId)));
}

QCoro::Task<QList<RelatedCompany>> CompanyInsightsRepository::sameAddress(QString businessId)
{
    return companiesOf(m_client.rpc(u"business_same_address"_s, businessParam(businessId)));
}

QCoro::Task<std::optional<BusinessFinancials>> CompanyInsightsRepository::financials(QString businessId)
{
    return answers::recordIfObject<BusinessFinancials>(m_client.rpc(u"business_financials"_s, businessParam(businessId)));
}

QCoro::Task<std::optional<IndustryStats>> CompanyInsightsRepository::industry(QString division)
{
    // This copy of the pointer keeps the cache alive if the repository is destroyed during the
    // request.
    const std::shared_ptr<IndustryStatsCache> cache = m_cache;
    // Fetches when there is no file or when its age is over 12 hours, 43,200,000 ms; at exactly
    // that age the file is still used.
    if (!cache->file || cache->fetchedAt.msecsTo(cache->now()) > std::chrono::milliseconds(cacheLife).count()) {
        const platform::HttpAnswer answer = co_await platform::httpExchange(
            serverRequest(m_client, m_statsServer, u"/site-data/kad-industry-stats.json"_s, {}, m_timeout));
        // A failed refresh gives none even if an older file is held. That file and its time stay
        // as they are, so the next call tries again.
        if (answer.status != 200)
            co_return std::nullopt;
        // The time is set after the file, so if rows::object throws, the earlier file and its age
        // are unchanged.
        cache->file = rows::object(platform::parseJsonValue(answer.body).value_or(QJsonValue()));
        cache->fetchedAt = cache->now();
    }
    const QJsonValue found = cache->file->value("divisions"_L1).toObject().value(division);
    if (!found.isObject())
        co_return std::nullopt;
    co_return IndustryStats::fromDivision(found.toObject(), rows::optionalText(*cache->file, "source"_L1));
}

// The address is settled once, at construction; a later change of the configured one does not
// reach this object.
ChecksRepository::ChecksRepository(platform::BackendClient &client, std::optional<QUrl> server,
                                   ChecksTimeouts timeouts)
    : m_client(client)
    , m_server(server.value_or(AppConfig::backendUrl()))
    , m_timeouts(timeouts)
{
}

QCoro::Task<ViesCheck> ChecksRepository::vies(QString businessId)
{
    // The repository may be gone when the first answer comes: the frame keeps its own.
    platform::BackendClient &client = m_client;
    const QUrl server = m_server;
    const std::chrono::milliseconds timeout = m_timeouts.vies;
    const QJsonValue gemi = co_await client.rpc(u"business_gemi"_s, businessParam(businessId));
    const QJsonValue afm = gemi.toObject().value("afm"_L1);
    // Without a usable tax number the VAT request is not made, and the record returned has checked
    // false.
    if (!afm.isString() || afm.toString().isEmpty())
        co_return ViesCheck();
    const platform::HttpAnswer answer = co_await platform::httpExchange(
        serverRequest(client, server, u"/licensing/v1/checks/vies"_s, checkQuery(u"vat"_s, afm.toString()), timeout));
    co_return ViesCheck::fromRow(
        checkAnswer(answer, u"Ο έλεγχος VIES δεν είναι διαθέσιμος τώρα· δοκίμασε σε λίγο."_s));
}

// The request is complete before the coroutine first waits, and only the answer is used
// afterwards, so the members need no copies here as they do in vies.
QCoro::Task<SanctionsCheck> ChecksRepository::sanctions(QString companyName)
{
    const platform::HttpAnswer answer = co_await platform::httpExchange(
        serverRequest(m_client, m_server, u"/licensing/v1/checks/sanctions"_s, checkQuery(u"name"_s, companyName),
                      m_timeouts.sanctions));
    co_return SanctionsCheck::fromRow(
        checkAnswer(answer, u"Ο έλεγχος δεν είναι διαθέσιμος τώρα· δοκίμασε σε λίγο."_s));
}

QCoro::Task<std::optional<DebtorCheck>> ChecksRepository::debtor(QString businessId)
{
    return answers::recordIfObject<DebtorCheck>(m_client.rpc(u"business_debtor"_s, businessParam(businessId)));
}

QCoro::Task<std::optional<PublicMoney>> PublicMoneyRepository::forBusiness(QString businessId)
{
    return answers::recordIfObject<PublicMoney>(m_client.rpc(u"business_public_money"_s, businessParam(businessId)));
}

} // namespace prospecting

#pragma once

#include "platform/errors/app_error.h"
#include "prospecting/data/company_records.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class BackendClient;
}

// The repositories of public data about the company behind a business. Most
// of it comes from the backend's procedures; the VAT and sanctions checks and
// the industry statistics are HTTPS requests to the maker's server with the
// signed-in user's access token. Failures of the backend and of the network
// reach the caller unchanged; a malformed answer fails with RowError.
namespace prospecting {

// A check that could not be made; its message is ready to show.
class ChecksException : public platform::AppError
{
public:
    using AppError::AppError;
};

// The one copy of the industry statistics file of the process, kept for 12 hours.
struct IndustryStatsCache
{
    std::optional<QJsonObject> file;
    QDateTime fetchedAt;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    static std::shared_ptr<IndustryStatsCache> process();
};

// The maker's server of this build, whatever the override.
QUrl defaultServerUrl();

class CompanyInsightsRepository
{
public:
    explicit CompanyInsightsRepository(platform::BackendClient &client, QUrl statsServer = defaultServerUrl(),
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                       std::shared_ptr<IndustryStatsCache> cache = IndustryStatsCache::process());

    // Non-list answers give the empty list.
    QCoro::Task<QList<RelatedCompany>> similar(QString businessId);
    QCoro::Task<QList<RelatedCompany>> sameAddress(QString businessId);
    QCoro::Task<std::optional<BusinessFinancials>> financials(QString businessId);
    // The statistics of the two-digit division, or none.
    QCoro::Task<std::optional<IndustryStats>> industry(QString division);

private:
    platform::BackendClient &m_client;
    QUrl m_statsServer;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<IndustryStatsCache> m_cache;
};

struct ChecksTimeouts
{
    std::chrono::milliseconds vies = std::chrono::seconds(40);
    std::chrono::milliseconds sanctions = std::chrono::seconds(30);
};

class ChecksRepository
{
public:
    // The server: the backend override when one is set, else the default.
    explicit ChecksRepository(platform::BackendClient &client, std::optional<QUrl> server = std::nullopt,
                              ChecksTimeouts timeouts = {});

    // The EU VAT check of the business's tax number; unchecked without one.
    QCoro::Task<ViesCheck> vies(QString businessId);
    QCoro::Task<SanctionsCheck> sanctions(QString companyName);
    QCoro::Task<std::optional<DebtorCheck>> debtor(QString businessId);

private:
    platform::BackendClient &m_client;
    QUrl m_server;
    ChecksTimeouts m_timeouts;
};

class PublicMoneyRepository
{
public:
    explicit PublicMoneyRepository(platform::BackendClient &client)
        : m_client(client)
    {
    }

    QCoro::Task<std::optional<PublicMoney>> forBusiness(QString businessId);

private:
    platform::BackendClient &m_client;
};

} // namespace prospecting

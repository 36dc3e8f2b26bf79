#pragma once

#include "prospecting/data/gemi_records.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace platform {
class BackendClient;
}

namespace prospecting {

// The registry data of the team's businesses and the radars over new
// registry companies, through the backend's procedures and one table.
// Failures of the backend reach the caller unchanged; a malformed answer fails
// with RowError. Holds nothing but the client.
class GemiRepository
{
public:
    static constexpr int leadsLimit = 1000;

    explicit GemiRepository(platform::BackendClient &client)
        : m_client(client)
    {
    }

    // The record linked to the business, or none.
    QCoro::Task<std::optional<BusinessGemi>> forBusiness(QString businessId);
    QCoro::Task<QList<GemiSuggestion>> suggestions(QString businessId);
    // Links the business to the registry company (confirm) or rejects the suggestion.
    QCoro::Task<> decide(QString businessId, qint64 arGemi, bool confirm);

    // Newest first.
    QCoro::Task<QList<GemiRadar>> radars();
    // Saves a new radar (no id) or an existing one; how many companies it finds now.
    QCoro::Task<qint64> saveRadar(std::optional<QString> id, QString name, QStringList kad, QStringList prefectures,
                                  QStringList legalTypes, bool active);
    QCoro::Task<> deleteRadar(QString id);
    // The leads of one radar (or all) in one status (or all); query trimmed by the caller.
    QCoro::Task<QList<GemiLead>> leads(bool favoritesOnly, QString query, std::optional<QString> radarId,
                                       std::optional<GemiLeadStatus> status);
    // A status or note left out keeps the lead's own.
    QCoro::Task<> updateLead(qint64 arGemi, bool favorite, std::optional<GemiLeadStatus> status,
                             std::optional<QString> note);
    QCoro::Task<GemiOptions> options(QStringList kad);
    // Activity codes and their descriptions matching the query.
    QCoro::Task<QList<std::pair<QString, QString>>> searchActivities(QString query);
    QCoro::Task<bool> digestEnabled();
    QCoro::Task<> setDigest(bool enabled);

private:
    platform::BackendClient &m_client;
};

} // namespace prospecting

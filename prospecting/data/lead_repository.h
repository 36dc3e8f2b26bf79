#pragma once

#include "platform/backend/backend_query.h"
#include "platform/json/ordered_json.h"
#include "prospecting/data/records.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace platform {
class BackendClient;
class RealtimeChannel;
struct RpcPage;
} // namespace platform

// The prospecting application's gateway to the hosted backend: each operation
// is one request (or a fixed series), its answer read into records. Failures
// of the backend reach the caller unchanged; a malformed answer fails with
// RowError. Holds no state besides the client, which it never closes.
namespace prospecting {

// Rows of a paged read with a cap, and whether the cap cut off further rows.
struct CappedRows
{
    QJsonArray rows;
    bool cut = false;
};

class LeadRepository : public QObject
{
    Q_OBJECT

public:
    // The filter parameters of the map reads: the nine of the filter set, in their order.
    using FilterParams = platform::OrderedMembers;

    static constexpr int mapLimit = 3000;
    static constexpr int searchLimit = 12;
    static constexpr int exportCap = 50000;
    static constexpr int exportPage = 5000;
    static constexpr int assignmentsPage = 500;
    static constexpr int assignmentsCap = 100000;

    explicit LeadRepository(platform::BackendClient &client, QObject *parent = nullptr);

    // The signed-in user's id, or none.
    std::optional<QString> currentUserId() const;

    // Map and list reads.
    QCoro::Task<QList<MapPin>> pins(Bbox box, FilterParams filters);
    QCoro::Task<QList<MapCluster>> clusters(Bbox box, FilterParams filters);
    QCoro::Task<QList<Business>> inBbox(Bbox box, FilterParams filters);
    QCoro::Task<QMap<QString, qint64>> statusCounts(FilterParams filters);
    QCoro::Task<std::optional<Business>> businessById(QString businessId);
    QCoro::Task<QJsonArray> searchBusinesses(QString query);
    // At most exportCap rows in pages of exportPage; `progress` gets the rows gathered so far.
    QCoro::Task<CappedRows> exportRows(FilterParams filters, std::function<void(int)> progress);
    QCoro::Task<QList<Business>> favorites();
    QCoro::Task<QSet<QString>> favoriteIds();
    QCoro::Task<QJsonObject> myDay();
    QCoro::Task<QList<AgendaItem>> todayAgenda();

    // Work on one business.
    QCoro::Task<> saveStatus(QString teamId, QString businessId, platform::OrderedMembers fields);
    QCoro::Task<bool> undoChange(QString businessId, QString teamId, platform::OrderedMembers expected,
                                 platform::OrderedMembers before);
    QCoro::Task<QList<HistoryEntry>> history(QString businessId);
    QCoro::Task<QString> logCall(QString teamId, QString businessId);
    QCoro::Task<> setCallOutcome(QString callId, QString outcome, std::optional<QString> note);
    QCoro::Task<> setFavorite(QString businessId, bool on);
    QCoro::Task<QList<TeamTag>> tags();
    QCoro::Task<TeamTag> createTag(QString teamId, QString name, QString color);
    QCoro::Task<> deleteTag(QString teamId, QString tagId);
    QCoro::Task<> setBusinessTag(QString teamId, QString businessId, QString tagId, bool on);
    QCoro::Task<QList<CallScript>> scripts();
    // Replaces the team's script of the category (none: the general one); a
    // blank body only removes it. A failed insert puts the old script back.
    QCoro::Task<> saveScript(QString teamId, std::optional<QString> categoryId, QString body);
    QCoro::Task<> reportBusiness(QString teamId, QString businessId, QString kind, std::optional<QString> note);
    QCoro::Task<> markDoNotCall(QString businessId, QString reason);
    QCoro::Task<> eraseBusiness(QString businessId, QString reason);
    QCoro::Task<> saveGooglePlaceId(QString businessId, QString placeId);
    // The Google lookups the user has left today.
    QCoro::Task<qint64> registerGoogleLookup(QString businessId);

    // Live updates: channels subscribed at once; their events come as signals.
    platform::RealtimeChannel *watchNotifications(const QString &userId);
    platform::RealtimeChannel *watchTeamStatus(const QString &teamId);
    QCoro::Task<> unwatch(platform::RealtimeChannel *channel);

    // Reference data and their offline copies (null: no usable copy).
    QCoro::Task<QList<Area>> areas();
    std::optional<QList<Area>> cachedAreas() const;
    QCoro::Task<QList<BusinessCategory>> categories();
    std::optional<QList<BusinessCategory>> cachedCategories() const;
    QCoro::Task<QSet<QString>> teamInterests();
    std::optional<QSet<QString>> cachedInterests() const;
    QCoro::Task<> setTeamInterests(QStringList categoryIds);

    // The sales team.
    QCoro::Task<TeamContext> team();
    QCoro::Task<QMap<QString, QSet<QString>>> assignments();
    // Deletes the areas no longer wanted, then inserts the new ones; a failed
    // insert puts the deleted ones back.
    QCoro::Task<> setAssignments(QString memberId, QSet<QString> wanted, QSet<QString> current);
    QCoro::Task<QString> createInvite();
    QCoro::Task<> acceptInvite(QString code);
    QCoro::Task<> removeMember(QString memberId);
    QCoro::Task<QJsonArray> areaCoverage();
    QCoro::Task<QJsonArray> memberStats();
    QCoro::Task<> setDailyCallGoal(int goal);
    QCoro::Task<QJsonArray> businessAssignments();
    QCoro::Task<std::optional<QString>> businessAssignee(QString businessId, QString teamId);
    QCoro::Task<> setBusinessAssignee(QString businessId, QString userId);
    QCoro::Task<QJsonObject> businessQuality(QString businessId);
    QCoro::Task<bool> isAppAdmin();
    QCoro::Task<bool> ping();

    // The day plan; a day is "yyyy-MM-dd".
    QCoro::Task<> saveRoute(QDate day, QString teamId, QStringList businessIds);
    QCoro::Task<std::optional<QStringList>> savedRoute(QDate day, QString teamId);
    QCoro::Task<QJsonArray> routeAppointments(QDate day);

    // Administration.
    QCoro::Task<QJsonArray> openReports();
    QCoro::Task<QJsonArray> teamQualityReports(QString teamId);
    QCoro::Task<> resolveReport(QString reportId);
    QCoro::Task<QJsonArray> doNotCallList();
    QCoro::Task<> unmarkDoNotCall(QString entryId);
    QCoro::Task<QJsonArray> possibleDuplicates();
    QCoro::Task<> reviewDuplicatePair(QString firstId, QString secondId, QString action, QString primaryId);

    // New-business proposals.
    QCoro::Task<QJsonArray> businessSubmissions(bool pendingOnly = false);
    QCoro::Task<QString> submitBusiness(platform::OrderedMembers form);
    QCoro::Task<> reviewSubmission(QString submissionId, QString action, std::optional<QString> existingId,
                                   std::optional<QString> note);
    QCoro::Task<QJsonArray> submissionMatches(QString submissionId);

    // Alerts, notifications and import.
    QCoro::Task<QList<AlertSubscription>> subscriptions();
    QCoro::Task<> saveSubscription(bool active, QStringList areaIds, QStringList categoryIds,
                                   std::optional<QString> subscriptionId, QString teamId);
    QCoro::Task<> deleteSubscription(QString teamId, QString subscriptionId);
    QCoro::Task<QList<AppNotification>> notifications();
    QCoro::Task<> markNotificationsRead(QSet<QString> notificationIds);
    QCoro::Task<QJsonObject> importCsv(QJsonArray csvRows);

Q_SIGNALS:
    // A change of the watched user's notifications.
    void notificationsChanged();
    // A new or changed status row of the watched team.
    void teamStatusChanged(const QJsonObject &row);

private:
    // The signed-in user's id; fails without one.
    QString requireUser() const;
    // A procedure's answer in pages of `pageSize`, ordered by `orderColumn`
    // so pages neither repeat nor skip rows; at most `cap` rows. A page of more
    // rows than asked for is cut to them, and it or a page equal to the one
    // before ends the read as cut.
    QCoro::Task<CappedRows> pagedRpc(QString function, platform::OrderedMembers params, QString orderColumn,
                                     int pageSize, int cap, std::function<void(int)> progress);
    // Deletes the matching rows, then inserts; when the insert fails the
    // deleted rows are written back and the failure goes on.
    QCoro::Task<> replaceRows(platform::TableQuery deletion, QList<platform::OrderedMembers> inserted);

    platform::BackendClient &m_client;
};

} // namespace prospecting

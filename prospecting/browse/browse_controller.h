#pragma once

#include "platform/json/ordered_json.h"
#include "prospecting/browse/browse_connection.h"
#include "prospecting/browse/browse_reference.h"
#include "prospecting/browse/browse_selection.h"
#include "prospecting/browse/call_session.h"
#include "prospecting/browse/day_and_notifications.h"
#include "prospecting/browse/filters.h"
#include "prospecting/browse/map_query.h"
#include "prospecting/browse/status_writes.h"
#include "prospecting/core/card_enums.h"
#include "prospecting/data/google_places.h"
#include "prospecting/data/records.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace prospecting {

class LeadRepository;

// The waits of the controller; tests shorten them.
struct BrowseTimings
{
    std::chrono::milliseconds connectionCheck{20000};
    std::chrono::milliseconds pingTimeout{5000};
    std::chrono::milliseconds boxSettle{250};
    std::chrono::milliseconds viewSave{1000};
};

struct GoogleLookup
{
    std::optional<GoogleDetails> details; // none when Google does not know the business
    qint64 remaining = 0;                 // lookups left today
};

// The prospecting application's shared browse state, owned by the tab shell
// and handed down to every screen. Its state lives in parts, each with its
// own changed(): the reference data, the map query, the selection, the
// status writes with their undo, the call session, the day with the
// notifications and the connection. The screens read the parts and call
// the operations; the controller and the parts write. After each change the
// changed parts signal, then businessChanged() for each business whose
// shown fields changed, then changed() for those who want everything.
class BrowseController : public QObject
{
    Q_OBJECT

public:
    explicit BrowseController(LeadRepository &repository, BrowseTimings timings = {}, QObject *parent = nullptr);

    // Loading.
    QCoro::Task<> init(Filters filters);
    void dispose();
    void setFilters(const Filters &filters);
    QCoro::Task<> reload();
    QCoro::Task<> retryConnection();
    // The pins, with the selection's own when no pin shows it.
    QList<MapPin> mapPins() const;
    // The selection or a list row of that id.
    std::optional<Business> byId(const std::optional<QString> &id) const;
    QCoro::Task<QJsonArray> search(QString text);

    // Work on one business.
    QCoro::Task<> updateStatus(QString id, platform::OrderedMembers changes);
    QCoro::Task<> setStatus(QString id, LeadStatus status);
    QCoro::Task<bool> undoLastChange();
    QCoro::Task<std::optional<QString>> logCall(QString id);
    QCoro::Task<> setCallOutcome(QString callId, CallOutcome outcome, QString note);
    QCoro::Task<> toggleFavorite(QString id);
    QCoro::Task<> toggleTag(QString id, QString tagId);
    QCoro::Task<std::optional<TeamTag>> createTag(QString name, QString color);
    QCoro::Task<> report(QString id, ReportKind kind, QString note);
    QCoro::Task<> doNotCall(QString id, QString reason);
    QCoro::Task<> erase(QString id, QString reason);
    QCoro::Task<GoogleLookup> googleDetails(PlaceLookup &places, QString id);
    QCoro::Task<QList<HistoryEntry>> history(QString id);
    QCoro::Task<QList<Business>> favorites();
    // "user:team", the scope of the card's unsaved notes.
    std::optional<QString> draftScopeId() const;
    QCoro::Task<QJsonArray> exportRows(std::function<void(int)> progress);
    // The filter in one line, for the export.
    QString describeFilters() const;

    // The parts.
    BrowseReference &reference() { return m_reference; }
    const BrowseReference &reference() const { return m_reference; }
    MapQuery &query() { return m_query; }
    const MapQuery &query() const { return m_query; }
    BrowseSelection &selection() { return m_selection; }
    const BrowseSelection &selection() const { return m_selection; }
    const StatusWrites &writes() const { return m_writes; }
    CallSession &callSession() { return m_callSession; }
    const CallSession &callSession() const { return m_callSession; }
    DayAndNotifications &day() { return m_day; }
    const DayAndNotifications &day() const { return m_day; }
    BrowseConnection &connection() { return m_connection; }
    const BrowseConnection &connection() const { return m_connection; }

    bool disposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();
    // The business's shown fields changed: keys of its status row ("status",
    // "notes", ..., "tag_ids", "google_place_id"), or "hidden" when it left
    // the view.
    void businessChanged(const QString &id, const QStringList &fields);

private:
    // Announces what changed: the parts written since the last time, the businesses, then changed().
    void notify();
    std::array<BrowsePart *, 7> ownedParts();
    // Whether a start of this generation may go on.
    bool startCurrent(quint64 start) const;
    void startLoads();
    void replace(const QString &id, const std::function<Business(const Business &)> &transform);
    void remove(const QString &id);
    void noteBusinessChange(const QString &id, const QStringList &fields);
    void onRealtimeRow(const QJsonObject &row);

    LeadRepository &m_repository;
    BrowseReference m_reference;
    MapQuery m_query;
    BrowseSelection m_selection;
    StatusWrites m_writes;
    CallSession m_callSession;
    DayAndNotifications m_day;
    BrowseConnection m_connection;
    // Businesses changed since the last announcement, with their fields.
    QList<std::pair<QString, QStringList>> m_businessChanges;
    quint64 m_startGeneration = 0;
    bool m_disposed = false;
};

} // namespace prospecting

#pragma once

#include "platform/json/ordered_json.h"
#include "prospecting/browse/filters.h"
#include "prospecting/core/card_enums.h"
#include "prospecting/data/google_places.h"
#include "prospecting/data/records.h"

#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class RealtimeChannel;
}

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

// A business to go to: a stop of a call session, or where the map should move.
struct MapSpot
{
    QString id;
    double lat = 0;
    double lng = 0;
};

struct MapView
{
    double lat = 0;
    double lng = 0;
    double zoom = 0;
};

// The one change that can be undone: what the written keys held before and
// what was written.
struct UndoRecord
{
    platform::OrderedMembers before;
    platform::OrderedMembers expected;
    QString id;
    QString teamId;
};

struct GoogleLookup
{
    std::optional<GoogleDetails> details; // none when Google does not know the business
    qint64 remaining = 0;                 // lookups left today
};

// The prospecting application's shared browse state: the sales team's
// reference data, the filter and map box with what is loaded for them
// (clusters, pins or list rows), the selection, the status counts, the one
// undo, the call session, the day figures, the notifications, the server
// check and the live channels. Every change ends in changed(). Overlapping
// loads keep only the newest answer (generation counters).
class BrowseController : public QObject
{
    Q_OBJECT

public:
    static constexpr int rowLimit = 3000;    // the backend's cap of pins and rows per box
    static constexpr int pinsUpTo = 1500;    // below the pins zoom, pins replace clusters holding this many
    static constexpr double pinsZoom = 16;   // from this zoom on the map asks for pins

    explicit BrowseController(LeadRepository &repository, BrowseTimings timings = {}, QObject *parent = nullptr);
    ~BrowseController() override;

    // Loading and state (the screens read, only the controller writes).
    QCoro::Task<> init(Filters filters);
    void dispose();
    void setFilters(const Filters &filters);
    void setBbox(const Bbox &box);
    QCoro::Task<> reload();
    QCoro::Task<> retryConnection();
    QCoro::Task<> checkConnection();
    bool markDirty();
    // The backend's row cap was reached: the user should zoom in.
    bool hitLimit() const;
    // The pins, with the selection's own when no pin shows it.
    QList<MapPin> mapPins() const;
    std::optional<Area> area(const QString &id) const;
    std::optional<BusinessCategory> category(const QString &id) const;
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
    std::optional<QString> scriptFor(const std::optional<QString> &categoryId) const;
    // "user:team", the scope of the card's unsaved notes.
    std::optional<QString> draftScopeId() const;
    QCoro::Task<QJsonArray> exportRows(std::function<void(int)> progress);
    // The filter in one line, for the export.
    QString describeFilters() const;

    // The call session.
    void startSession(QList<MapSpot> stops, int start = 0);
    bool inSession() const;
    bool hasNext() const;
    std::optional<MapSpot> nextInSession();
    void stopSession();
    void syncSession(const QString &id);
    QString sessionLabel() const;

    // The day, the notifications and the map's focus.
    QCoro::Task<> refreshDay();
    QCoro::Task<> setDailyCallGoal(int goal);
    QCoro::Task<> refreshNotifications();
    QCoro::Task<> markRead(QSet<QString> ids);
    int unreadCount() const;
    void focusOn(const QString &id, double lat, double lng);
    QList<BusinessCategory> visibleCategories() const;

    // Written by the browse page too.
    void setLastView(const std::optional<MapView> &view) { m_lastView = view; }
    void clearFocusRequest() { m_focusRequest.reset(); }

    const QSet<QString> &favoriteIds() const { return m_favoriteIds; }
    std::optional<bool> reachable() const { return m_reachable; }
    bool checking() const { return m_checking; }
    const std::optional<UndoRecord> &lastChange() const { return m_lastChange; }
    bool undoing() const { return m_undoing; }
    const QList<BusinessCategory> &categories() const { return m_categories; }
    const QList<Area> &areas() const { return m_areas; }
    const std::optional<TeamContext> &team() const { return m_team; }
    const QSet<QString> &myAreaIds() const { return m_myAreaIds; }
    bool isAdmin() const { return m_isAdmin; }
    const QSet<QString> &interests() const { return m_interests; }
    const QList<TeamTag> &tags() const { return m_tags; }
    const QList<CallScript> &scripts() const { return m_scripts; }
    const QList<MapSpot> &session() const { return m_session; }
    int sessionIndex() const { return m_sessionIndex; }
    const QMap<QString, qint64> &counts() const { return m_counts; }
    std::optional<qint64> total() const { return m_total; }
    int agendaCount() const { return m_agendaCount; }
    const QJsonObject &myDay() const { return m_myDay; }
    const std::optional<MapView> &lastView() const { return m_lastView; }
    const std::optional<MapSpot> &focusRequest() const { return m_focusRequest; }
    bool dirty() const { return m_dirty; }
    const Filters &filters() const { return m_filters; }
    const std::optional<Bbox> &bbox() const { return m_bbox; }
    const QList<Business> &rows() const { return m_rows; }
    const QList<MapPin> &pins() const { return m_pins; }
    const QList<MapCluster> &clusters() const { return m_clusters; }
    const std::optional<Business> &selected() const { return m_selected; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<AppNotification> &notifications() const { return m_notifications; }
    bool ready() const { return m_ready; }
    bool disposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

private:
    // The status writes of one business still under way, in the order they
    // were made, over what the server last confirmed of the written keys.
    struct PendingWrite
    {
        quint64 number = 0;
        platform::OrderedMembers changes;
    };
    struct BusinessWrites
    {
        QJsonObject confirmed;
        QList<PendingWrite> pending;
        QFuture<void> last; // ends when the newest write has ended
    };

    void notify();
    platform::OrderedMembers filterParams() const;
    // Whether a start of this generation may go on.
    bool startCurrent(quint64 start) const;
    // Keeps the read's answer in the field and notifies; a failed read keeps the old value.
    template<typename T>
    QCoro::Task<> keepRead(QCoro::Task<T> read, T BrowseController::*field);
    void removeChannels();
    void startLoads();
    QCoro::Task<> refreshBusinesses();
    QCoro::Task<> refreshCount();
    QCoro::Task<> loadSelected(std::optional<QString> id);
    void replace(const QString &id, const std::function<Business(const Business &)> &transform);
    void remove(const QString &id);
    void saveViewSoon();
    void saveView();
    void onRealtimeRow(const QJsonObject &row);
    // The business's status row with the changes laid over it.
    static QJsonObject rowWith(const Business &business, const platform::OrderedMembers &changes);
    // After a failed write: its keys shown as confirmed, with the later pending writes on top.
    void rollBack(const QString &id, const platform::OrderedMembers &failed);

    LeadRepository &m_repository;
    BrowseTimings m_timings;

    QSet<QString> m_favoriteIds;
    std::optional<bool> m_reachable;
    bool m_checking = false;
    quint64 m_checkGeneration = 0;
    QTimer m_connectionTimer;
    std::optional<UndoRecord> m_lastChange;
    bool m_undoing = false;
    QList<BusinessCategory> m_categories;
    QList<Area> m_areas;
    std::optional<TeamContext> m_team;
    QSet<QString> m_myAreaIds;
    bool m_isAdmin = false;
    QSet<QString> m_interests;
    QList<TeamTag> m_tags;
    QList<CallScript> m_scripts;
    QList<MapSpot> m_session;
    int m_sessionIndex = -1;
    QMap<QString, qint64> m_counts;
    std::optional<qint64> m_total;
    int m_agendaCount = 0;
    QJsonObject m_myDay;
    std::optional<MapView> m_lastView;
    std::optional<MapSpot> m_focusRequest;
    bool m_dirty = false;
    Filters m_filters;
    std::optional<Bbox> m_bbox;
    QList<Business> m_rows;
    QList<MapPin> m_pins;
    std::optional<Business> m_selected;
    quint64 m_selectGeneration = 0;
    QList<MapCluster> m_clusters;
    bool m_loading = false;
    std::optional<QString> m_error;
    platform::RealtimeChannel *m_statusChannel = nullptr;
    platform::RealtimeChannel *m_notificationsChannel = nullptr;
    QList<AppNotification> m_notifications;
    QTimer m_bboxTimer;
    quint64 m_loadGeneration = 0;
    quint64 m_countGeneration = 0;
    quint64 m_startGeneration = 0;
    bool m_disposed = false;
    bool m_ready = false;
    QTimer m_saveViewTimer;
    QHash<QString, BusinessWrites> m_writes;
    quint64 m_writeNumber = 0;
};

template<typename T>
QCoro::Task<> BrowseController::keepRead(QCoro::Task<T> read, T BrowseController::*field)
{
    const QPointer<BrowseController> alive(this);
    try {
        T value = co_await std::move(read);
        if (!alive)
            co_return;
        this->*field = std::move(value);
        notify();
    } catch (const std::exception &) {
        // The old value stays.
    }
}

} // namespace prospecting

#include "prospecting/browse/browse_controller.h"

#include "platform/backend/realtime_client.h"
#include "platform/concurrency/lifetime_guard.h"
#include "prospecting/core/app_cache.h"
#include "prospecting/core/connection_errors.h"
#include "prospecting/data/lead_repository.h"

#include <QCoro/QCoroTimer>

#include <utility>

using namespace Qt::StringLiterals;

// State and loading: start-up, the box loads, counts, selection, the live
// channels and the server check.
namespace prospecting {
namespace {

// The work's answer; false when it fails or takes longer than the limit.
QCoro::Task<bool> answerWithin(QCoro::Task<bool> work, std::chrono::milliseconds limit)
{
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    auto answer = std::make_shared<std::optional<bool>>();
    auto settle = [](QCoro::Task<bool> pending, std::shared_ptr<QTimer> wake,
                     std::shared_ptr<std::optional<bool>> result) -> QCoro::Task<> {
        bool value = false;
        try {
            value = co_await std::move(pending);
        } catch (const std::exception &) {
            value = false;
        }
        *result = value;
        wake->start(0);
    };
    timer->start(limit);
    auto settling = settle(std::move(work), timer, answer);
    co_await timer.get();
    co_return answer->value_or(false);
}

// The sales team's reference data, read all at once.
struct ReferenceData
{
    QList<BusinessCategory> categories;
    QList<Area> areas;
    TeamContext team;
    QMap<QString, QSet<QString>> assignments;
    bool isAdmin = false;
    QSet<QString> interests;
    QList<TeamTag> tags;
    QList<CallScript> scripts;
};

// Waits for the read whatever came before it, keeping the first failure.
template<typename T>
QCoro::Task<> settle(QCoro::Task<T> read, T &into, std::exception_ptr &failure)
{
    try {
        into = co_await std::move(read);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

// Every read is waited for, even after one failed: none may outlive the start.
QCoro::Task<ReferenceData> fetchReference(LeadRepository &repository)
{
    auto categories = repository.categories();
    auto areas = repository.areas();
    auto team = repository.team();
    auto assignments = repository.assignments();
    auto isAdmin = repository.isAppAdmin();
    auto interests = repository.teamInterests();
    auto tags = repository.tags();
    auto scripts = repository.scripts();
    ReferenceData data;
    std::exception_ptr failure;
    co_await settle(std::move(categories), data.categories, failure);
    co_await settle(std::move(areas), data.areas, failure);
    co_await settle(std::move(team), data.team, failure);
    co_await settle(std::move(assignments), data.assignments, failure);
    co_await settle(std::move(isAdmin), data.isAdmin, failure);
    co_await settle(std::move(interests), data.interests, failure);
    co_await settle(std::move(tags), data.tags, failure);
    co_await settle(std::move(scripts), data.scripts, failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return data;
}

// The first entry with the id.
template<typename Record>
std::optional<Record> firstWithId(const QList<Record> &records, const QString &id)
{
    for (const Record &record : records) {
        if (record.id == id)
            return record;
    }
    return std::nullopt;
}

} // namespace

BrowseController::BrowseController(LeadRepository &repository, BrowseTimings timings, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_timings(timings)
{
    m_connectionTimer.setInterval(m_timings.connectionCheck);
    connect(&m_connectionTimer, &QTimer::timeout, this, [this] { checkConnection(); });
    m_bboxTimer.setSingleShot(true);
    m_bboxTimer.setInterval(m_timings.boxSettle);
    connect(&m_bboxTimer, &QTimer::timeout, this, [this] { refreshBusinesses(); });
    m_saveViewTimer.setSingleShot(true);
    m_saveViewTimer.setInterval(m_timings.viewSave);
    connect(&m_saveViewTimer, &QTimer::timeout, this, &BrowseController::saveView);
    connect(&m_repository, &LeadRepository::teamStatusChanged, this, &BrowseController::onRealtimeRow);
    connect(&m_repository, &LeadRepository::notificationsChanged, this, [this] {
        if (!m_disposed)
            refreshNotifications();
    });
}

BrowseController::~BrowseController()
{
    removeChannels();
}

void BrowseController::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

platform::OrderedMembers BrowseController::filterParams() const
{
    return m_filters.toRpcParams(m_myAreaIds);
}

bool BrowseController::startCurrent(quint64 start) const
{
    return !m_disposed && start == m_startGeneration;
}

QCoro::Task<> BrowseController::init(Filters filters)
{
    if (m_disposed)
        co_return;
    // A newer start or the end of the controller stops this one at its next wait.
    const quint64 start = ++m_startGeneration;
    const platform::LifetimeGuard alive(this);
    m_error.reset();
    m_filters = std::move(filters);
    if (!m_connectionTimer.isActive())
        m_connectionTimer.start();
    checkConnection();
    keepRead(m_repository.favoriteIds(), &BrowseController::m_favoriteIds);
    try {
        const std::optional<QString> user = m_repository.currentUserId();
        if (!m_lastView && user) {
            if (const auto saved = AppCache::lastView(*user))
                m_lastView = MapView{saved->lat, saved->lng, saved->zoom};
        }
        if (!m_ready) {
            auto cachedCategories = m_repository.cachedCategories();
            auto cachedAreas = m_repository.cachedAreas();
            if (cachedCategories && cachedAreas) {
                m_categories = std::move(*cachedCategories);
                m_areas = Filters::useAreaTree(std::move(*cachedAreas));
                m_interests = m_repository.cachedInterests().value_or(QSet<QString>());
                m_ready = true;
                notify();
                startLoads();
            }
        }

        // One wait for all eight; it may find the start overtaken.
        auto fetched = co_await alive(fetchReference(m_repository));
        if (!fetched || !startCurrent(start))
            co_return;
        ReferenceData &data = *fetched;
        m_categories = std::move(data.categories);
        m_areas = Filters::useAreaTree(std::move(data.areas));
        m_team = std::move(data.team);
        m_myAreaIds = data.assignments.value(m_team->me.id);
        m_isAdmin = data.isAdmin;
        m_interests = std::move(data.interests);
        m_tags = std::move(data.tags);
        m_scripts = std::move(data.scripts);
        m_ready = true;
        m_dirty = false;
        refreshDay();

        // The channels of an earlier start go first; only the newest start subscribes.
        if (auto *old = std::exchange(m_statusChannel, nullptr)) {
            if (!co_await alive(m_repository.unwatch(old)) || !startCurrent(start))
                co_return;
        }
        if (auto *old = std::exchange(m_notificationsChannel, nullptr)) {
            if (!co_await alive(m_repository.unwatch(old)) || !startCurrent(start))
                co_return;
        }
        m_statusChannel = m_repository.watchTeamStatus(m_team->me.teamId);
        m_notificationsChannel = m_repository.watchNotifications(m_team->me.userId);

        refreshNotifications();
        notify();
        startLoads();
    } catch (const std::exception &failure) {
        if (!alive || !startCurrent(start))
            co_return;
        m_error = connectionMessage(failure);
        notify();
    }
}

void BrowseController::removeChannels()
{
    for (platform::RealtimeChannel **channel : {&m_statusChannel, &m_notificationsChannel}) {
        if (auto *old = std::exchange(*channel, nullptr))
            m_repository.unwatch(old);
    }
}

void BrowseController::dispose()
{
    m_connectionTimer.stop();
    m_saveViewTimer.stop();
    m_bboxTimer.stop();
    m_disposed = true;
    removeChannels();
}

void BrowseController::startLoads()
{
    refreshCount();
    refreshBusinesses();
    loadSelected(m_filters.selectedId);
}

void BrowseController::setFilters(const Filters &filters)
{
    const bool searchChanged = !filters.sameSearch(m_filters);
    const bool viewChanged = filters.view != m_filters.view;
    const bool selectionChanged = filters.selectedId != m_filters.selectedId;
    m_filters = filters;
    if (m_ready) {
        if (selectionChanged)
            loadSelected(m_filters.selectedId);
        if (searchChanged)
            refreshCount();
        if (searchChanged || viewChanged)
            refreshBusinesses();
    }
    saveViewSoon();
}

void BrowseController::setBbox(const Bbox &box)
{
    m_bbox = box;
    m_bboxTimer.start();
    saveViewSoon();
}

QCoro::Task<> BrowseController::reload()
{
    auto counting = refreshCount();
    auto loading = refreshBusinesses();
    auto selecting = loadSelected(m_filters.selectedId);
    co_await std::move(counting);
    co_await std::move(loading);
    co_await std::move(selecting);
}

QCoro::Task<> BrowseController::retryConnection()
{
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(checkConnection()))
        co_return;
    if (!m_team || m_dirty) {
        const Filters current = m_filters;
        co_await init(current);
    } else {
        co_await reload();
    }
}

QCoro::Task<> BrowseController::checkConnection()
{
    if (m_checking || m_disposed)
        co_return;
    m_checking = true;
    const platform::LifetimeGuard alive(this);
    const std::optional<bool> answer = co_await alive(answerWithin(m_repository.ping(), m_timings.pingTimeout));
    if (!answer)
        co_return;
    m_reachable = *answer;
    m_checking = false;
    notify();
}

bool BrowseController::markDirty()
{
    m_dirty = true;
    return true;
}

bool BrowseController::hitLimit() const
{
    const qsizetype shown = m_filters.view == ViewMode::list ? m_rows.size() : m_pins.size();
    return m_clusters.isEmpty() && shown >= rowLimit;
}

QList<MapPin> BrowseController::mapPins() const
{
    if (!m_selected)
        return m_pins;
    for (const MapPin &pin : m_pins) {
        if (pin.id == m_selected->id)
            return m_pins;
    }
    QList<MapPin> all = m_pins;
    all.append(MapPin::of(*m_selected));
    return all;
}

std::optional<Area> BrowseController::area(const QString &id) const
{
    return firstWithId(m_areas, id);
}

std::optional<BusinessCategory> BrowseController::category(const QString &id) const
{
    return firstWithId(m_categories, id);
}

std::optional<Business> BrowseController::byId(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    if (m_selected && m_selected->id == *id)
        return m_selected;
    return firstWithId(m_rows, *id);
}

QCoro::Task<QJsonArray> BrowseController::search(QString text)
{
    return m_repository.searchBusinesses(std::move(text));
}

QCoro::Task<> BrowseController::refreshBusinesses()
{
    if (!m_bbox || !m_ready)
        co_return;
    const quint64 load = ++m_loadGeneration;
    m_loading = true;
    notify();
    const Bbox box = *m_bbox;
    const platform::OrderedMembers params = filterParams();
    const platform::LifetimeGuard alive(this);
    const auto current = [&] { return alive && load == m_loadGeneration; };
    try {
        if (m_filters.view == ViewMode::list) {
            auto rows = co_await alive(m_repository.inBbox(box, params));
            if (!current())
                co_return;
            m_rows = std::move(*rows);
            m_pins.clear();
            m_clusters.clear();
        } else {
            std::optional<QList<MapCluster>> clusters;
            if (box.zoom < pinsZoom) {
                clusters = co_await alive(m_repository.clusters(box, params));
                if (!current())
                    co_return;
                qint64 held = 0;
                for (const MapCluster &cluster : *clusters)
                    held += cluster.total;
                if (held <= pinsUpTo)
                    clusters.reset();
            }
            if (clusters) {
                m_clusters = std::move(*clusters);
                m_pins.clear();
            } else {
                auto pins = co_await alive(m_repository.pins(box, params));
                if (!current())
                    co_return;
                m_pins = std::move(*pins);
                m_clusters.clear();
            }
            m_rows.clear();
        }
        m_error.reset();
    } catch (const std::exception &failure) {
        if (!current())
            co_return;
        m_error = connectionMessage(failure);
    }
    m_loading = false;
    notify();
}

QCoro::Task<> BrowseController::refreshCount()
{
    const quint64 count = ++m_countGeneration;
    const platform::LifetimeGuard alive(this);
    try {
        auto counts = co_await alive(m_repository.statusCounts(filterParams()));
        if (!counts || count != m_countGeneration)
            co_return;
        m_counts = std::move(*counts);
        m_total = m_counts.contains(u"total"_s) ? std::optional<qint64>(m_counts.value(u"total"_s)) : std::nullopt;
        notify();
    } catch (const std::exception &) {
        // The previous counts stay.
    }
}

QCoro::Task<> BrowseController::loadSelected(std::optional<QString> id)
{
    const quint64 select = ++m_selectGeneration;
    if (!id) {
        m_selected.reset();
        notify();
        co_return;
    }
    for (const Business &row : m_rows) {
        if (row.id == *id) {
            m_selected = row;
            notify();
            co_return;
        }
    }
    if (m_selected && m_selected->id != *id)
        m_selected.reset();
    const platform::LifetimeGuard alive(this);
    try {
        auto found = co_await alive(m_repository.businessById(*id));
        if (!found || select != m_selectGeneration)
            co_return;
        m_selected = std::move(*found);
        notify();
    } catch (const std::exception &) {
        // The selection stays empty.
    }
}

void BrowseController::replace(const QString &id, const std::function<Business(const Business &)> &transform)
{
    for (Business &row : m_rows) {
        if (row.id == id)
            row = transform(row);
    }
    if (m_selected && m_selected->id == id) {
        const LeadStatus before = m_selected->status;
        m_selected = transform(*m_selected);
        if (m_selected->status != before) {
            for (MapPin &pin : m_pins) {
                if (pin.id == id)
                    pin.status = m_selected->status;
            }
        }
    }
    notify();
}

void BrowseController::remove(const QString &id)
{
    m_rows.removeIf([&id](const Business &row) { return row.id == id; });
    m_pins.removeIf([&id](const MapPin &pin) { return pin.id == id; });
    if (m_selected && m_selected->id == id)
        m_selected.reset();
    notify();
    refreshCount();
}

void BrowseController::saveViewSoon()
{
    m_saveViewTimer.start();
}

void BrowseController::saveView()
{
    const std::optional<QString> user = m_repository.currentUserId();
    if (!m_lastView || !user)
        return;
    AppCache::saveView(*user, m_filters.withoutSelection().toLocation(), m_lastView->lat, m_lastView->lng,
                       m_lastView->zoom);
}

void BrowseController::onRealtimeRow(const QJsonObject &row)
{
    if (m_disposed)
        return;
    const QJsonValue idValue = row.value("business_id"_L1);
    const std::optional<QString> id = idValue.isString() ? std::optional<QString>(idValue.toString()) : std::nullopt;
    if (id && row.value("hidden"_L1) == QJsonValue(true)) {
        remove(*id);
        return;
    }
    const bool loaded = byId(id).has_value();
    if (id && !loaded) {
        const QJsonValue status = row.value("status"_L1);
        const LeadStatus now = leadStatus::parse(status.isString() ? std::optional<QString>(status.toString())
                                                                   : std::nullopt);
        bool pinned = false;
        for (MapPin &pin : m_pins) {
            if (pin.id == *id) {
                pin.status = now;
                pinned = true;
            }
        }
        if (pinned) {
            notify();
            refreshCount();
            return;
        }
    }
    if (!loaded) {
        refreshCount();
        if (!m_clusters.isEmpty() && m_bbox)
            setBbox(*m_bbox);
        return;
    }
    replace(*id, [&row](const Business &business) { return business.withStatusRow(row); });
    refreshCount();
}

} // namespace prospecting

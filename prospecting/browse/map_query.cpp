#include "prospecting/browse/map_query.h"

#include "platform/concurrency/lifetime_guard.h"
#include "prospecting/browse/browse_reference.h"
#include "prospecting/core/app_cache.h"
#include "prospecting/core/connection_errors.h"
#include "prospecting/data/lead_repository.h"

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace prospecting {

MapQuery::MapQuery(LeadRepository &repository, const BrowseReference &reference, std::chrono::milliseconds boxSettle,
                   std::chrono::milliseconds viewSave)
    : m_repository(repository)
    , m_reference(reference)
{
    m_bboxTimer.setSingleShot(true);
    m_bboxTimer.setInterval(boxSettle);
    connect(&m_bboxTimer, &QTimer::timeout, this, [this] { refreshBusinesses(); });
    m_saveViewTimer.setSingleShot(true);
    m_saveViewTimer.setInterval(viewSave);
    connect(&m_saveViewTimer, &QTimer::timeout, this, &MapQuery::saveView);
}

void MapQuery::setBbox(const Bbox &box)
{
    m_bbox = box;
    mark();
    m_bboxTimer.start();
    saveViewSoon();
}

void MapQuery::setLastView(const std::optional<MapView> &view)
{
    m_lastView = view;
    mark();
}

bool MapQuery::hitLimit() const
{
    const qsizetype shown = m_filters.view == ViewMode::list ? m_rows.size() : m_pins.size();
    return m_clusters.isEmpty() && shown >= rowLimit;
}

platform::OrderedMembers MapQuery::filterParams() const
{
    return m_filters.toRpcParams(m_reference.myAreaIds());
}

std::optional<Business> MapQuery::row(const QString &id) const
{
    return firstWithId(m_rows, id);
}

void MapQuery::start(Filters filters)
{
    m_error.reset();
    m_filters = std::move(filters);
    mark();
}

void MapQuery::restoreView()
{
    const std::optional<QString> user = m_repository.currentUserId();
    if (m_lastView || !user)
        return;
    if (const auto saved = AppCache::lastView(*user)) {
        m_lastView = MapView{saved->lat, saved->lng, saved->zoom};
        mark();
    }
}

void MapQuery::setFilters(const Filters &filters)
{
    m_filters = filters;
    mark();
    saveViewSoon();
}

void MapQuery::setError(std::optional<QString> message)
{
    m_error = std::move(message);
    mark();
}

QCoro::Task<> MapQuery::refreshBusinesses()
{
    if (!m_bbox || !m_reference.ready())
        co_return;
    const quint64 load = ++m_loadGeneration;
    m_loading = true;
    announce();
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
    announce();
}

QCoro::Task<> MapQuery::refreshCount()
{
    const quint64 count = ++m_countGeneration;
    const platform::LifetimeGuard alive(this);
    try {
        auto counts = co_await alive(m_repository.statusCounts(filterParams()));
        if (!counts || count != m_countGeneration)
            co_return;
        m_counts = std::move(*counts);
        m_total = m_counts.contains(u"total"_s) ? std::optional<qint64>(m_counts.value(u"total"_s)) : std::nullopt;
        announce();
    } catch (const std::exception &) {
        // The previous counts stay.
    }
}

void MapQuery::replaceRows(const QString &id, const std::function<Business(const Business &)> &transform)
{
    for (Business &row : m_rows) {
        if (row.id == id) {
            row = transform(row);
            mark();
        }
    }
}

bool MapQuery::recolour(const QString &id, LeadStatus status)
{
    bool shown = false;
    for (MapPin &pin : m_pins) {
        if (pin.id == id) {
            pin.status = status;
            shown = true;
        }
    }
    if (shown)
        mark();
    return shown;
}

void MapQuery::remove(const QString &id)
{
    const qsizetype rows = m_rows.removeIf([&id](const Business &row) { return row.id == id; });
    const qsizetype pins = m_pins.removeIf([&id](const MapPin &pin) { return pin.id == id; });
    if (rows + pins > 0)
        mark();
}

void MapQuery::stop()
{
    m_saveViewTimer.stop();
    m_bboxTimer.stop();
}

void MapQuery::saveViewSoon()
{
    m_saveViewTimer.start();
}

void MapQuery::saveView()
{
    const std::optional<QString> user = m_repository.currentUserId();
    if (!m_lastView || !user)
        return;
    AppCache::saveView(*user, m_filters.withoutSelection().toLocation(), m_lastView->lat, m_lastView->lng,
                       m_lastView->zoom);
}

} // namespace prospecting

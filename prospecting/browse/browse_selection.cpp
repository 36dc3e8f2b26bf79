/*
 * Holds the selected business and the pending focus request. load() takes the business from the
 * map query's rows if it is there and otherwise fetches it, while a generation counter decides
 * whether a late answer still counts.
 */
#include "prospecting/browse/browse_selection.h"

#include "platform/concurrency/lifetime_guard.h"
#include "prospecting/browse/map_query.h"
#include "prospecting/data/lead_repository.h"

#include <exception>

namespace prospecting {

BrowseSelection::BrowseSelection(LeadRepository &repository, const MapQuery &query)
    : m_repository(repository)
    , m_query(query)
{
}

void BrowseSelection::focusOn(const QString &id, double lat, double lng)
{
    m_focusRequest = MapSpot{id, lat, lng};
    announce();
}

void BrowseSelection::clearFocusRequest()
{
    m_focusRequest.reset();
    mark();
}

QCoro::Task<> BrowseSelection::load(std::optional<QString> id)
{
    // Raised on every path, also for clearing and for a listed row, so an older fetch is outdated
    // at once: a fetch started as 1 is dropped if the counter reads 2 when it answers.
    const quint64 select = ++m_generation;
    if (!id) {
        m_selected.reset();
        announce();
        co_return;
    }
    if (std::optional<Business> listed = m_query.row(*id)) {
        m_selected = std::move(listed);
        announce();
        co_return;
    }
    if (m_selected && m_selected->id != *id) {
        m_selected.reset();
        mark();
    }
    const platform::LifetimeGuard alive(this);
    try {
        auto found = co_await alive(m_repository.businessById(*id));
        // The guard's result is tested first, because m_generation may only be read while this
        // object exists.
        if (!found || select != m_generation)
            co_return;
        m_selected = std::move(*found);
        announce();
    } catch (const std::exception &) {
        // The selection stays empty.
    }
}

bool BrowseSelection::replace(const QString &id, const std::function<Business(const Business &)> &transform)
{
    if (!m_selected || m_selected->id != id)
        return false;
    const LeadStatus before = m_selected->status;
    m_selected = transform(*m_selected);
    mark();
    return m_selected->status != before;
}

void BrowseSelection::remove(const QString &id)
{
    if (m_selected && m_selected->id == id) {
        m_selected.reset();
        mark();
    }
}

} // namespace prospecting

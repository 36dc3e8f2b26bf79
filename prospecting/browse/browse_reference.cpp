/*
 * Loads the reference data in one go and answers lookups from it. fetch() fills a separate
 * ReferenceData and use() moves it into the members, so a failed read leaves the earlier data
 * whole. useCache() can fill some of the same members from the cache. Changes are marked for the
 * owner's next announcement, except that loadFavorites() announces by itself through keepRead().
 */
#include "prospecting/browse/browse_reference.h"

#include "prospecting/browse/filters.h"
#include "prospecting/data/lead_repository.h"

#include <algorithm>
#include <exception>

namespace prospecting {
namespace {

// Waits for the read whatever came before it, keeping the first failure.
template<typename T>
QCoro::Task<> settle(QCoro::Task<T> read, T &into, std::exception_ptr &failure)
{
    try {
        into = co_await std::move(read);
    } catch (...) {
        // The exception is kept instead of thrown, so the caller goes on to wait for its next
        // read; into keeps the value it had.
        if (!failure)
            failure = std::current_exception();
    }
}

} // namespace

BrowseReference::BrowseReference(LeadRepository &repository)
    : m_repository(repository)
{
}

bool BrowseReference::markDirty()
{
    m_dirty = true;
    return true;
}

std::optional<Area> BrowseReference::area(const QString &id) const
{
    return firstWithId(m_areas, id);
}

std::optional<BusinessCategory> BrowseReference::category(const QString &id) const
{
    return firstWithId(m_categories, id);
}

QList<BusinessCategory> BrowseReference::visibleCategories() const
{
    if (m_interests.isEmpty())
        return m_categories;
    QList<BusinessCategory> visible;
    for (const BusinessCategory &category : m_categories) {
        if (m_interests.contains(category.id))
            visible.append(category);
    }
    return visible;
}

std::optional<QString> BrowseReference::scriptFor(const std::optional<QString> &categoryId) const
{
    // An absent categoryId already matches a script without a category here, as two empty
    // optionals compare equal. The second loop serves a category without a script of its own.
    for (const CallScript &script : m_scripts) {
        if (script.categoryId == categoryId)
            return script.body;
    }
    for (const CallScript &script : m_scripts) {
        if (!script.categoryId)
            return script.body;
    }
    return std::nullopt;
}

QCoro::Task<ReferenceData> BrowseReference::fetch()
{
    auto categories = m_repository.categories();
    auto areas = m_repository.areas();
    auto team = m_repository.team();
    auto assignments = m_repository.assignments();
    auto isAdmin = m_repository.isAppAdmin();
    auto interests = m_repository.teamInterests();
    auto tags = m_repository.tags();
    auto scripts = m_repository.scripts();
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
    // The failure kept is the first in await order, not in time: if areas and tags both fail, the
    // one from areas is rethrown.
    if (failure)
        std::rethrow_exception(failure);
    co_return data;
}

bool BrowseReference::useCache()
{
    auto categories = m_repository.cachedCategories();
    auto areas = m_repository.cachedAreas();
    // Returns before any member is written. Missing interests do not count as a failure: they
    // become an empty set, which visibleCategories() takes as no filter.
    if (!categories || !areas)
        return false;
    m_categories = std::move(*categories);
    m_areas = Filters::useAreaTree(std::move(*areas));
    m_interests = m_repository.cachedInterests().value_or(QSet<QString>());
    m_ready = true;
    mark();
    return true;
}

void BrowseReference::use(ReferenceData data)
{
    m_categories = std::move(data.categories);
    m_areas = Filters::useAreaTree(std::move(data.areas));
    m_team = std::move(data.team);
    // m_team must be set by now, as its me.id picks the member's own areas; an id without an entry
    // gives an empty set.
    m_myAreaIds = data.assignments.value(m_team->me.id);
    m_isAdmin = data.isAdmin;
    m_interests = std::move(data.interests);
    m_tags = std::move(data.tags);
    m_scripts = std::move(data.scripts);
    m_ready = true;
    m_dirty = false;
    mark();
}

QCoro::Task<> BrowseReference::loadFavorites()
{
    return keepRead(m_repository.favoriteIds(), [this](QSet<QString> ids) { m_favoriteIds = std::move(ids); });
}

void BrowseReference::setFavorite(const QString &id, bool on)
{
    if (on)
        m_favoriteIds.insert(id);
    else
        m_favoriteIds.remove(id);
    mark();
}

void BrowseReference::addTag(TeamTag tag)
{
    m_tags.append(std::move(tag));
    // QString compares by code unit, so "Zoo" sorts before "apple".
    std::sort(m_tags.begin(), m_tags.end(), [](const TeamTag &a, const TeamTag &b) { return a.name < b.name; });
    mark();
}

} // namespace prospecting

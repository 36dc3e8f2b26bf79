#pragma once

#include "prospecting/browse/browse_part.h"
#include "prospecting/data/records.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace prospecting {

class LeadRepository;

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

// The reference data of the member's sales team (categories, areas, the team
// with the member's own areas, the administrator flag, interests, tags, call
// scripts) and the user's favourite businesses.
class BrowseReference : public BrowsePart
{
    Q_OBJECT

public:
    explicit BrowseReference(LeadRepository &repository);

    // Team data changed elsewhere: everything is read again when the map is
    // shown next. Announces nothing.
    bool markDirty();

    // The first entry with the id.
    std::optional<Area> area(const QString &id) const;
    std::optional<BusinessCategory> category(const QString &id) const;
    // All categories without team interests, else those of the interests in category order.
    QList<BusinessCategory> visibleCategories() const;
    // The category's own script, else the general one.
    std::optional<QString> scriptFor(const std::optional<QString> &categoryId) const;

    const QSet<QString> &favoriteIds() const { return m_favoriteIds; }
    const QList<BusinessCategory> &categories() const { return m_categories; }
    const QList<Area> &areas() const { return m_areas; }
    const std::optional<TeamContext> &team() const { return m_team; }
    const QSet<QString> &myAreaIds() const { return m_myAreaIds; }
    bool isAdmin() const { return m_isAdmin; }
    const QSet<QString> &interests() const { return m_interests; }
    const QList<TeamTag> &tags() const { return m_tags; }
    const QList<CallScript> &scripts() const { return m_scripts; }
    // Reference data is present, from the cache or the backend.
    bool ready() const { return m_ready; }
    bool dirty() const { return m_dirty; }

private:
    friend class BrowseController;

    // Every read is waited for, even after one failed: none may outlive the start.
    QCoro::Task<ReferenceData> fetch();
    // Takes the cached categories, areas and interests; false while the cache lacks categories or areas.
    bool useCache();
    // Takes the fetched data: ready, and no longer dirty.
    void use(ReferenceData data);
    QCoro::Task<> loadFavorites();
    void setFavorite(const QString &id, bool on);
    // Keeps the tags in name order.
    void addTag(TeamTag tag);

    LeadRepository &m_repository;
    QSet<QString> m_favoriteIds;
    QList<BusinessCategory> m_categories;
    QList<Area> m_areas;
    std::optional<TeamContext> m_team;
    QSet<QString> m_myAreaIds;
    bool m_isAdmin = false;
    QSet<QString> m_interests;
    QList<TeamTag> m_tags;
    QList<CallScript> m_scripts;
    bool m_ready = false;
    bool m_dirty = false;
};

} // namespace prospecting

#pragma once

#include "platform/json/ordered_json.h"
#include "prospecting/browse/browse_part.h"
#include "prospecting/browse/filters.h"
#include "prospecting/browse/map_spot.h"
#include "prospecting/data/records.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace prospecting {

class BrowseReference;
class LeadRepository;

// What the map asks for and what it got: the filter, the visible box and
// the map's last view, what is loaded for them (clusters, pins or list rows;
// at most one of them is not empty), the status counts, whether a box load
// is under way and the last connection message. Overlapping loads keep only
// the newest answer.
class MapQuery : public BrowsePart
{
    Q_OBJECT

public:
    static constexpr int rowLimit = 3000;  // the backend's cap of pins and rows per box
    static constexpr int pinsUpTo = 1500;  // below the pins zoom, pins replace clusters holding this many
    static constexpr double pinsZoom = 16; // from this zoom on the map asks for pins

    MapQuery(LeadRepository &repository, const BrowseReference &reference, std::chrono::milliseconds boxSettle,
             std::chrono::milliseconds viewSave);

    // Records the visible box; it is loaded once the box has kept still for a while.
    void setBbox(const Bbox &box);
    // Written by the browse page from the map's camera.
    void setLastView(const std::optional<MapView> &view);
    // The backend's row cap was reached: the user should zoom in.
    bool hitLimit() const;
    // The nine backend parameters of the filter over the member's own areas.
    platform::OrderedMembers filterParams() const;
    // The list row of that id.
    std::optional<Business> row(const QString &id) const;

    const Filters &filters() const { return m_filters; }
    const std::optional<Bbox> &bbox() const { return m_bbox; }
    const std::optional<MapView> &lastView() const { return m_lastView; }
    const QList<Business> &rows() const { return m_rows; }
    const QList<MapPin> &pins() const { return m_pins; }
    const QList<MapCluster> &clusters() const { return m_clusters; }
    const QMap<QString, qint64> &counts() const { return m_counts; }
    std::optional<qint64> total() const { return m_total; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

private:
    friend class BrowseController;

    // A new start: the filter, no message.
    void start(Filters filters);
    // Takes the user's saved view when none is set yet.
    void restoreView();
    void setFilters(const Filters &filters);
    void setError(std::optional<QString> message);
    QCoro::Task<> refreshBusinesses();
    QCoro::Task<> refreshCount();
    void replaceRows(const QString &id, const std::function<Business(const Business &)> &transform);
    // Gives the pins of the business the status; false when none shows it.
    bool recolour(const QString &id, LeadStatus status);
    void remove(const QString &id);
    void stop();
    void saveViewSoon();
    void saveView();

    LeadRepository &m_repository;
    const BrowseReference &m_reference;
    Filters m_filters;
    std::optional<Bbox> m_bbox;
    std::optional<MapView> m_lastView;
    QList<Business> m_rows;
    QList<MapPin> m_pins;
    QList<MapCluster> m_clusters;
    QMap<QString, qint64> m_counts;
    std::optional<qint64> m_total;
    bool m_loading = false;
    std::optional<QString> m_error;
    quint64 m_loadGeneration = 0;
    quint64 m_countGeneration = 0;
    QTimer m_bboxTimer;
    QTimer m_saveViewTimer;
};

} // namespace prospecting

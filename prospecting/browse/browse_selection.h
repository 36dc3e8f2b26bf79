#pragma once

#include "prospecting/browse/browse_part.h"
#include "prospecting/browse/map_spot.h"
#include "prospecting/data/records.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace prospecting {

class LeadRepository;
class MapQuery;

// The selected business, and a request to the browse page to move the map
// to a business and select it. Overlapping selections keep only the newest.
class BrowseSelection : public BrowsePart
{
    Q_OBJECT

public:
    BrowseSelection(LeadRepository &repository, const MapQuery &query);

    void focusOn(const QString &id, double lat, double lng);
    // Written by the browse page once it acts on the request.
    void clearFocusRequest();

    const std::optional<Business> &selected() const { return m_selected; }
    const std::optional<MapSpot> &focusRequest() const { return m_focusRequest; }

private:
    friend class BrowseController;

    // Selects the business: a list row at once, else fetched by id.
    QCoro::Task<> load(std::optional<QString> id);
    // Transforms the selection when it is that business; true when its status changed.
    bool replace(const QString &id, const std::function<Business(const Business &)> &transform);
    void remove(const QString &id);

    LeadRepository &m_repository;
    const MapQuery &m_query;
    std::optional<Business> m_selected;
    quint64 m_generation = 0;
    std::optional<MapSpot> m_focusRequest;
};

} // namespace prospecting

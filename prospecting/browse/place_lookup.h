#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The Google place search and details that the browse controller's place
// lookup needs; the Google Places client stands behind it.
namespace prospecting {

struct GoogleDetails;

class PlaceLookup
{
public:
    virtual ~PlaceLookup() = default;

    // The id of the place of the business so named, near the position; none when not found.
    virtual QCoro::Task<std::optional<QString>> findPlaceId(QString name, std::optional<QString> address,
                                                            double lat, double lng) = 0;
    virtual QCoro::Task<std::shared_ptr<const GoogleDetails>> details(QString placeId) = 0;
};

} // namespace prospecting

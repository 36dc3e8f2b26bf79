#pragma once

#include "platform/errors/app_error.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace prospecting {

// The details of a Google place.
struct GoogleDetails
{
    std::optional<QString> name;
    std::optional<QString> phone;
    std::optional<QString> websiteUri;
    std::optional<QString> googleMapsUri;
    std::optional<double> rating;
    std::optional<qint64> userRatingCount;
    std::optional<QString> businessStatus;
    QStringList weekdayDescriptions;

    // A place of the Places API; one without an "id" text fails with RowError.
    static GoogleDetails fromJson(const QJsonObject &place);
    bool permanentlyClosed() const;
    bool temporarilyClosed() const;
    // The phone with nothing but its digits and "+".
    std::optional<QString> phoneDigits() const;
};

// A refused Places request: the operation, the status and the answer's body.
class GooglePlacesException : public platform::AppError
{
public:
    using AppError::AppError;
};

// Finding the Google place of a business and reading its details.
class PlaceLookup
{
public:
    virtual ~PlaceLookup() = default;
    // The id of the place nearest the text search, or none.
    virtual QCoro::Task<std::optional<QString>> findPlaceId(QString name, std::optional<QString> address,
                                                            double latitude, double longitude) = 0;
    virtual QCoro::Task<GoogleDetails> details(QString placeId) = 0;
};

// The Places API (New) of Google, with the application's key.
class GooglePlaces : public PlaceLookup
{
public:
    static QUrl defaultHost();

    explicit GooglePlaces(QString key = defaultKey(), QUrl host = defaultHost());

    // Throw GooglePlacesException for any status but 200.
    QCoro::Task<std::optional<QString>> findPlaceId(QString name, std::optional<QString> address, double latitude,
                                                    double longitude) override;
    QCoro::Task<GoogleDetails> details(QString placeId) override;

    // The Google Maps Platform key of this build.
    static QString defaultKey();

private:
    QString m_key;
    QUrl m_host;
};

} // namespace prospecting

#pragma once

#include "platform/errors/app_error.h"
#include "prospecting/core/app_colors.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

namespace prospecting {

// The base map of the lead map, in the order of the chooser.
enum class BaseMap { google, satellite, osm };

namespace baseMap {
QString name(BaseMap map);  // "google", "satellite", "osm"
QString label(BaseMap map); // translated
} // namespace baseMap

// A session of Google's Map Tiles API.
struct GoogleTileSession
{
    QString session;
    QDateTime expiry;

    // Until five minutes before the expiry.
    bool isValid() const;
};

// A Google map that could not be opened; its message is ready to show.
class GoogleTilesException : public platform::AppError
{
public:
    using AppError::AppError;
};

// Sessions, tile addresses and copyright texts of Google's Map Tiles API, the
// road map styled after the colours it was given (the dark ocean palette until
// then) and labelled in the application's language. Keeps the last session of
// each palette, mode and language for as long as it lives.
class GoogleTiles
{
public:
    static QUrl defaultHost();

    explicit GoogleTiles(QString key, QUrl host = defaultHost(),
                         std::chrono::milliseconds createTimeout = std::chrono::seconds(12));

    // The palette and mode of the road maps of new sessions.
    void setColours(const AppColors &colours) { m_colours = colours; }

    // A valid session for the Google road or satellite map, kept or new.
    // Throws GoogleTilesException, or HttpFailure when no answer came.
    QCoro::Task<GoogleTileSession> session(BaseMap map);
    // The tile address with {z}, {x} and {y} to fill in.
    QString urlTemplate(const GoogleTileSession &session) const;
    // The copyright text of the area; "Google" for any refusal. Throws HttpFailure.
    QCoro::Task<QString> copyright(GoogleTileSession session, int zoom, double north, double south, double east,
                                   double west);

    // The session's request body (the road map's styles follow the colours).
    static QByteArray sessionBody(BaseMap map, bool english, const AppColors &colours);

private:
    QString m_key;
    QUrl m_host;
    std::chrono::milliseconds m_createTimeout;
    AppColors m_colours;
    QHash<QString, GoogleTileSession> m_sessions;
};

} // namespace prospecting

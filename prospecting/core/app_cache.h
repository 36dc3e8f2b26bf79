#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// JSON copies of reference data, the last map view per user and the stored
// backend address, in the plain preferences. Failures never reach the caller:
// reads give nothing, writes are dropped.
namespace prospecting::AppCache {

// Takes the preferences once; without them every read gives nothing and
// every write does nothing.
void init();

// The stored backend address override ("server"), or none.
std::optional<QString> server();

// The value's JSON under "cache." + key.
void writeJson(const QString &key, const QJsonValue &value);
// The decoded JSON under "cache." + key; null when there is none or it does not decode.
QJsonValue readJson(const QString &key);

struct MapView
{
    double lat = 0;
    double lng = 0;
    QString location; // the map screen's address ("/?…")
    double zoom = 0;
};

// Nothing without a user.
void saveView(const QString &userId, const QString &location, double lat, double lng, double zoom);
// None without a user, or when the entry is missing or malformed.
std::optional<MapView> lastView(const QString &userId);

} // namespace prospecting::AppCache

#include "prospecting/core/app_cache.h"

#include "platform/json/ordered_json.h"
#include "platform/storage/io_files.h"
#include "prospecting/core/preferences.h"

#include <QJsonObject>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

Q_LOGGING_CATEGORY(lcCache, "tessaro.prospecting.cache")

platform::PreferenceStore *handle = nullptr;

void writeText(const QString &key, const QByteArray &json)
{
    if (!handle)
        return;
    try {
        handle->setValue(u"cache."_s + key, QString::fromUtf8(json));
    } catch (const platform::io_files::FileError &error) {
        qCWarning(lcCache) << error.what();
    }
}

} // namespace

void AppCache::init()
{
    if (!handle)
        handle = Preferences::store();
}

std::optional<QString> AppCache::server()
{
    if (!handle)
        return std::nullopt;
    try {
        const std::optional<QJsonValue> value = Preferences::read(u"server"_s);
        if (value && value->isString())
            return value->toString();
    } catch (const platform::io_files::FileError &error) {
        qCWarning(lcCache) << error.what();
    }
    return std::nullopt;
}

void AppCache::writeJson(const QString &key, const QJsonValue &value)
{
    if (!value.isUndefined())
        writeText(key, platform::jsonText(value));
}

QJsonValue AppCache::readJson(const QString &key)
{
    if (!handle)
        return QJsonValue();
    try {
        return Preferences::read(u"cache."_s + key).value_or(QJsonValue());
    } catch (const platform::io_files::FileError &error) {
        qCWarning(lcCache) << error.what();
    }
    return QJsonValue();
}

void AppCache::saveView(const QString &userId, const QString &location, double lat, double lng, double zoom)
{
    if (userId.isEmpty())
        return;
    writeText(u"view."_s + userId,
              platform::orderedJson({{u"lat"_s, lat}, {u"lng"_s, lng}, {u"zoom"_s, zoom}, {u"loc"_s, location}}));
}

std::optional<AppCache::MapView> AppCache::lastView(const QString &userId)
{
    if (userId.isEmpty())
        return std::nullopt;
    const QJsonObject view = readJson(u"view."_s + userId).toObject();
    const QJsonValue lat = view.value("lat"_L1);
    const QJsonValue lng = view.value("lng"_L1);
    const QJsonValue zoom = view.value("zoom"_L1);
    const QJsonValue location = view.value("loc"_L1);
    if (!lat.isDouble() || !lng.isDouble() || !zoom.isDouble() || !location.isString())
        return std::nullopt;
    return MapView{lat.toDouble(), lng.toDouble(), location.toString(), zoom.toDouble()};
}

} // namespace prospecting

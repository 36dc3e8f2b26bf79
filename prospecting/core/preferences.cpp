#include "prospecting/core/preferences.h"

#include "platform/json/ordered_json.h"

#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace prospecting {

platform::PreferenceStore *Preferences::store()
{
    static const std::unique_ptr<platform::PreferenceStore> preferences = []() -> std::unique_ptr<platform::PreferenceStore> {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        if (folder.isEmpty())
            return nullptr;
        return std::make_unique<platform::PreferenceStore>(folder + u"/prospira"_s);
    }();
    return preferences.get();
}

std::optional<QJsonValue> Preferences::read(const QString &key)
{
    platform::PreferenceStore *preferences = store();
    const std::optional<QString> text = preferences ? preferences->value(key) : std::nullopt;
    if (!text)
        return std::nullopt;
    return platform::parseJsonValue(text->toUtf8());
}

void Preferences::write(const QString &key, const QJsonValue &value)
{
    if (platform::PreferenceStore *preferences = store())
        preferences->setValue(key, QString::fromUtf8(platform::jsonText(value)));
}

void Preferences::remove(const QString &key)
{
    if (platform::PreferenceStore *preferences = store())
        preferences->remove(key);
}

} // namespace prospecting

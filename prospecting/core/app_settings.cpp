#include "prospecting/core/app_settings.h"

#include "platform/storage/io_files.h"
#include "prospecting/core/preferences.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

Q_LOGGING_CATEGORY(lcSettings, "tessaro.prospecting.settings")

const QString paletteKey = u"palette"_s;
const QString lightKey = u"light"_s;
const QString langKey = u"lang"_s;
const QString cardWidthKey = u"card_width"_s;

void writeQuietly(const QString &key, const QJsonValue &value)
{
    try {
        Preferences::write(key, value);
    } catch (const platform::io_files::FileError &error) {
        qCWarning(lcSettings) << error.what();
    }
}

} // namespace

AppSettings &AppSettings::instance()
{
    static AppSettings settings;
    return settings;
}

void AppSettings::load()
{
    m_palette = AppPalette::ocean;
    m_light = false;
    m_lang = AppLang::el;
    m_cardWidth = 440;
    try {
        if (const auto palette = Preferences::read(paletteKey))
            m_palette = parseAppPalette(palette->toString());
        if (const auto light = Preferences::read(lightKey); light && light->isBool())
            m_light = light->toBool();
        if (const auto lang = Preferences::read(langKey))
            m_lang = parseAppLang(lang->toString());
        if (const auto width = Preferences::read(cardWidthKey); width && width->isDouble())
            m_cardWidth = std::clamp(width->toDouble(), 380.0, 2000.0);
    } catch (const platform::io_files::FileError &error) {
        // What was not read yet keeps its default.
        qCWarning(lcSettings) << error.what();
    }
    apply();
}

void AppSettings::update(std::optional<AppLang> lang, std::optional<bool> light, std::optional<AppPalette> palette)
{
    m_lang = lang.value_or(m_lang);
    m_light = light.value_or(m_light);
    m_palette = palette.value_or(m_palette);
    apply();
    ++m_changeCount;
    Q_EMIT changed();
    writeQuietly(paletteKey, appPaletteName(m_palette));
    writeQuietly(lightKey, m_light);
    writeQuietly(langKey, appLangCode(m_lang));
}

void AppSettings::saveCardWidth(double width)
{
    m_cardWidth = width;
    writeQuietly(cardWidthKey, width);
}

void AppSettings::apply() const
{
    I18n::setLang(m_lang);
}

} // namespace prospecting

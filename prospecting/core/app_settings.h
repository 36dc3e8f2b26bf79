#pragma once

#include "prospecting/core/app_colors.h"
#include "prospecting/core/i18n.h"

#include <QObject>

#include <optional>

namespace prospecting {

// Appearance, language and the width of the business card, per installation.
// One instance for the process; it notifies on every update.
class AppSettings : public QObject
{
    Q_OBJECT

public:
    static AppSettings &instance();

    AppPalette palette() const { return m_palette; }
    bool light() const { return m_light; }
    // The colours of the palette and mode: what the theme is built from.
    AppColors colours() const { return AppColors(m_palette, m_light); }
    AppLang lang() const { return m_lang; }
    double cardWidth() const { return m_cardWidth; }
    // Raised by every update: the application root rebuilds its whole view by it.
    int changeCount() const { return m_changeCount; }

    // Reads the stored settings (a missing or malformed one keeps its default;
    // the width is kept within 380..2000) and applies the language. Never
    // fails and does not notify.
    void load();
    // Replaces the given values, applies them, notifies, then stores palette,
    // light and language. Write failures are ignored.
    void update(std::optional<AppLang> lang, std::optional<bool> light = std::nullopt,
                std::optional<AppPalette> palette = std::nullopt);
    // Keeps and stores the width as it is; no notification.
    void saveCardWidth(double width);

Q_SIGNALS:
    void changed();

private:
    AppSettings() = default;
    void apply() const;

    // The defaults are load()'s.
    AppPalette m_palette = AppPalette::ocean;
    bool m_light = false;
    AppLang m_lang = AppLang::el;
    double m_cardWidth = 440;
    int m_changeCount = 0;
};

} // namespace prospecting

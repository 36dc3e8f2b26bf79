#include "platform/ui/fonts.h"

#include "platform/ui/tooltips.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProxyStyle>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

static void initKitResources()
{
    Q_INIT_RESOURCE(platform_ui_fonts);
    Q_INIT_RESOURCE(platform_ui_images);
}

namespace platform::ui {
namespace {

// Fusion with the tooltip timing of the screens.
class KitStyle : public QProxyStyle
{
public:
    KitStyle()
        : QProxyStyle(QStyleFactory::create(u"Fusion"_s))
    {
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return int(tipWait.count());
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void installKit()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    initKitResources();
    for (const QString &file : {u"MaterialIcons.ttf"_s, u"MaterialIconsOutlined.ttf"_s, u"NotoSans-Regular.ttf"_s,
                                u"NotoSans-Bold.ttf"_s})
        QFontDatabase::addApplicationFont(u":/platform/ui/fonts/"_s + file);
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setStyle(new KitStyle);
}

QFont uiFont(int pixelSize)
{
    QFont font;
    font.setFamilies({u"Segoe UI Variable Text"_s, u"Segoe UI"_s, u"Noto Sans"_s, u"DejaVu Sans"_s});
    font.setPixelSize(pixelSize);
    return font;
}

QFont monoFont(int pixelSize)
{
    QFont font;
    font.setFamilies({u"Consolas"_s, u"DejaVu Sans Mono"_s});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace platform::ui

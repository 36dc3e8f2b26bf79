#include "order_intake/ui/theme.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

class ThemeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void surfacesOfBothBrightnesses()
    {
        const platform::ui::Theme light = appTheme(Brightness::light, false);
        const platform::ui::Theme dark = appTheme(Brightness::dark, false);
        QCOMPARE(light.page, QColor(0xF5, 0xF7, 0xFB));
        QCOMPARE(light.panel, QColor(Qt::white));
        QCOMPARE(dark.page, dark.scheme.surface);
        QCOMPARE(dark.panel, dark.scheme.surfaceContainer);
        QCOMPARE(light.line.rgb(), light.scheme.outlineVariant.rgb());
        QVERIFY(std::abs(light.line.alphaF() - 0.7) < 0.01);
        QVERIFY(std::abs(dark.line.alphaF() - 0.5) < 0.01);
        QVERIFY(!light.dark);
        QVERIFY(dark.dark);
        // The palette follows: text stands out from its background in both.
        for (const platform::ui::Theme &theme : {light, dark}) {
            const QPalette palette = theme.palette();
            QCOMPARE(palette.color(QPalette::Window), theme.page);
            QCOMPARE(palette.color(QPalette::Highlight), theme.scheme.primary);
            QVERIFY(std::abs(palette.color(QPalette::Text).lightnessF() - palette.color(QPalette::Base).lightnessF())
                    > 0.7);
        }
    }

    void seededFromTheBrandColour()
    {
        QCOMPARE(appTheme(Brightness::light, false).scheme.primary.name(), u"#455d91"_s);
        QCOMPARE(appTheme(Brightness::light, false).scheme.surface.name(), u"#faf9ff"_s);
    }

    void componentShapes()
    {
        const platform::ui::Theme theme = appTheme(Brightness::light, false);
        QCOMPARE(theme.radius.card, 16);
        QCOMPARE(theme.radius.dialog, 20);
        QCOMPARE(theme.radius.sheet, 24);
        QCOMPARE(theme.radius.tooltip, 8);
        QCOMPARE(theme.tooltipBackground, QColor(0x1F, 0x2A, 0x37));
        const QString sheet = theme.styleSheet();
        QVERIFY(sheet.contains(u"border-radius: 16px"_s));
        QVERIFY(sheet.contains(u"padding: 14px;"_s));
        QVERIFY(sheet.contains(u"border: 2px solid %1"_s.arg(theme.scheme.primary.name())));
    }

    void denseFieldsForTheDesktop()
    {
        QVERIFY(appTheme(Brightness::light, true).dense);
        QVERIFY(!appTheme(Brightness::light, true).styleSheet().contains(u"padding: 14px;"_s));
        QVERIFY(appTheme(Brightness::light, true).styleSheet().contains(u"padding: 10px 14px;"_s));
    }
};

TESSARO_TEST_GUILESS_MAIN(ThemeTest)
#include "test_theme.moc"

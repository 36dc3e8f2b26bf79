#include "order_intake/ui/theme.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;

class ThemeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void brightness()
    {
        const QPalette light = appTheme(Brightness::light, false).palette;
        const QPalette dark = appTheme(Brightness::dark, false).palette;
        QVERIFY(light.color(QPalette::Window).lightnessF() > 0.9);
        QVERIFY(dark.color(QPalette::Window).lightnessF() < 0.2);
        // Text stands out from its background in both.
        for (const QPalette &palette : {light, dark}) {
            const double contrast = std::abs(palette.color(QPalette::Text).lightnessF()
                                             - palette.color(QPalette::Base).lightnessF());
            QVERIFY(contrast > 0.7);
        }
    }

    void seededFromTheBrandColour()
    {
        QCOMPARE(appTheme(Brightness::light, false).palette.color(QPalette::Highlight), brandSeed);
        QCOMPARE(appTheme(Brightness::dark, false).palette.color(QPalette::Highlight).hslHue(),
                 brandSeed.hslHue());
        QCOMPARE(appTheme(Brightness::dark, false).palette.color(QPalette::Window).hslHue(), brandSeed.hslHue());
    }

    void denseFieldsForTheDesktop()
    {
        QVERIFY(appTheme(Brightness::light, true).styleSheet.contains(QLatin1String("2px")));
        QVERIFY(!appTheme(Brightness::light, false).styleSheet.contains(QLatin1String("2px")));
    }
};

TESSARO_TEST_GUILESS_MAIN(ThemeTest)
#include "test_theme.moc"

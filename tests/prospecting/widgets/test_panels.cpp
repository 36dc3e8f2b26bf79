#include "platform/ui/durations.h"
#include "platform/ui/fonts.h"
#include "prospecting/core/app_colors.h"
#include "prospecting/data/records.h"
#include "prospecting/widgets/app_theme.h"
#include "prospecting/widgets/glass.h"
#include "prospecting/widgets/gradient_button.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace prospecting;

// The application theme from the palettes, the glass panel and the gradient button.
class PanelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        platform::ui::installKit();
        platform::ui::Durations::setScale(0);
    }

    void themeTakesThePaletteColours_data()
    {
        QTest::addColumn<AppPalette>("palette");
        QTest::addColumn<bool>("light");
        QTest::newRow("ocean dark") << AppPalette::ocean << false;
        QTest::newRow("sunset light") << AppPalette::sunset << true;
        QTest::newRow("indigo light") << AppPalette::indigo << true;
    }

    void themeTakesThePaletteColours()
    {
        QFETCH(AppPalette, palette);
        QFETCH(bool, light);
        const AppColors colours(palette, light);
        const platform::ui::Theme theme = buildTheme(colours);
        QCOMPARE(theme.dark, !light);
        QCOMPARE(theme.page, colours.background());
        QCOMPARE(theme.panel, colours.surface());
        QCOMPARE(theme.line, colours.border());
        QCOMPARE(theme.field, colours.surfaceHigh());
        QVERIFY(theme.styleSheet().contains(u"background: %1; color"_s.arg(colours.surfaceHigh().name())));
        QCOMPARE(theme.scheme.primary, colours.accent());
        QCOMPARE(theme.scheme.secondary, colours.accent2());
        QCOMPARE(theme.scheme.surface, colours.surface());
        QCOMPARE(theme.scheme.onSurface, colours.text());
        QCOMPARE(theme.scheme.surfaceContainerHighest, colours.surfaceHigh());
        QCOMPARE(theme.scheme.outline, colours.borderStrong());
        QCOMPARE(theme.scheme.outlineVariant, colours.border());
        QCOMPARE(theme.scheme.inverseSurface, light ? QColor(0x1F, 0x29, 0x37) : colours.surfaceHigh());
        QCOMPARE(theme.scheme.inverseOnSurface, QColor(Qt::white));
        QCOMPARE(theme.radius.card, 16);
        QCOMPARE(theme.radius.dialog, 20);
        QCOMPARE(theme.radius.field, 12);
        QCOMPARE(theme.radius.button, 12);
        // The palette's own colours as the theme's roles, for the screens that read them.
        QCOMPARE(theme.roles.textMuted, colours.textMuted());
        QCOMPARE(theme.roles.textFaint, colours.textFaint());
        QCOMPARE(theme.roles.pinFill, colours.pinFill());
        QCOMPARE(theme.roles.tint(0.1), colours.tint(0.1));
        QCOMPARE(theme.roles.tint(0.12), colours.track());
        const QLinearGradient gradient = accentGradient(theme);
        QCOMPARE(gradient.stops().first().second, colours.accent());
        QCOMPARE(gradient.stops().last().second, colours.accent2());
        QCOMPARE(theme.roles.leadStatuses.size(), 3);
        QCOMPARE(theme.roles.leadStatuses.at(int(LeadStatus::client)).rgba(), leadStatus::color(LeadStatus::client));
    }

    void glassDefaultsToAlmostOpaqueSurface()
    {
        const AppColors blue(AppPalette::blue, false);
        const AppColors sunset(AppPalette::sunset, true);
        QWidget page, light;
        platform::ui::applyTheme(&page, buildTheme(blue));
        platform::ui::applyTheme(&light, buildTheme(sunset));
        Glass plain(new QLabel(u"x"_s), 16, std::nullopt, std::nullopt, &page);
        QColor expected = blue.surface();
        expected.setAlphaF(0.98f);
        QCOMPARE(plain.background(), expected);
        // The surface of the theme it is moved into.
        plain.setParent(&light);
        expected = sunset.surface();
        expected.setAlphaF(0.98f);
        QCOMPARE(plain.background(), expected);
        Glass tinted(new QLabel(u"x"_s), 999, QMargins(12, 12, 12, 12), QColor(Qt::red));
        QCOMPARE(tinted.background(), QColor(Qt::red));
        tinted.resize(200, 40);
        QVERIFY(!tinted.grab().isNull()); // a pill radius larger than the panel draws
    }

    void buttonWithoutActionIsHalfOpaqueAndInert()
    {
        int taps = 0;
        GradientButton button({}, u"Αποθήκευση"_s, u"save"_s);
        button.resize(button.sizeHint());
        button.show();
        QVERIFY(!button.isEnabled());
        QCOMPARE(button.opacity(), 0.5);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, 0);

        button.setAction([&taps] { ++taps; });
        QVERIFY(button.isEnabled());
        QCOMPARE(button.opacity(), 1.0);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, 1);

        button.setAction({});
        QCOMPARE(button.opacity(), 0.5);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void buttonIsAsHighAsAskedAndFitsItsContent()
    {
        GradientButton button([] {}, u"Κλήση"_s, u"call"_s, {.gradient = {}, .height = 52, .radius = 12, .padding = {16, 0, 16, 0}});
        QCOMPARE(button.sizeHint().height(), 52);
        GradientButton wider([] {}, u"Κλήση τώρα αμέσως"_s, u"call"_s);
        QVERIFY(wider.sizeHint().width() > button.sizeHint().width());
        QVERIFY(button.sizeHint().width() > 16 + 20 + 16);
    }
};

TESSARO_TEST_MAIN(PanelsTest)
#include "test_panels.moc"

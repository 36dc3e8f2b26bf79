#include "prospecting/core/app_colors.h"
#include "tests/support/test_main.h"

#include <QMap>
#include <QTest>

using namespace prospecting;

namespace {

const QMap<AppPalette, QRgb> darkAccents{{AppPalette::ocean, 0xFF22D3EE},
                                         {AppPalette::indigo, 0xFF7C8CFF},
                                         {AppPalette::sunset, 0xFFFF7A59},
                                         {AppPalette::blue, 0xFF3B82F6}};

} // namespace

// The four palettes in both modes, the colours derived from them and blending.
class AppColorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The colours made without a palette or mode.
    void startsInTheDarkOceanPalette()
    {
        const AppColors colours;
        QCOMPARE(colours.palette(), AppPalette::ocean);
        QVERIFY(!colours.light());
        QCOMPARE(colours.background().rgba(), 0xFF071520u);
        QCOMPARE(colours.accent().rgba(), 0xFF22D3EEu);
        QCOMPARE(colours.pinFill().rgba(), 0xFF0A1A26u);
        QCOMPARE(colours.border(), QColor::fromRgbF(1, 1, 1, 0.08f));
        QCOMPARE(colours.text().rgba(), 0xFFFFFFFFu);
    }

    void everyPaletteHasItsColours_data()
    {
        QTest::addColumn<AppPalette>("palette");
        QTest::addColumn<bool>("light");
        // background, surface, surfaceHigh, accent, accent2, textMuted, textFaint, pinFill
        QTest::addColumn<QList<QRgb>>("colours");
        const QList<QRgb> lightNeutral{0xFFEEF1F6, 0xFFFFFFFF, 0xFFE8ECF3};
        const QList<QRgb> lightText{0xFF5B6475, 0xFF8A93A6, 0xFFFFFFFF};
        QTest::newRow("ocean dark") << AppPalette::ocean << false
            << QList<QRgb>{0xFF071520, 0xFF0E1F2D, 0xFF16293A, 0xFF22D3EE, 0xFF14B8A6, 0xFF8FA9B8, 0xFF5F7B8C, 0xFF0A1A26};
        QTest::newRow("indigo dark") << AppPalette::indigo << false
            << QList<QRgb>{0xFF0C0E1A, 0xFF151829, 0xFF1D2136, 0xFF7C8CFF, 0xFFA774FF, 0xFF9399B2, 0xFF6B7190, 0xFF11142A};
        QTest::newRow("sunset dark") << AppPalette::sunset << false
            << QList<QRgb>{0xFF140C14, 0xFF21141E, 0xFF2D1C29, 0xFFFF7A59, 0xFFFF4F8B, 0xFFB49AAB, 0xFF7F6676, 0xFF1A0F18};
        QTest::newRow("blue dark") << AppPalette::blue << false
            << QList<QRgb>{0xFF0E1014, 0xFF171A20, 0xFF21252D, 0xFF3B82F6, 0xFF6366F1, 0xFF9AA3B2, 0xFF69717F, 0xFF12151B};
        QTest::newRow("ocean light") << AppPalette::ocean << true
            << lightNeutral + QList<QRgb>{0xFF0891B2, 0xFF0D9488} + lightText;
        QTest::newRow("indigo light") << AppPalette::indigo << true
            << lightNeutral + QList<QRgb>{0xFF4F46E5, 0xFF8B5CF6} + lightText;
        QTest::newRow("sunset light") << AppPalette::sunset << true
            << lightNeutral + QList<QRgb>{0xFFEA580C, 0xFFDB2777} + lightText;
        QTest::newRow("blue light") << AppPalette::blue << true
            << lightNeutral + QList<QRgb>{0xFF2563EB, 0xFF4F46E5} + lightText;
    }

    void everyPaletteHasItsColours()
    {
        QFETCH(AppPalette, palette);
        QFETCH(bool, light);
        QFETCH(QList<QRgb>, colours);
        const AppColors made(palette, light);
        const QList<QRgb> read{made.background().rgba(), made.surface().rgba(),   made.surfaceHigh().rgba(),
                               made.accent().rgba(),     made.accent2().rgba(),   made.textMuted().rgba(),
                               made.textFaint().rgba(),  made.pinFill().rgba()};
        QCOMPARE(read, colours);
        QCOMPARE(made.palette(), palette);
        QCOMPARE(made.light(), light);
        // The swatch is the dark accent whatever the mode.
        QCOMPARE(AppColors::swatch(palette).rgba(), darkAccents.value(palette));
    }

    void lightModeTintsWithSlateAtNineTenths()
    {
        const AppColors colours(AppPalette::sunset, true);
        QCOMPARE(colours.accent().rgba(), 0xFFEA580Cu);
        QCOMPARE(colours.pinFill().rgba(), 0xFFFFFFFFu);
        QCOMPARE(colours.tint(0.1), QColor::fromRgbF(0x0F / 255.f, 0x17 / 255.f, 0x2A / 255.f, 0.09f));
        QCOMPARE(colours.borderStrong(), colours.tint(0.14));
        QCOMPARE(colours.track(), colours.tint(0.12));
        QCOMPARE(colours.text().rgba(), 0xFF111827u);
        QCOMPARE(AppColors::swatch(AppPalette::sunset).rgba(), 0xFFFF7A59u);
        const QLinearGradient gradient = colours.accentGradient();
        QCOMPARE(gradient.stops().first().second.rgba(), 0xFFEA580Cu);
        QCOMPARE(gradient.stops().last().second.rgba(), 0xFFDB2777u);
        QCOMPARE(gradient.finalStop().y(), gradient.start().y());
        QVERIFY(gradient.finalStop().x() > gradient.start().x());
    }

    void blendMovesEachChannelAndRounds_data()
    {
        QTest::addColumn<QRgb>("from");
        QTest::addColumn<QRgb>("to");
        QTest::addColumn<double>("share");
        QTest::addColumn<QRgb>("blended");
        QTest::newRow("road") << QRgb(0xFF16293A) << QRgb(0xFF5F7B8C) << 0.35 << QRgb(0xFF304657);
        QTest::newRow("highway") << QRgb(0xFF16293A) << QRgb(0xFF22D3EE) << 0.28 << QRgb(0xFF19596C);
        QTest::newRow("water") << QRgb(0xFF071520) << QRgb(0xFF000000) << 0.35 << QRgb(0xFF050E15);
        QTest::newRow("none of the way") << QRgb(0xFF16293A) << QRgb(0xFFFFFFFF) << 0.0 << QRgb(0xFF16293A);
        QTest::newRow("all of the way") << QRgb(0xFF16293A) << QRgb(0xFFFFFFFF) << 1.0 << QRgb(0xFFFFFFFF);
    }

    void blendMovesEachChannelAndRounds()
    {
        QFETCH(QRgb, from);
        QFETCH(QRgb, to);
        QFETCH(double, share);
        QTEST(AppColors::blend(QColor::fromRgba(from), QColor::fromRgba(to), share).rgba(), "blended");
    }
};

TESSARO_TEST_GUILESS_MAIN(AppColorsTest)
#include "test_app_colors.moc"

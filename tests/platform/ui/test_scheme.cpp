#include "platform/ui/scheme.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace platform::ui;
using namespace Qt::StringLiterals;

class SchemeTest : public QObject
{
    Q_OBJECT

private:
    // The reference library's roles for the seed: {"light": {...}, "dark": {...}}.
    static QJsonObject reference(QRgb seed)
    {
        const QString folder = QStringLiteral(MATERIAL_COLORS_DIR);
        if (!QDir(folder + u"/node_modules/@material/material-color-utilities"_s).exists())
            qFatal("material-color-utilities is not installed: run scripts/setup.sh");
        QProcess node;
        node.start(u"node"_s, {folder + u"/scheme_roles.js"_s, QString::number(seed & 0xFFFFFF, 16)});
        if (!node.waitForFinished(60000) || node.exitCode() != 0)
            qFatal("node failed: %s", node.readAllStandardError().constData());
        return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    }

private Q_SLOTS:
    void everyRoleAsTheReferenceLibrary_data()
    {
        QTest::addColumn<QRgb>("seed");
        QTest::newRow("brand blue") << QRgb(0xFF2563C9);
        QTest::newRow("purple") << QRgb(0xFF6750A4);
        QTest::newRow("green") << QRgb(0xFF0E9384);
        QTest::newRow("orange") << QRgb(0xFFC4320A);
        QTest::newRow("yellow") << QRgb(0xFFF5B84D);
        QTest::newRow("grey") << QRgb(0xFF98A2B3);
    }

    void everyRoleAsTheReferenceLibrary()
    {
        QFETCH(QRgb, seed);
        const QJsonObject expected = reference(seed);
        for (const bool dark : {false, true}) {
            const QJsonObject roles = expected.value(dark ? u"dark"_s : u"light"_s).toObject();
            const Scheme scheme = Scheme::tonalSpot(seed, dark);
            QCOMPARE(roles.size(), Scheme::roles().size());
            for (const auto &[name, member] : Scheme::roles()) {
                const QColor want(roles.value(QLatin1String(name)).toString());
                const QColor got = scheme.*member;
                QVERIFY2(want.isValid(), name);
                const int difference = std::max({std::abs(want.red() - got.red()), std::abs(want.green() - got.green()),
                                                  std::abs(want.blue() - got.blue())});
                QVERIFY2(difference <= 1, qPrintable(u"%1 %2: %3, expected %4"_s.arg(
                                                         dark ? u"dark"_s : u"light"_s, QLatin1String(name),
                                                         got.name(), want.name())));
            }
        }
    }

    void brandColourExamples()
    {
        // The values the house plan quotes for the brand colour.
        const Scheme light = Scheme::tonalSpot(0xFF2563C9, false);
        QCOMPARE(light.primary.name(), u"#455d91"_s);
        QCOMPARE(light.surface.name(), u"#faf9ff"_s);
    }

    void toneExtremesAreBlackAndWhite()
    {
        QCOMPARE(hctColor(250, 36, 0), qRgb(0, 0, 0));
        QCOMPARE(hctColor(250, 36, 100), qRgb(255, 255, 255));
        // A chroma beyond sRGB is cut, keeping hue and tone.
        const QRgb vivid = hctColor(hctHue(0xFF2563C9), 200, 50);
        QVERIFY(std::abs(hctHue(vivid) - hctHue(0xFF2563C9)) < 2);
    }
};

TESSARO_TEST_GUILESS_MAIN(SchemeTest)
#include "test_scheme.moc"

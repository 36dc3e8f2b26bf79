#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "tests/support/test_main.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace platform::ui;
using namespace Qt::StringLiterals;

// Icons the shared shells name directly, filled and outlined.
static const QStringList namedIcons{
    u"add_business_outlined"_s, u"bar_chart_outlined"_s, u"groups_outlined"_s, u"map_outlined"_s,
    u"mark_email_read_outlined"_s, u"radar_outlined"_s, u"today_outlined"_s, u"tune_outlined"_s,
    u"check"_s, u"close"_s, u"search"_s, u"arrow_back"_s,
};

class IconsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installKit(); }

    void namedIconsExist()
    {
        for (const QString &name : namedIcons)
            QVERIFY2(hasIcon(name), qPrintable(name));
    }

    void unknownNamesAreRejected_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("made up") << u"no_such_icon_here"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("only the style") << u"_outlined"_s;
        QTest::newRow("two icons") << u"check close"_s;
    }

    void unknownNamesAreRejected()
    {
        QFETCH(QString, name);
        QVERIFY(!hasIcon(name));
    }

    void paintsInTheColour()
    {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            icon(u"check_circle"_s, 48, QColor(0, 128, 255)).paint(&painter, image.rect());
        }
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    ++inked;
                    QCOMPARE(pixel, QColor(0, 128, 255));
                }
            }
        }
        // A drawn glyph, not a box of missing-glyph ink or a word.
        QVERIFY(inked > 48 * 48 / 4);
    }
};

TESSARO_TEST_MAIN(IconsTest)
#include "test_icons.moc"

#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "prospecting/core/app_colors.h"
#include "prospecting/core/i18n.h"
#include "prospecting/widgets/app_theme.h"
#include "prospecting/widgets/status_badge.h"
#include "tests/support/test_main.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace prospecting;

// The status badge: its label for assistive tools, and what it draws where.
class StatusBadgeTest : public QObject
{
    Q_OBJECT

    // The badge drawn alone, without its shadow, on a transparent image.
    static QImage drawn(StatusBadge &badge)
    {
        badge.setGraphicsEffect(nullptr);
        QImage image(badge.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        badge.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }

    static bool near(QRgb a, QRgb b)
    {
        return qAbs(qRed(a) - qRed(b)) < 24 && qAbs(qGreen(a) - qGreen(b)) < 24 && qAbs(qBlue(a) - qBlue(b)) < 24;
    }

private Q_SLOTS:
    void initTestCase() { platform::ui::installKit(); }
    void cleanup() { I18n::setLang(AppLang::el); }

    void badge_data()
    {
        QTest::addColumn<LeadStatus>("status");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("greek");
        QTest::addColumn<QString>("english");
        QTest::newRow("open") << LeadStatus::open << false << u"Ανοιχτό"_s << u"Open"_s;
        QTest::newRow("new client") << LeadStatus::client << true << u"Πελάτης, νέα επιχείρηση"_s
                                    << u"Client, new business"_s;
        QTest::newRow("new rejected") << LeadStatus::rejected << true << u"Απόρριψη, νέα επιχείρηση"_s
                                      << u"Rejected, new business"_s;
    }
    void badge()
    {
        QFETCH(LeadStatus, status);
        QFETCH(bool, isNew);
        QVERIFY(platform::ui::hasIcon(leadStatus::icon(status)));
        // Drawn in the theme of the page it is on.
        const AppColors colours(AppPalette::ocean, false);
        QWidget page;
        platform::ui::applyTheme(&page, buildTheme(colours));
        StatusBadge badge(status, isNew, &page);
        QTEST(badge.accessibleName(), "greek");
        I18n::setLang(AppLang::en);
        QTEST(StatusBadge(status, isNew).accessibleName(), "english");

        const QImage image = drawn(badge);
        const QRectF circle = StatusBadge::circle();
        QCOMPARE(circle.size(), QSizeF(26, 26));
        // The ring on the left edge in the status colour, the page background inside it.
        const QPoint ring(qRound(circle.left() + 1), qRound(circle.center().y()));
        QVERIFY(near(image.pixel(ring), leadStatus::color(status)));
        const QPoint inside(qRound(circle.left() + 3), qRound(circle.center().y()));
        QVERIFY(near(image.pixel(inside), colours.background().rgb()));
        // The dot sits on the top-right edge, partly outside the circle.
        const QPoint dot(qRound(circle.right() + 2 - 9.88 / 2), qRound(circle.top() - 2 + 9.88 / 2));
        QCOMPARE(near(image.pixel(dot), 0xFFF5B83D), isNew);
        QCOMPARE(qAlpha(image.pixel(qRound(circle.right() + 1), qRound(circle.top()))) > 0, isNew);
    }
};

TESSARO_TEST_MAIN(StatusBadgeTest)
#include "test_status_badge.moc"

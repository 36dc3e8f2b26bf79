// Order lines as shop owners write them against a catalogue of sibling items:
// how many rows the clerk is told are sure but are the wrong item.
#include "order_intake/engine/catalog.h"
#include "order_intake/engine/matcher.h"
#include "order_intake/engine/store.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/order_intake/engine/shop_orders.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

class ShopOrdersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sureRowsAreTheRightItem()
    {
        const Catalog catalog =
            Catalog::fromSheet(platform::Sheet{{u"Κωδικός"_s, u"Περιγραφή"_s}, shop_orders::items()});
        int rows = 0;
        int sure = 0;
        int sureRight = 0;
        QStringList sureWrong;
        for (const shop_orders::Line &line : shop_orders::lines()) {
            const std::optional<Row> row = matchLine(line.text, catalog, Store(), QString());
            if (!row)
                continue;
            ++rows;
            if (row->score < 90)
                continue;
            ++sure;
            if (row->code == line.code)
                ++sureRight;
            else
                sureWrong.append(u"%1 → %2 %3 (%4)"_s.arg(line.text, row->code).arg(row->score).arg(line.code));
        }
        qInfo("%lld lines, %d rows, %d sure, %d sure and right, %lld sure and wrong",
              shop_orders::lines().size(), rows, sure, sureRight, sureWrong.size());
        for (const QString &wrong : std::as_const(sureWrong))
            qInfo("%s", qPrintable(wrong));
        // Figures of the matcher as it stands: fewer wrong, no fewer right.
        QVERIFY2(sureWrong.size() <= 1, qPrintable(sureWrong.join(u'\n')));
        QVERIFY(sureRight >= 116);
    }
};

TESSARO_TEST_GUILESS_MAIN(ShopOrdersTest)
#include "test_shop_orders.moc"

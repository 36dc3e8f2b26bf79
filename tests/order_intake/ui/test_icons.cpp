#include "order_intake/ui/icon_names.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "tests/support/test_main.h"

#include <QTest>

class OrderIconsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { platform::ui::installKit(); }

    void everyScreenIconIsInTheFonts()
    {
        for (const QStringView name : order_intake::screenIcons)
            QVERIFY2(platform::ui::hasIcon(name.toString()), qPrintable(name.toString()));
    }
};

TESSARO_TEST_MAIN(OrderIconsTest)
#include "test_icons.moc"

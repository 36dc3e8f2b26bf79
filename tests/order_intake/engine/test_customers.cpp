#include "order_intake/engine/customers.h"
#include "platform/errors/format_error.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

class CustomersTest : public QObject
{
    Q_OBJECT


private Q_SLOTS:
    void equality()
    {
        QCOMPARE((Customer{u"123"_s, u"ΑΒΓ"_s}), (Customer{u"123"_s, u"ΑΒΓ"_s}));
        QVERIFY((Customer{u"123"_s, u"ΑΒΓ"_s}) != (Customer{u"123"_s, u"ΑΒΔ"_s}));
        const QSet<Customer> set{{u"1"_s, u"Α"_s}, {u"1"_s, u"Α"_s}, {u"1"_s, u"Β"_s}};
        QCOMPARE(set.size(), 2);
        const QJsonObject json = Customer{u"1"_s, u"Α"_s}.toJson();
        QCOMPARE(json.value(u"code"_s).toString(), u"1"_s);
        QCOMPARE(json.value(u"name"_s).toString(), u"Α"_s);
    }

    void fromSheet()
    {
        const Customers customers = Customers::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Όνομα υπευθύνου"_s, u"Επωνυμία"_s, u"Α.Φ.Μ."_s, u"E-mail"_s, u"Email 2"_s},
            {
                {u" 10 "_s, u"Γιώργος"_s, u"ΜΑΡΚΕΤ Α"_s, u"EL 123 456 789"_s, u"a@x.gr; B@Y.GR"_s, u"c@z.gr"_s},
                {u""_s, u"Χωρίς κωδικό"_s},
                {u"11"_s, u""_s},
                {u"10"_s, u"Μαρία"_s, u""_s, u"987654321"_s, u"a@x.gr, not-an-address"_s},
            }});
        // The first column in sheet order that holds a name stem decides.
        QCOMPARE(customers.list(),
                 (QList<Customer>{{u"10"_s, u"Γιώργος"_s}, {u"10"_s, u"Μαρία"_s}}));
        QCOMPARE(customers.names(), (QStringList{u"ΓΙΩΡΓΟΣ"_s, u"ΜΑΡΙΑ"_s}));
        QCOMPARE(customers.byEmail().value(u"b@y.gr"_s).name, u"Γιώργος"_s);
        QCOMPARE(customers.byEmail().value(u"c@z.gr"_s).name, u"Γιώργος"_s);
        QCOMPARE(customers.byEmail().value(u"a@x.gr"_s).name, u"Μαρία"_s); // a later row replaces
        QCOMPARE(customers.byEmail().size(), 3);
        QCOMPARE(customers.byAfm().value(u"123456789"_s).name, u"Γιώργος"_s);
        QCOMPARE(customers.afmByCode().value(u"10"_s), u"987654321"_s); // the later row wins
    }

    void missingColumns()
    {
        try {
            Customers::fromSheet(platform::Sheet{{u"Κωδικός"_s, u"ΑΦΜ"_s}, {}});
            QFAIL("no error");
        } catch (const platform::FormatError &error) {
            QCOMPARE(error.message(), u"Το αρχείο πελατών χρειάζεται στήλες «Κωδικός» και «Επωνυμία/Όνομα»."_s);
        }
    }
};

TESSARO_TEST_GUILESS_MAIN(CustomersTest)
#include "test_customers.moc"

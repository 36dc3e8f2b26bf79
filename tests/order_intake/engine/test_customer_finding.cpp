#include "order_intake/engine/customer_finding.h"
#include "order_intake/engine/customers.h"
#include "order_intake/engine/store.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

Customers customerList(bool withMail = true)
{
    QStringList columns{u"Κωδικός"_s, u"Επωνυμία"_s, u"ΑΦΜ"_s};
    if (withMail)
        columns.append(u"Email"_s);
    return Customers::fromSheet(platform::Sheet{columns,
                                                {
                                                    {u"1024"_s, u"Μάρκετ Αλφα"_s, u"094012345"_s, u"orders@alfa.gr"_s},
                                                    {u"2048"_s, u"Καφέ Μπλε Ουρανός"_s, u"998877665"_s},
                                                    {u"4096"_s, u"Delta Foods"_s},
                                                }});
}

} // namespace

class CustomerFindingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ownWorkbook()
    {
        const Customers customers = customerList();
        const QString text = u"Παραγγελία\nΚωδικός πελάτη | 1024\r\nΠελάτης | Μάρκετ Α\n"_s;
        QCOMPARE(findCustomer({}, text, &customers, Store()),
                 (CustomerGuess{Customer{u"1024"_s, u"Μάρκετ Αλφα"_s}, true}));
        const QString unknown = u"Κωδικός πελάτη | 7777 \nΠελάτης | Νέος Πελάτης "_s;
        QCOMPARE(findCustomer({}, unknown, &customers, Store()),
                 (CustomerGuess{Customer{u"7777"_s, u"Νέος Πελάτης"_s}, true}));
        QCOMPARE(findCustomer({}, u"Κωδικός πελάτη | 7777"_s, nullptr, Store()),
                 (CustomerGuess{Customer{u"7777"_s, QString()}, true}));
    }

    void rememberedSender()
    {
        const Customers customers = customerList(false);
        Store store;
        store.rememberCustomer(u"boss@blue.gr"_s, {u"2048"_s, u"Καφέ Μπλε Ουρανός"_s});
        const CustomerGuess guess = findCustomer({u"Boss@Blue.gr"_s, u"Boss"_s, u"Order"_s}, QString(), &customers, store);
        QCOMPARE(guess, (CustomerGuess{Customer{u"2048"_s, u"Καφέ Μπλε Ουρανός"_s}, true}));
    }

    void customerFile_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code"); // empty: no customer from the list
        QTest::addColumn<bool>("sure");
        QTest::newRow("by address") << u"ORDERS@alfa.gr"_s << QString() << QString() << QString() << u"1024"_s
                                    << true;
        QTest::newRow("by VAT number in the text")
            << u"x@y.gr"_s << QString() << QString() << u"ΑΦΜ: 998877665, ΔΟΥ Α"_s << u"2048"_s << true;
        QTest::newRow("VAT inside a longer number") << u"x@y.gr"_s << QString() << QString() << u"1998877665"_s
                                                    << QString() << false;
        QTest::newRow("by domain word") << u"sales@delta-foods.com"_s << QString() << u"Νέα παραγγελία"_s
                                        << QString() << u"4096"_s << false;
        QTest::newRow("public mail: name competes") << u"delta@gmail.com"_s << u"Καφέ Μπλε Ουρανός"_s
                                                    << QString() << QString() << u"2048"_s << false;
        QTest::newRow("by subject") << u"x@y.gr"_s << QString() << u"Delta foods"_s << QString() << u"4096"_s
                                    << false;
    }

    void customerFile()
    {
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(bool, sure);
        const Customers customers = customerList();
        const CustomerGuess guess = findCustomer({email, name, subject}, text, &customers, Store());
        if (code.isEmpty()) {
            QVERIFY(!guess.customer || guess.customer->code.isEmpty());
        } else {
            QVERIFY(guess.customer);
            QCOMPARE(guess.customer->code, code);
        }
        QCOMPARE(guess.sure, sure);
    }

    // A webmail domain names a person's mailbox, never a customer, even one
    // that is called like it.
    void publicMailDomainsNameNoCustomer_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("outlook.com") << u"info@outlook.com"_s;
        QTest::newRow("upper case") << u"Info@Outlook.COM"_s;
        QTest::newRow("outlook.com.gr") << u"info@outlook.com.gr"_s;
        QTest::newRow("live.com") << u"info@live.com"_s;
        QTest::newRow("hotmail.gr") << u"info@hotmail.gr"_s;
        QTest::newRow("otenet.gr") << u"info@otenet.gr"_s;
    }

    void publicMailDomainsNameNoCustomer()
    {
        QFETCH(QString, email);
        const Customers customers = Customers::fromSheet(
            platform::Sheet{{u"Κωδικός"_s, u"Επωνυμία"_s},
                            {{u"1"_s, u"Outlook"_s}, {u"2"_s, u"Live"_s}, {u"3"_s, u"Hotmail"_s},
                             {u"4"_s, u"Otenet"_s}}});
        QCOMPARE(findCustomer({email, QString(), QString()}, QString(), &customers, Store()), CustomerGuess{});
    }

    void senderAsNewCustomer()
    {
        const Customers customers = customerList();
        Store store({}, {}, {u"group.gr"_s});
        QCOMPARE(findCustomer({u"a@x.gr"_s, u"Γιάννης Κ"_s, QString()}, QString(), &customers, store),
                 (CustomerGuess{Customer{QString(), u"Γιάννης Κ"_s}, false}));
        // A shared domain never names a new customer, and only the subject is compared.
        QCOMPARE(findCustomer({u"delta@group.gr"_s, u"Delta Foods"_s, QString()}, QString(), &customers, store),
                 CustomerGuess{});
        QCOMPARE(findCustomer({u"a@x.gr"_s, QString(), QString()}, QString(), nullptr, store), CustomerGuess{});
    }

    void shortCandidatesSkipped()
    {
        const Customers customers =
            Customers::fromSheet(platform::Sheet{{u"Κωδικός"_s, u"Επωνυμία"_s}, {{u"2"_s, u"Α Β Γ Δ"_s}}});
        QCOMPARE(findCustomer({u"a@x.gr"_s, QString(), u"Α.Β.Γ."_s}, QString(), &customers, Store()), CustomerGuess{});
        QCOMPARE(findCustomer({u"a@x.gr"_s, QString(), u"Α.Β.Γ.Δ."_s}, QString(), &customers, Store()).customer->code,
                 u"2"_s);
    }

    void orderNumbers_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("greek") << QStringList{u"Παραγγελία αρ. 12345"_s} << u"12345"_s;
        QTest::newRow("po") << QStringList{u"PO: 789"_s} << u"789"_s;
        QTest::newRow("slash") << QStringList{u"ORDER NO. 2024/15"_s} << u"2024/15"_s;
        QTest::newRow("must start with a digit") << QStringList{u"Order #A-77"_s} << QString();
        QTest::newRow("greek letters end it") << QStringList{u"ΠΑΡΑΓΓΕΛΙΑ 123ΑΒ"_s} << u"123"_s;
        QTest::newRow("subject first") << QStringList{u"Order 555"_s, u"Order 666"_s} << u"555"_s;
        QTest::newRow("content when the subject has none") << QStringList{u"Γεια"_s, u"order: 777"_s} << u"777"_s;
        QTest::newRow("none") << QStringList{u"Γεια"_s} << QString();
        // The number stands on the keyword's line.
        QTest::newRow("keyword ends its line") << QStringList{u"Παραγγελία:\n5201234567890 2 κιβ"_s} << QString();
        QTest::newRow("crlf after the number word") << QStringList{u"Order No.\r\n777"_s} << QString();
        QTest::newRow("PO split by a break") << QStringList{u"P\nO 123"_s} << QString();
        QTest::newRow("line separator") << QStringList{u"ORDER #\u2028555"_s} << QString();
        QTest::newRow("on its own line, then a barcode")
            << QStringList{u"Καλημέρα\nΠαραγγελία: 4581\n5201234567890"_s} << u"4581"_s;
        QTest::newRow("tab and spaces stay on the line") << QStringList{u"PO\t #  421"_s} << u"421"_s;
    }

    void orderNumbers()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);
        QCOMPARE(findOrderNo(texts), expected);
    }
};

TESSARO_TEST_GUILESS_MAIN(CustomerFindingTest)
#include "test_customer_finding.moc"

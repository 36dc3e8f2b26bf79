// A customer's order e-mail, as the mail intake hands it over, read end to end.
#include "order_intake/engine/analysis.h"
#include "order_intake/engine/catalog.h"
#include "order_intake/engine/customer_finding.h"
#include "order_intake/engine/customers.h"
#include "order_intake/engine/store.h"
#include "order_intake/engine/text.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {


} // namespace

class OrderEmailTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void greekOrderBecomesRows()
    {
        const Catalog catalog = Catalog::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Περιγραφή"_s, u"Barcode"_s, u"Ενεργό"_s, u"Τεμ/Κιβώτιο"_s},
            {
                {u"MS-0701"_s, u"MONIN ΣΙΡΟΠΙ ΦΡΑΟΥΛΑ 700ML"_s, u"3052910056421"_s, u"1"_s, u"6"_s},
                {u"MS-0702"_s, u"MONIN ΣΙΡΟΠΙ ΚΑΡΑΜΕΛΑ 700ML"_s, u""_s, u"1"_s, u"6"_s},
                {u"MS-0703"_s, u"MONIN ΣΙΡΟΠΙ ΒΑΝΙΛΙΑ 700ML"_s, u""_s, u"1"_s, u"6"_s},
                {u"GP-1001"_s, u"GIFFARD PUREE MANGO 1KG"_s, u""_s, u"1"_s, u"4"_s},
                {u"LQ-2001"_s, u"ΛΙΚΕΡ ΚΑΡΥΔΑ 700ML"_s, u""_s, u"1"_s, u"6"_s},
                {u"WT-0500"_s, u"ΝΕΡΟ ΦΥΣΙΚΟ 500ML ΚΙΒ 24 ΤΜΧ"_s, u""_s, u"1"_s, u""_s},
                {u"GL-0001"_s, u"ΠΟΤΗΡΙ MONIN ΦΡΑΟΥΛΑ"_s, u""_s, u"1"_s, u""_s},
            }});
        const Customers customers = Customers::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Επωνυμία"_s, u"Α.Φ.Μ."_s, u"E-mail"_s},
            {{u"P-104"_s, u"ΚΑΦΕ ΑΚΡΟΓΙΑΛΙ Ο.Ε."_s, u"EL 801234567"_s, u""_s},
             {u"P-200"_s, u"ΜΑΡΚΕΤ ΒΗΤΑ"_s, u"099887766"_s, u"orders@vita.gr"_s}}});
        Store store;
        store.learn(u"ΚΑΦΕ ΑΚΡΟΓΙΑΛΙ Ο.Ε."_s, norm(u"τα γνωστά νερά"), u"WT-0500"_s);

        const MessageHeader header{u"nikos.k@gmail.com"_s, u"Νίκος Κ."_s, u"Παραγγελία αρ. 4581 - Ακρογιάλι"_s};
        const QStringList lines = {
            u"Καλημέρα σας,"_s,
            u"παρακαλώ για την παρακάτω παραγγελία:"_s,
            u"- 2 κιβ. σιρόπι φράουλα Monin"_s,
            u"- Σιρόπι καραμέλα 700ml x 3 τεμ."_s,
            u"GP-1001 4 τεμ"_s,
            u"Λικέρ καρύδα"_s,
            u"2"_s,
            u"Τα γνωστά νερά 3 κιβ"_s,
            u"Σύνολο: 8 κιβώτια"_s,
            u""_s,
            u"Ευχαριστώ,"_s,
            u"Νίκος Κ."_s,
            u"ΑΦΜ 801234567 Τηλ. 2101234567"_s,
        };
        const QString text = lines.join(u'\n');

        const CustomerGuess guess = findCustomer(header, text, &customers, store);
        QCOMPARE(guess, (CustomerGuess{Customer{u"P-104"_s, u"ΚΑΦΕ ΑΚΡΟΓΙΑΛΙ Ο.Ε."_s}, true}));
        const QString orderNo = findOrderNo({header.subject, text});
        QCOMPARE(orderNo, u"4581"_s);

        const QList<Row> rows = analyze(lines, guess.customer->name, catalog, store, orderNo);
        QStringList got;
        for (const Row &row : rows)
            got.append(u"%1 %2 %3 %4"_s.arg(row.code, row.qty, row.unit, row.how));
        QCOMPARE(got, (QStringList{
                          u"MS-0701 2 ΚΙΒ περιγραφή"_s,
                          u"MS-0702 3 ΤΕΜ περιγραφή"_s,
                          u"GP-1001 4 ΤΕΜ κωδικός"_s,
                          u"LQ-2001 2 ΤΕΜ περιγραφή"_s,
                          u"WT-0500 3 ΚΙΒ μάθηση"_s,
                      }));
        QVERIFY(rows[0].score >= 90);
        const BoxesPieces water = catalog.boxesPieces(rows[4].code, rows[4].qty, rows[4].unit);
        QCOMPARE(water, (BoxesPieces{3, 72}));
    }
};

TESSARO_TEST_GUILESS_MAIN(OrderEmailTest)
#include "test_order_email.moc"

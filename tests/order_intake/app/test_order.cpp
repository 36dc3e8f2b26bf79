#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

const QString noCatalogue = u"Ορίστε πρώτα τον κατάλογο ειδών του ERP: Ρυθμίσεις → Κατάλογος."_s;

// code:qty:unit:score:boxes:pieces:perBox of every row ("-" for no number)
QStringList summary(const QList<Row> &rows)
{
    const auto number = [](const std::optional<double> &value) {
        return value ? QString::number(*value) : u"-"_s;
    };
    QStringList out;
    for (const Row &row : rows)
        out.append(QStringList{row.code, row.qty, row.unit, QString::number(row.score), number(row.boxes),
                               number(row.pieces), number(row.piecesPerBox)}
                       .join(u':'));
    return out;
}

MailHeader headerOf(const QString &id)
{
    return {id, u"orders@alfa.gr"_s, u"Αλφα"_s, u"Παραγγελία"_s, QDateTime(QDate(2025, 3, 7), QTime(10, 0)), false};
}

MailRead messageOf(const QStringList &lines, const QString &subject = u"Παραγγελία αρ. 12345"_s)
{
    return {u"orders@alfa.gr"_s, u"Αλφα"_s, subject, lines.join(u'\n'), lines, {}};
}

Row rowOf(const QString &code, const QString &qty, const QString &unit, int score = 100)
{
    Row row;
    row.code = code;
    row.qty = qty;
    row.unit = unit;
    row.score = score;
    return row;
}

} // namespace

class OrderTest : public OrderStateTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        startState();
    }

    void opensAMessageIntoAnOrder()
    {
        m_source->messages.insert(u"m1"_s, messageOf({u"Καλημέρα σας"_s, u"2 κιβ σιρόπι φράουλα"_s,
                                                      u"12 νερό φυσικό"_s, u"Παράδοση αύριο"_s}));

        const std::shared_ptr<Order> order = syncAwait(m_state->open(headerOf(u"m1"_s)));

        QCOMPARE(order->header.id, u"m1"_s);
        QCOMPARE(order->mail.subject, u"Παραγγελία αρ. 12345"_s);
        QCOMPARE(summary(order->rows), (QStringList{u"S100:2:ΚΙΒ:100:2:12:6"_s, u"W300:12:ΤΕΜ:100:0.5:12:24"_s}));
        QCOMPARE(order->rows.at(0).src, u"2 κιβ σιρόπι φράουλα"_s);
        QCOMPARE(order->toCheck(), 0);
        QCOMPARE(order->customer, (Customer{u"1024"_s, u"Μάρκετ Αλφα"_s}));
        QVERIFY(order->customerSure);
        QCOMPARE(order->orderNo, u"12345"_s);
        QCOMPARE(order->delivery, QDate(2025, 3, 8));
        QCOMPARE(order->deliveryLine, u"Παράδοση αύριο"_s);
        QCOMPARE(m_state->afmOf(*order), u"094012345"_s);

        // Opened once: marked as read and stored; a second open reads from the cache.
        QVERIFY(m_state->read.contains(u"m1"_s));
        QCOMPARE(syncAwait(m_state->storage.readJson(u"read"_s)).value(u"ids"_s).toArray(), QJsonArray{u"m1"_s});
        syncAwait(m_state->open(headerOf(u"m1"_s)));
        QCOMPARE(m_source->reads, QStringList{u"m1"_s});
    }

    void guessedCustomerIsNotSure()
    {
        MailRead mail = messageOf({u"2 κιβ σιρόπι φράουλα"_s}, u"Καφέ Μπλε Ουρανός"_s);
        mail.from = u"someone@example.net"_s;
        mail.name = QString();
        m_source->messages.insert(u"m1"_s, mail);
        const std::shared_ptr<Order> fuzzy = syncAwait(m_state->open(headerOf(u"m1"_s)));
        QCOMPARE(fuzzy->customer, (Customer{u"2048"_s, u"Καφέ Μπλε Ουρανός"_s}));
        QVERIFY(!fuzzy->customerSure);
        QCOMPARE(m_state->afmOf(*fuzzy), QString()); // no VAT number listed
        QCOMPARE(fuzzy->orderNo, QString());
        QVERIFY(!fuzzy->delivery && fuzzy->deliveryLine.isEmpty());
    }

    void withoutCatalogueNothingIsReadOrChanged()
    {
        m_source->messages.insert(u"m1"_s, messageOf({u"2 κιβ σιρόπι φράουλα"_s}));
        const std::shared_ptr<Order> order = syncAwait(m_state->open(headerOf(u"m1"_s)));
        const QList<Row> rows = order->rows;
        m_source->reads.clear();
        m_state->catalog.reset();

        try {
            syncAwait(m_state->open(headerOf(u"m2"_s)));
            QFAIL("opened without a catalogue");
        } catch (const platform::AppError &e) {
            QCOMPARE(e.message(), noCatalogue);
        }
        QVERIFY(m_source->reads.isEmpty());
        QVERIFY(!m_state->read.contains(u"m2"_s));

        QVERIFY_THROWS_EXCEPTION(platform::AppError, syncAwait(m_state->reanalyze(order)));
        Row row = order->rows.at(0);
        QVERIFY_THROWS_EXCEPTION(platform::AppError, m_state->fillTotals(row));
        QCOMPARE(row, rows.at(0));
        QCOMPARE(order->rows, rows);
    }

    void failedReadIsNeitherMarkedNorCached()
    {
        QVERIFY_THROWS_EXCEPTION(platform::AppError, syncAwait(m_state->open(headerOf(u"m1"_s))));
        QVERIFY(!m_state->read.contains(u"m1"_s));
        QVERIFY(m_state->mailCache.isEmpty());

        m_source->messages.insert(u"m1"_s, messageOf({u"2 κιβ σιρόπι φράουλα"_s}));
        syncAwait(m_state->open(headerOf(u"m1"_s)));
        QCOMPARE(m_source->reads, (QStringList{u"m1"_s, u"m1"_s}));
        QVERIFY(m_state->read.contains(u"m1"_s));
    }

    void scansAreNeverAskedOfTheMailSource()
    {
        QCOMPARE(test_support::failureOf(m_state->open(headerOf(u"scan:a.jpg"_s))), u"Η σάρωση δεν βρέθηκε."_s);
        QVERIFY(m_source->reads.isEmpty());
        QVERIFY(!m_state->read.contains(u"scan:a.jpg"_s));
    }

    void markReadTellsTheSource_data()
    {
        QTest::addColumn<bool>("markRead");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void markReadTellsTheSource()
    {
        QFETCH(bool, markRead);
        m_state->settings.markRead = markRead;
        m_source->messages.insert(u"m1"_s, messageOf({u"2 κιβ σιρόπι φράουλα"_s}));
        syncAwait(m_state->open(headerOf(u"m1"_s)));
        syncAwait(m_state->open(headerOf(u"m1"_s)));
        QCOMPARE(m_source->marked, markRead ? QStringList{u"m1"_s} : QStringList());
    }

    void onlyTheNewestAnalysisReplacesTheRows()
    {
        m_source->messages.insert(u"m1"_s, messageOf({u"2 κιβ σιρόπι φράουλα"_s}));
        const std::shared_ptr<Order> order = syncAwait(m_state->open(headerOf(u"m1"_s)));

        // The first analysis has far more to match, so it usually ends last.
        QStringList many;
        for (int quantity = 1; quantity <= 2000; ++quantity)
            many.append(QString::number(quantity) + u" κιβ σιρόπι καραμέλα"_s);
        order->mail.lines = many;
        QCoro::Task<> older = m_state->reanalyze(order);
        order->mail.lines = QStringList{u"3 νερό φυσικό"_s};
        QCoro::Task<> newer = m_state->reanalyze(order);
        syncAwait(std::move(older));
        syncAwait(std::move(newer));

        QCOMPARE(summary(order->rows), QStringList{u"W300:3:ΤΕΜ:100:0.13:3:24"_s});
    }

    void analysisSeesTheStateAtItsStart()
    {
        m_source->messages.insert(u"m1"_s, messageOf({u"2 κιβ σιρόπι φράουλα"_s}));
        const std::shared_ptr<Order> order = syncAwait(m_state->open(headerOf(u"m1"_s)));
        QCoro::Task<> running = m_state->reanalyze(order);
        m_state->store.learn(QString(), u"2 ΚΙΒ ΣΙΡΟΠΙ ΦΡΑΟΥΛΑ"_s, u"S101"_s);
        syncAwait(std::move(running));
        QCOMPARE(order->rows.size(), 1);
        QCOMPARE(order->rows.at(0).code, u"S100"_s);
        // The next analysis knows the correction.
        syncAwait(m_state->reanalyze(order));
        QCOMPARE(order->rows.at(0).code, u"S101"_s);
    }

    void toCheck_data()
    {
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QList<int>() << 0;
        QTest::newRow("89 is unsure") << QList<int>{89} << 1;
        QTest::newRow("90 is sure") << QList<int>{90} << 0;
        QTest::newRow("mixed") << QList<int>{100, 72, 90, 0} << 2;
    }

    void toCheck()
    {
        QFETCH(QList<int>, scores);
        QFETCH(int, expected);
        Order order;
        for (const int score : scores)
            order.rows.append(rowOf(u"S100"_s, u"1"_s, u"ΤΕΜ"_s, score));
        QCOMPARE(order.toCheck(), expected);
    }

    void fillTotals_data()
    {
        QTest::addColumn<Row>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("boxes") << rowOf(u"S100"_s, u"2"_s, u"ΚΙΒ"_s) << u"S100:2:ΚΙΒ:100:2:12:6"_s;
        QTest::newRow("pieces") << rowOf(u"W300"_s, u"6"_s, u"ΤΕΜ"_s) << u"W300:6:ΤΕΜ:100:0.25:6:24"_s;
        QTest::newRow("decimal comma") << rowOf(u"W300"_s, u"1,5"_s, u"ΚΙΒ"_s) << u"W300:1,5:ΚΙΒ:100:1.5:36:24"_s;
        QTest::newRow("no pieces per box") << rowOf(u"K400"_s, u"3"_s, u"ΚΙΒ"_s) << u"K400:3:ΚΙΒ:100:3:-:-"_s;
        QTest::newRow("unknown code") << rowOf(u"X999"_s, u"4"_s, u"ΤΕΜ"_s) << u"X999:4:ΤΕΜ:100:-:4:-"_s;
        QTest::newRow("no number") << rowOf(u"S100"_s, u"δύο"_s, u"ΚΙΒ"_s) << u"S100:δύο:ΚΙΒ:100:-:-:6"_s;
    }

    void fillTotals()
    {
        QFETCH(Row, row);
        QFETCH(QString, expected);
        m_state->fillTotals(row);
        QCOMPARE(summary({row}), QStringList{expected});
    }

    void lookups()
    {
        Order order;
        QCOMPARE(m_state->afmOf(order), QString());
        order.customer = Customer{u"1024"_s, u"Μάρκετ Αλφα"_s};
        QCOMPARE(m_state->afmOf(order), u"094012345"_s);
        QCOMPARE(m_state->perBoxOf(u"W300"_s), 24.0);
        QCOMPARE(m_state->perBoxOf(u"K400"_s), std::nullopt);
        QCOMPARE(m_state->perBoxOf(u"X999"_s), std::nullopt);
        QVERIFY(m_state->isInactive(rowOf(u"L200"_s, u"1"_s, u"ΤΕΜ"_s)));
        QVERIFY(!m_state->isInactive(rowOf(u"S100"_s, u"1"_s, u"ΤΕΜ"_s)));
        QVERIFY(!m_state->isInactive(rowOf(u"X999"_s, u"1"_s, u"ΤΕΜ"_s)));

        m_state->customers.reset();
        m_state->catalog.reset();
        QCOMPARE(m_state->afmOf(order), QString());
        QCOMPARE(m_state->perBoxOf(u"W300"_s), std::nullopt);
        QVERIFY(!m_state->isInactive(rowOf(u"L200"_s, u"1"_s, u"ΤΕΜ"_s)));
    }

    void repeatCustomer_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QStringList>("guess");    // code, name; empty for none
        QTest::addColumn<QStringList>("expected"); // code, name; empty for none
        const QStringList guess{QString(), u"Αλφα"_s};
        const QStringList listed{u"2048"_s, u"Καφέ Μπλε Ουρανός"_s};
        QTest::newRow("code in the list") << QJsonObject{{u"cc"_s, u"2048"_s}, {u"c"_s, u"Άλλο"_s}} << guess << listed;
        QTest::newRow("transferred, not in the list")
            << QJsonObject{{u"cc"_s, u"9999"_s}, {u"c"_s, u"Νέος Πελάτης"_s}, {u"suite"_s, true}} << guess
            << QStringList{u"9999"_s, u"Νέος Πελάτης"_s};
        QTest::newRow("transferred without a name")
            << QJsonObject{{u"cc"_s, 77}, {u"suite"_s, true}} << QStringList() << QStringList{u"77"_s, QString()};
        QTest::newRow("not transferred keeps the guess")
            << QJsonObject{{u"cc"_s, u"9999"_s}, {u"suite"_s, u"true"_s}} << guess << guess;
        QTest::newRow("nothing to keep") << QJsonObject{{u"cc"_s, u"9999"_s}} << QStringList() << QStringList();
        QTest::newRow("no code") << QJsonObject() << guess << guess;
    }

    void repeatCustomer()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QStringList, guess);
        QFETCH(QStringList, expected);
        const auto customerOf = [](const QStringList &fields) {
            return fields.isEmpty() ? std::nullopt : std::optional(Customer{fields.at(0), fields.at(1)});
        };
        const Customers customers = testCustomers();
        Order order;
        order.customer = customerOf(guess);
        takeRepeat(order, data, &customers);
        QCOMPARE(order.customer, customerOf(expected));
        QVERIFY(order.customerSure);
        QVERIFY(order.rows.isEmpty());
    }

    void repeatRows()
    {
        const QJsonArray rows{QJsonArray{u"S100"_s, u"Σιρόπι φράουλα"_s, u"2"_s, u"ΚΙΒ"_s}, QJsonArray{u"X"_s},
                              u"not a row"_s, QJsonArray{u"W300"_s, u"Νερό"_s, 2, u"ΤΕΜ"_s, u"extra"_s},
                              QJsonArray{u"K400"_s, u"Κύπελλα"_s, 1.5, u"ΚΙΒ"_s}};
        Order order;
        order.header.id = u"scan:20251203_101500.repeat"_s;
        order.mail.lines = QStringList{u"first"_s, u"second"_s};
        takeRepeat(order, QJsonObject{{u"rows"_s, rows}}, nullptr);

        QCOMPARE(summary(order.rows), (QStringList{u"S100:2:ΚΙΒ:100:-:-:-"_s, u"W300:2:ΤΕΜ:100:-:-:-"_s,
                                                   u"K400:1.5:ΚΙΒ:100:-:-:-"_s}));
        QCOMPARE(order.rows.at(1).src, u"second"_s);
        QCOMPARE(order.rows.at(2).src, QString()); // past the last line
        QCOMPARE(order.rows.at(0).name, u"Σιρόπι φράουλα"_s);
        QCOMPARE(order.rows.at(0).how, u"επανάληψη"_s);

        // A repeat order is never matched again.
        const QList<Row> repeated = order.rows;
        const auto shared = std::make_shared<Order>(order);
        syncAwait(m_state->reanalyze(shared));
        QCOMPARE(shared->rows, repeated);
    }
};

TESSARO_TEST_GUILESS_MAIN(OrderTest)
#include "test_order.moc"

// The order's header on screen over a real state: the desk customer field and
// its options, a new customer with and without the clerk's changes to the
// rows, a failed new match, the delivery calendar at the edges of its range,
// and the history chip.
#include "order_intake/engine/customers.h"
#include "order_intake/ui/order_page/order_header.h"
#include "order_intake/ui/order_page/order_header_controller.h"
#include "order_intake/ui/pickers.h"
#include "tests/order_intake/ui/order_flow_fixture.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCompleter>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>

using namespace order_intake;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<QDate>)

namespace {

const Customer alfa{u"1024"_s, u"Μάρκετ Αλφα"_s};
const Customer blue{u"2048"_s, u"Καφέ Μπλε Ουρανός"_s};

// The two known customers, then 250 more.
Customers manyCustomers()
{
    QList<QStringList> rows = {{alfa.code, alfa.name}, {blue.code, blue.name}};
    for (int i = 0; i < 250; ++i)
        rows.append({u"C%1"_s.arg(i, 3, 10, QChar(u'0')), u"Πελάτης %1"_s.arg(i)});
    return Customers::fromSheet(platform::Sheet{{u"Κωδικός"_s, u"Επωνυμία"_s}, rows});
}

QStringList codesOf(const QList<Customer> &customers)
{
    QStringList codes;
    for (const Customer &customer : customers)
        codes.append(customer.code);
    return codes;
}

QStringList hows(const QList<Row> &rows)
{
    QStringList words;
    for (const Row &row : rows)
        words.append(row.how);
    return words;
}

} // namespace

class OrderHeaderTest : public order_flow_fixture::OrderFlowTest
{
    Q_OBJECT

private:
    // The page with its header placed above it, as the layouts place it.
    std::pair<OrderPage *, OrderHeader *> openWithHeader(bool clean = false, const QString &id = u"m:7"_s)
    {
        OrderPage *page = openPage(clean, id);
        auto *header = new OrderHeader(page->header(), page->screen());
        page->body()->layout()->addWidget(header);
        return {page, header};
    }

    // The clerk corrects the second row: a change a new match would drop.
    static void correctARow(OrderPage *page)
    {
        page->controller().pick(1);
        page->controller().confirm();
    }

private Q_SLOTS:
    void initTestCase() { setUpWindow(); }
    void init() { startPage(); }
    void cleanup() { stopPage(); }

    void calendar_data()
    {
        const QDate today(2025, 3, 7);
        QTest::addColumn<std::optional<QDate>>("date");
        QTest::addColumn<QDate>("start");
        QTest::newRow("no date: tomorrow") << std::optional<QDate>() << today.addDays(1);
        QTest::newRow("within") << std::optional(today.addDays(20)) << today.addDays(20);
        QTest::newRow("first day") << std::optional(today.addDays(-7)) << today.addDays(-7);
        QTest::newRow("last day") << std::optional(today.addDays(90)) << today.addDays(90);
        QTest::newRow("older: the first day") << std::optional(today.addDays(-8)) << today.addDays(-7);
        QTest::newRow("further: the last day") << std::optional(today.addDays(400)) << today.addDays(90);
    }

    void calendar()
    {
        QFETCH(std::optional<QDate>, date);
        QFETCH(QDate, start);
        const DeliveryCalendar calendar = OrderHeaderController::calendarFor(date, QDate(2025, 3, 7));
        QCOMPARE(calendar.first, QDate(2025, 2, 28));
        QCOMPARE(calendar.last, QDate(2025, 6, 5));
        QCOMPARE(calendar.start, start);
        QCOMPARE(calendar.hasDate, date.has_value());
    }

    void deliveryWords_data()
    {
        QTest::addColumn<std::optional<QDate>>("date");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tip");
        QTest::newRow("no date") << std::optional<QDate>() << QString() << u"Παράδοση: —"_s
                                 << u"Δεν γράφει ημερομηνία παράδοσης. Πατήστε για να την ορίσετε."_s;
        QTest::newRow("from the mail") << std::optional(QDate(2025, 3, 4)) << u"παράδοση Τρίτη"_s
                                       << u"Παράδοση: Τρίτη 04/03"_s
                                       << u"Από το email: «παράδοση Τρίτη». Πατήστε για αλλαγή."_s;
        QTest::newRow("set by the clerk") << std::optional(QDate(2025, 3, 4)) << QString()
                                          << u"Παράδοση: Τρίτη 04/03"_s << u"Ορίστηκε από εσάς. Πατήστε για αλλαγή."_s;
    }

    void deliveryWords()
    {
        QFETCH(std::optional<QDate>, date);
        QFETCH(QString, line);
        QFETCH(QString, label);
        QFETCH(QString, tip);
        Order order;
        order.delivery = date;
        order.deliveryLine = line;
        QCOMPARE(OrderHeaderController::deliveryLabel(order), label);
        QCOMPARE(OrderHeaderController::deliveryTip(order), tip);
    }

    void customerOptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes"); // the first ones when more
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QString() << QStringList{alfa.code, blue.code, u"C000"_s} << 200;
        QTest::newRow("the order's customer's name") << alfa.name << QStringList{alfa.code, blue.code} << 200;
        QTest::newRow("part of a code") << u"c24"_s << QStringList{u"C240"_s, u"C241"_s} << 10;
        QTest::newRow("accents and case ignored") << u"καφε μπλέ"_s << QStringList{blue.code} << 1;
        QTest::newRow("code and name together") << u"2048 καφ"_s << QStringList{blue.code} << 1;
        QTest::newRow("nothing") << u"ζζζ"_s << QStringList() << 0;
    }

    void customerOptions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        QFETCH(int, count);
        m_state->customers = manyCustomers();
        OrderPage *page = openPage();
        const QList<Customer> options = page->header().options(text);
        QCOMPARE(options.size(), count);
        QCOMPARE(codesOf(options.first(qMin(options.size(), codes.size()))), codes);
    }

    // Typed and chosen in the desk field; without changes to the rows nothing is asked.
    void customerChosenInTheField_data()
    {
        QTest::addColumn<bool>("sharedDomain");
        QTest::addColumn<QString>("hint");
        QTest::newRow("own address") << false << u"✔ αποθηκεύτηκε για αυτό το email"_s;
        QTest::newRow("shared domain") << true << u"✔ ορίστηκε"_s;
    }

    void customerChosenInTheField()
    {
        QFETCH(bool, sharedDomain);
        QFETCH(QString, hint);
        if (sharedDomain)
            m_state->store.setShared({u"alfa.gr"_s});
        auto [page, header] = openWithHeader();
        QLineEdit *field = header->customerSearch();
        QTRY_VERIFY(field->isVisible());
        // An empty field shows the order's customer.
        QCOMPARE(field->text(), alfa.name);
        const QList<Row> before = m_order->rows;
        field->setFocus();
        field->selectAll();
        typeText(field, u"μπλε"_s);
        QAbstractItemView *options = header->customerOptions()->popup();
        QTRY_VERIFY(options->isVisible());
        QCOMPARE(codesOf(header->options()), QStringList{blue.code});
        QVERIFY(options->width() <= 560);
        QTest::keyClick(options, Qt::Key_Return);
        QTRY_COMPARE(m_order->customer, std::optional(blue));
        QVERIFY(m_order->customerSure);
        QTRY_COMPARE(page->header().hint(), hint);
        QCOMPARE(field->text(), blue.name);
        QVERIFY(!dialogShown(u"changesDialog"_s));
        // A fresh match: new rows.
        QTRY_VERIFY(m_order->rows.isEmpty() || !m_order->rows.first().key.sameRow(before.first().key));
        QCOMPARE(m_state->store.customerFor(u"orders@alfa.gr"_s) == std::optional(blue), !sharedDomain);
    }

    // After the clerk changed rows a new customer asks first.
    void customerAfterHandChanges_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("changed");   // the customer is the new one
        QTest::addColumn<bool>("rowsKept"); // the clerk's rows stay
        QTest::newRow("cancel") << u"answer0"_s << false << true;
        QTest::newRow("keep the rows") << u"answer1"_s << true << true;
        QTest::newRow("match again") << u"answer2"_s << true << false;
    }

    void customerAfterHandChanges()
    {
        QFETCH(QString, answer);
        QFETCH(bool, changed);
        QFETCH(bool, rowsKept);
        auto [page, header] = openWithHeader();
        correctARow(page);
        const QList<Row> corrected = m_order->rows;
        QVERIFY(page->header().handChanged());
        page->run(page->header().chooseCustomer(blue));
        platform::ui::Overlay *dialog = shownDialog(u"changesDialog"_s);
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), u"Αλλαγή πελάτη"_s);
        QCOMPARE(textOf(dialog),
                 u"Με τον πελάτη «Καφέ Μπλε Ουρανός» οι γραμμές αντιστοιχίζονται ξανά από το email και χάνονται οι "
                 u"αλλαγές που κάνατε σε αυτές.\n\nΝα γίνει νέα αντιστοίχιση ή να μείνουν οι γραμμές όπως είναι;"_s);
        press(dialog, answer);
        QTRY_VERIFY(!dialogShown(u"changesDialog"_s));
        QTRY_COMPARE(m_order->customer, std::optional(changed ? blue : alfa));
        if (rowsKept) {
            QTest::qWait(50);
            QCOMPARE(m_order->rows, corrected);
            QVERIFY(m_order->rows.at(1).key.sameRow(corrected.at(1).key));
        } else {
            QTRY_VERIFY(!m_order->rows.first().key.sameRow(corrected.first().key));
            QVERIFY(!hows(m_order->rows).contains(u"διόρθωση"_s));
            QVERIFY(!page->header().handChanged());
        }
        QCOMPARE(header->customerSearch()->text(), changed ? blue.name : alfa.name);
        QCOMPARE(page->header().hint().isEmpty(), !changed);
    }

    void customerAfterRowsAddedOrDeleted_data()
    {
        QTest::addColumn<bool>("added");
        QTest::newRow("a row added by hand") << true;
        QTest::newRow("a row deleted") << false;
    }

    // A row added or deleted by the clerk is a change too: the new customer asks first.
    void customerAfterRowsAddedOrDeleted()
    {
        QFETCH(bool, added);
        auto [page, header] = openWithHeader();
        QVERIFY(!page->header().handChanged());
        if (added) {
            m_order->rows.append(order_page_fixture::row(u"x"_s, u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s, u"3"_s,
                                                         u"ΤΕΜ"_s, 100, u"λέξεις"_s));
        } else {
            page->controller().pick(1);
            page->controller().deleteRow();
        }
        const QList<Row> changedRows = m_order->rows;
        QVERIFY(page->header().handChanged());
        page->run(page->header().chooseCustomer(blue));
        platform::ui::Overlay *dialog = shownDialog(u"changesDialog"_s);
        QVERIFY(dialog);
        press(dialog, u"answer1"_s);
        QTRY_COMPARE(m_order->customer, std::optional(blue));
        QCOMPARE(m_order->rows, changedRows);
    }

    // A repeated order keeps its rows: nothing to lose, nothing asked.
    void repeatOrderKeepsItsRows()
    {
        auto [page, header] = openWithHeader(false, u"scan:2025-03-07_10-00-00.repeat"_s);
        correctARow(page);
        const QList<Row> corrected = m_order->rows;
        page->run(page->header().chooseCustomer(blue));
        QTRY_COMPARE(m_order->customer, std::optional(blue));
        QTest::qWait(50);
        QVERIFY(!dialogShown(u"changesDialog"_s));
        QCOMPARE(m_order->rows, corrected);
    }

    void failedMatchIsShown()
    {
        auto [page, header] = openWithHeader();
        const QList<Row> before = m_order->rows;
        m_state->catalog.reset();
        page->run(page->header().chooseCustomer(blue));
        platform::ui::Overlay *dialog = shownDialog(u"infoDialog"_s);
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), u"Πελάτης"_s);
        QVERIFY(textOf(dialog).startsWith(u"Οι γραμμές δεν αντιστοιχίστηκαν ξανά για τον νέο πελάτη: "_s));
        QVERIFY(textOf(dialog).size() > 60);
        press(dialog, u"OK"_s);
        QCOMPARE(m_order->customer, std::optional(blue));
        QCOMPARE(m_order->rows, before);
    }

    // The tablet and phone choose in the customer picker page; nothing is remembered.
    void customerFromThePicker()
    {
        OrderPage *page = openPage();
        page->run(page->header().pickCustomer());
        CustomerPicker *picker = nullptr;
        QTRY_VERIFY((picker = m_window->findChild<CustomerPicker *>()) && picker->isVisible());
        typeText(picker->searchField(), u"ουρανός"_s);
        QCOMPARE(picker->shown(), QList<Customer>{blue});
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QTRY_COMPARE(m_order->customer, std::optional(blue));
        QVERIFY(page->header().hint().isEmpty());
        QCOMPARE(m_state->store.customerFor(u"orders@alfa.gr"_s), std::optional<Customer>());
    }

    // The calendar's range, its first date and its buttons, with and without a date.
    void deliveryCalendar_data()
    {
        const QDate today = QDate::currentDate();
        QTest::addColumn<std::optional<QDate>>("date");
        QTest::addColumn<QDate>("pick");          // invalid: the cancel button
        QTest::addColumn<QDate>("opensOn");
        QTest::addColumn<QString>("cancelLabel");
        QTest::addColumn<std::optional<QDate>>("after");
        QTest::newRow("no date, cancelled") << std::optional<QDate>() << QDate() << today.addDays(1) << u"Άκυρο"_s
                                            << std::optional<QDate>();
        QTest::newRow("no date, last day picked") << std::optional<QDate>() << today.addDays(90) << today.addDays(1)
                                                  << u"Άκυρο"_s << std::optional(today.addDays(90));
        QTest::newRow("date removed") << std::optional(today.addDays(3)) << QDate() << today.addDays(3)
                                      << u"Χωρίς ημερομηνία"_s << std::optional<QDate>();
        QTest::newRow("old date, first day picked")
            << std::optional(today.addDays(-30)) << today.addDays(-7) << today.addDays(-7) << u"Χωρίς ημερομηνία"_s
            << std::optional(today.addDays(-7));
    }

    void deliveryCalendar()
    {
        QFETCH(std::optional<QDate>, date);
        QFETCH(QDate, pick);
        QFETCH(QDate, opensOn);
        QFETCH(QString, cancelLabel);
        QFETCH(std::optional<QDate>, after);
        auto [page, header] = openWithHeader();
        m_order->delivery = date;
        m_order->deliveryLine = u"για Τρίτη"_s;
        QTest::mouseClick(header->deliveryChip(), Qt::LeftButton);
        platform::ui::Overlay *dialog = shownDialog(u"deliveryDialog"_s);
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), u"Ημερομηνία παράδοσης"_s);
        auto *calendar = dialog->findChild<QCalendarWidget *>();
        QCOMPARE(calendar->minimumDate(), QDate::currentDate().addDays(-7));
        QCOMPARE(calendar->maximumDate(), QDate::currentDate().addDays(90));
        QCOMPARE(calendar->selectedDate(), opensOn);
        QCOMPARE(calendar->locale().language(), QLocale::Greek);
        // Dates outside the range cannot be picked: the calendar holds to its ends.
        calendar->setSelectedDate(QDate::currentDate().addDays(91));
        QCOMPARE(calendar->selectedDate(), QDate::currentDate().addDays(90));
        calendar->setSelectedDate(QDate::currentDate().addDays(-8));
        QCOMPARE(calendar->selectedDate(), QDate::currentDate().addDays(-7));
        QCOMPARE(dialog->findChild<QPushButton *>(u"cancel"_s)->text(), cancelLabel);
        if (pick.isValid()) {
            calendar->setSelectedDate(pick);
            press(dialog, u"ok"_s);
        } else {
            press(dialog, u"cancel"_s);
        }
        QTRY_VERIFY(!dialogShown(u"deliveryDialog"_s));
        QTRY_COMPARE(m_order->delivery, after);
        // A date the clerk set or removed is no longer the mail's.
        QCOMPARE(m_order->deliveryLine.isEmpty(), pick.isValid() || date.has_value());
        QCOMPARE(header->deliveryChip()->text(), OrderHeaderController::deliveryLabel(*m_order));
        QCOMPARE(header->deliveryChip()->toolTip(), OrderHeaderController::deliveryTip(*m_order));
    }

    // Closing the calendar otherwise changes nothing; a click outside closes
    // it only while there is no date to lose.
    void deliveryCalendarClosed_data()
    {
        QTest::addColumn<bool>("hasDate");
        QTest::addColumn<bool>("escape"); // else a click outside
        QTest::addColumn<bool>("closes");
        QTest::newRow("escape, with a date") << true << true << true;
        QTest::newRow("outside, with a date") << true << false << false;
        QTest::newRow("outside, without a date") << false << false << true;
    }

    void deliveryCalendarClosed()
    {
        QFETCH(bool, hasDate);
        QFETCH(bool, escape);
        QFETCH(bool, closes);
        auto [page, header] = openWithHeader();
        std::optional<QDate> date;
        if (hasDate)
            date = QDate::currentDate().addDays(2);
        m_order->delivery = date;
        QTest::mouseClick(header->deliveryChip(), Qt::LeftButton);
        platform::ui::Overlay *dialog = shownDialog(u"deliveryDialog"_s);
        QVERIFY(dialog);
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        if (closes)
            QTRY_VERIFY(!dialogShown(u"deliveryDialog"_s));
        QTest::qWait(20);
        QCOMPARE(dialogShown(u"deliveryDialog"_s), !closes);
        QCOMPARE(m_order->delivery, date);
    }

    void historyChip()
    {
        auto [page, header] = openWithHeader();
        QSignalSpy asked(header, &OrderHeader::historyRequested);
        QVERIFY(header->historyChip()->isEnabled());
        QCOMPARE(header->historyChip()->text(), u"Ιστορικό πελάτη"_s);
        QVERIFY(!header->historyChip()->toolTip().isEmpty());
        QTest::mouseClick(header->historyChip(), Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().value<Customer>(), alfa);
        m_order->customer.reset();
        m_state->touch(AppState::Area::openOrder);
        QTRY_VERIFY(!header->historyChip()->isEnabled());
    }

    // Without a customers file the desk shows who wrote, read-only.
    void readOnlyWithoutCustomers()
    {
        m_state->customers.reset();
        auto [page, header] = openWithHeader();
        m_order->customer.reset();
        m_state->touch(AppState::Area::openOrder);
        QTRY_VERIFY(header->customerField()->findChild<QLabel *>(u"customerBox"_s)->isVisible());
        QVERIFY(!header->customerSearch()->isVisible());
        QCOMPARE(header->customerField()->findChild<QLabel *>(u"customerBox"_s)->toolTip(), u"Μάρκετ Αλφα"_s);
    }
};

TESSARO_TEST_MAIN(OrderHeaderTest)
#include "test_order_header.moc"

// The order page's tablet and phone layouts over a real state: the row cards'
// texts and looks, the heading and count pills, which actions show and when
// they are enabled, and that a card or a mail line opens the row editor.
#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/email_pane.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/order_page/row_card.h"
#include "order_intake/ui/order_page/row_editor.h"
#include "order_intake/ui/order_page/touch_layout.h"
#include "tests/order_intake/ui/order_screen_test.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(order_intake::Row)

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

Row rowOf(const QString &unit, int score, std::optional<double> boxes, std::optional<double> pieces,
          std::optional<double> perBox)
{
    Row row = order_page_fixture::row(u"2 κιβ νερό"_s, u"W300"_s, u"Νερό φυσικό 500ml"_s, u"2"_s, unit, score,
                                      u"λέξεις"_s);
    row.boxes = boxes;
    row.pieces = pieces;
    row.piecesPerBox = perBox;
    return row;
}

} // namespace

class TouchLayoutsTest : public OrderScreenTest
{
    Q_OBJECT

private:
    // The page in the tablet's place (embedded, with a close hook) or the phone's (a page of its own).
    TouchLayout *open(bool tablet, std::shared_ptr<Order> order = {})
    {
        m_order = order ? order : order_page_fixture::order(*m_state);
        OrderPage::Hooks hooks;
        if (tablet)
            hooks.onClose = [] {};
        auto *page = new OrderPage(*m_state, m_order->header, m_order, hooks, tablet);
        m_window->layout()->addWidget(page);
        m_page = page;
        if (!QTest::qWaitFor([page] { return page->touchLayout() != nullptr; }))
            return nullptr;
        return page->touchLayout();
    }

    template<class T>
    T *child(const QString &name) const
    {
        return m_page->touchLayout()->findChild<T *>(name);
    }

    QList<RowCard *> cards() const { return m_page->touchLayout()->cards()->findChildren<RowCard *>(); }

    RowEditor *editorShown() const
    {
        RowEditor *editor = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            editor = m_window->findChild<RowEditor *>();
            return editor && editor->isVisible();
        });
        return shown ? editor : nullptr;
    }

    std::shared_ptr<Order> m_order;
    OrderPage *m_page = nullptr;

private Q_SLOTS:
    void init()
    {
        startScreen();
        new QVBoxLayout(m_window.get());
    }

    void cleanup()
    {
        screen_fixture::closeWindow(m_window);
        m_state.reset();
    }

    void cardTexts_data()
    {
        QTest::addColumn<Row>("row");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("details");
        QTest::newRow("boxes of 12") << rowOf(u"ΚΙΒ"_s, 95, 2, 24, 12) << u"2"_s << u"κιβ."_s
                                     << u"W300 · 24 τεμ · 12/κιβ"_s;
        QTest::newRow("boxes, no pieces per box") << rowOf(u"ΚΙΒ"_s, 95, 2, {}, {}) << u"2"_s << u"κιβ."_s
                                                  << u"W300 · ? τεμ"_s;
        QTest::newRow("pieces") << rowOf(u"ΤΕΜ"_s, 95, 0.5, 3, 6) << u"3"_s << u"τεμ."_s
                                << u"W300 · 0,5 κιβ · 6/κιβ"_s;
        QTest::newRow("pieces, no pieces per box") << rowOf(u"ΤΕΜ"_s, 95, {}, 3, {}) << u"3"_s << u"τεμ."_s
                                                   << u"W300 · ? κιβ"_s;
    }

    void cardTexts()
    {
        QFETCH(Row, row);
        QFETCH(QString, quantity);
        QFETCH(QString, unit);
        QFETCH(QString, details);
        const RowCardTexts texts = rowCardTexts(row);
        QCOMPARE(texts.quantity, quantity);
        QCOMPARE(texts.unitWord, unit);
        QCOMPARE(texts.details, details);
    }

    void cardLook_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<bool>("toCheck");
        QTest::newRow("72 is checked") << 72 << true;
        QTest::newRow("89 is checked") << 89 << true;
        QTest::newRow("90 is sure") << 90 << false;
    }

    void cardLook()
    {
        QFETCH(int, score);
        QFETCH(bool, toCheck);
        RowCard card(rowOf(u"ΚΙΒ"_s, score, 2, 24, 12));
        QCOMPARE(card.toCheck(), toCheck);
        auto *pill = card.findChild<Pill *>(u"checkPill"_s);
        QCOMPARE(pill != nullptr, toCheck);
        if (pill)
            QCOMPARE(pill->text(), u"έλεγχος %1%"_s.arg(score));
        QCOMPARE(card.findChild<QLabel *>(u"source"_s)->text(), u"«2 κιβ νερό»"_s);
    }

    void layouts_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::newRow("tablet") << true;
        QTest::newRow("phone") << false;
    }

    // One card a row, in order; a tap on one opens the row editor for its row.
    void layouts()
    {
        QFETCH(bool, tablet);
        TouchLayout *layout = open(tablet);
        QVERIFY(layout);
        QCOMPARE(layout->objectName(), tablet ? u"tabletLayout"_s : u"phoneLayout"_s);
        const QList<RowCard *> shown = cards();
        QCOMPARE(shown.size(), m_order->rows.size());
        QCOMPARE(shown.at(1)->findChild<QLabel *>(u"itemName"_s)->text(), m_order->rows.at(1).name);
        QVERIFY(shown.at(1)->toCheck());
        QVERIFY(!shown.at(0)->toCheck());
        // The inactive item's row carries its badge.
        QVERIFY(shown.at(2)->findChild<QWidget *>(u"inactiveBadge"_s));
        QVERIFY(!shown.at(0)->findChild<QWidget *>(u"inactiveBadge"_s));
        QTest::mouseClick(shown.at(3), Qt::LeftButton);
        RowEditor *editor = editorShown();
        QVERIFY(editor);
        QCOMPARE(editor->codeLabel()->text(), u"W300"_s);
        // The red lines' tile names the first of them.
        auto *missing = child<TouchTile>(u"missingTile"_s);
        QVERIFY(missing->isVisibleTo(layout));
        QCOMPARE(missing->title()->text(), u"2 γραμμές του email δεν πέρασαν"_s);
        QVERIFY(missing->subtitle()->text().startsWith(u"«Ποτήρια χάρτινα 250ml 5 τεμ»"_s));
        QCOMPARE(child<TouchTile>(u"customerTile"_s)->title()->text(), u"Μάρκετ Αλφα"_s);
    }

    void checkPill_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<int>("toCheck");
        QTest::addColumn<QString>("text");
        QTest::newRow("phone, one") << false << 1 << u"1 θέλει έλεγχο"_s;
        QTest::newRow("phone, three") << false << 3 << u"3 θέλουν έλεγχο"_s;
        QTest::newRow("tablet, three") << true << 3 << u"3 έλεγχος"_s;
    }

    void checkPill()
    {
        QFETCH(bool, tablet);
        QFETCH(int, toCheck);
        QFETCH(QString, text);
        std::shared_ptr<Order> order = order_page_fixture::order(*m_state);
        for (int i = 0; i < order->rows.size(); ++i)
            order->rows[i].score = i < toCheck ? 50 : 100;
        open(tablet, order);
        QCOMPARE(child<Pill>(u"checkPill"_s)->text(), text);
        QCOMPARE(child<Pill>(u"surePill"_s)->text(), u"%1 σίγουρα"_s.arg(4 - toCheck));
    }

    void writeProducts_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<bool>("pane");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("shown");
        QTest::newRow("tablet with the pane") << true << true << u"scan:suite_7.json"_s << false;
        QTest::newRow("tablet without the pane") << true << false << u"scan:suite_7.json"_s << true;
        QTest::newRow("phone with the pane") << false << true << u"scan:suite_7.json"_s << true;
        QTest::newRow("phone, not transferred") << false << false << u"m:7"_s << false;
    }

    void writeProducts()
    {
        QFETCH(bool, tablet);
        QFETCH(bool, pane);
        QFETCH(QString, id);
        QFETCH(bool, shown);
        m_state->settings.emailPane = pane;
        TouchLayout *layout = open(tablet, order_page_fixture::order(*m_state, id));
        QCOMPARE(child<QAbstractButton>(u"writeProducts"_s)->isVisibleTo(layout), shown);
        if (tablet)
            QTRY_COMPARE(layout->pane()->isVisibleTo(layout), m_state->settings.emailPane);
    }

    // Without rows the send actions wait; adding a row never does. Pylon shows only once set up.
    void actions_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<bool>("rows");
        QTest::newRow("tablet, rows") << true << true;
        QTest::newRow("tablet, no rows") << true << false;
        QTest::newRow("phone, rows") << false << true;
        QTest::newRow("phone, no rows") << false << false;
    }

    void actions()
    {
        QFETCH(bool, tablet);
        QFETCH(bool, rows);
        std::shared_ptr<Order> order = order_page_fixture::order(*m_state);
        if (!rows)
            order->rows.clear();
        TouchLayout *layout = open(tablet, order);
        QVERIFY(!m_state->pylonReady());
        QVERIFY(!child<QPushButton>(u"pylon"_s)->isVisibleTo(layout));
        QCOMPARE(child<QPushButton>(u"send"_s)->isEnabled(), rows);
        QCOMPARE(child<QPushButton>(u"share"_s)->isEnabled(), rows);
        QVERIFY(child<QPushButton>(u"addRow"_s)->isEnabled());
        QCOMPARE(child<QPushButton>(u"addRow"_s)->text(), tablet ? u"Είδος"_s : u"Προσθήκη είδους"_s);
        if (tablet)
            QCOMPARE(child<QLabel>(u"noRows"_s)->isVisibleTo(layout), !rows);
        else
            QCOMPARE(child<QLabel>(u"rowCount"_s)->text(), rows ? u"4 είδη"_s : u"0 είδη"_s);
    }

    // The phone's title does not fall back to the address; the tablet's does.
    void titles_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<QString>("title");
        QTest::newRow("tablet") << true << u"orders@alfa.gr"_s;
        QTest::newRow("phone") << false << QString();
    }

    void titles()
    {
        QFETCH(bool, tablet);
        QFETCH(QString, title);
        std::shared_ptr<Order> order = order_page_fixture::order(*m_state);
        order->customer.reset();
        order->customerSure = false;
        order->orderNo.clear();
        order->mail.name.clear();
        open(tablet, order);
        QCOMPARE(child<QLabel>(u"touchTitle"_s)->text(), title);
        if (!tablet)
            QCOMPARE(child<QLabel>(u"touchSubtitle"_s)->text(), u"Παραγγελία 17"_s);
        auto *customer = child<TouchTile>(u"customerTile"_s);
        QCOMPARE(customer->title()->text(), u"Διαλέξτε πελάτη"_s);
        QCOMPARE(customer->subtitle()->text(), u"πατήστε για επιβεβαίωση"_s);
    }

    // On the tablet a click on a found line opens the row editor for its first row, selecting none.
    // The pane shows only beside a card wide enough.
    void paneLine()
    {
        TouchLayout *layout = open(true);
        QListView *lines = layout->pane()->linesView();
        const QModelIndex water = lines->model()->index(4, 0);
        QCOMPARE(water.data().toString(), u"Νερό 500 2 κιβώτια"_s);
        Q_EMIT layout->pane()->lineClicked(4);
        RowEditor *editor = editorShown();
        QVERIFY(editor);
        QCOMPARE(editor->codeLabel()->text(), u"W300"_s);
        QVERIFY(!m_page->controller().selected());
        // Beside a card too narrow to read the pane steps aside, and comes back.
        m_window->resize(TouchLayout::paneWidth + TouchLayout::minCardWidth, 720);
        QTRY_VERIFY(!layout->pane()->isVisibleTo(layout));
        m_window->resize(1280, 720);
        QTRY_VERIFY(layout->pane()->isVisibleTo(layout));
    }
};

TESSARO_TEST_MAIN(TouchLayoutsTest)
#include "test_touch_layouts.moc"

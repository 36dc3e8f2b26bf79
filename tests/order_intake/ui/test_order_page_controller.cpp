// The order page's state and row operations over a real state, with the
// clerk's answers scripted: what each operation does to the order, to the
// selection and to the learned knowledge, and how the page obtains and
// releases its order.
#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/engine/text.h"
#include "order_intake/ui/order_page/order_page_controller.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/ui/order_page_fixture.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <vector>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<RowEdit>)

namespace {

// The clerk's answers, given in order; what the page asked and showed.
class ScriptedUi : public OrderPageUi
{
public:
    std::deque<std::optional<QString>> answers;
    std::deque<ItemPtr> items;
    std::deque<std::optional<RowEdit>> edits;
    std::deque<std::optional<LineChoice>> lineChoices;
    std::deque<std::optional<QString>> products;
    bool deleteConfirmed = false;

    struct Question
    {
        QString title, label, text;
    };
    QList<Question> asked;
    QStringList itemQueries;
    QList<std::pair<QString, QString>> infos;
    QStringList statuses;
    QString undoText;
    std::function<void()> undo;
    std::vector<QCoro::Task<>> started;
    int closed = 0;

    QCoro::Task<std::optional<QString>> ask(QString title, QString label, QString text) override
    {
        asked.append({title, label, text});
        co_return next(answers);
    }
    QCoro::Task<> info(QString title, QString text) override
    {
        infos.append({title, text});
        co_return;
    }
    QCoro::Task<ItemPtr> chooseItem(QString query) override
    {
        itemQueries.append(query);
        co_return items.empty() ? ItemPtr() : next(items);
    }
    QCoro::Task<std::optional<RowEdit>> editRow(Row row) override
    {
        std::optional<RowEdit> edit = next(edits);
        if (edit)
            edit->row.key = row.key;
        co_return edit;
    }
    QCoro::Task<std::optional<LineChoice>> chooseForLine(QString) override { co_return next(lineChoices); }
    QCoro::Task<std::optional<QString>> writeProducts() override { co_return next(products); }
    QCoro::Task<bool> confirmDeleteScan() override { co_return deleteConfirmed; }
    void offerUndo(QString text, std::function<void()> action) override
    {
        undoText = text;
        undo = std::move(action);
    }
    void run(QCoro::Task<> task) override { started.push_back(std::move(task)); }
    void showStatus(QString text) override { statuses.append(text); }
    void closePage() override { ++closed; }

    // Awaits the work the page started and did not await.
    void finishStarted()
    {
        for (QCoro::Task<> &task : started)
            syncAwait(std::move(task));
        started.clear();
    }

private:
    template<class T>
    static T next(std::deque<T> &queue)
    {
        if (queue.empty())
            return T();
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};

// Lets workers finish and their results arrive.
void drain()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
    }
}

} // namespace

class OrderPageControllerTest : public OrderStateTest
{
    Q_OBJECT

private:
    std::unique_ptr<OrderPageController> openPage(bool desk = true, std::shared_ptr<Order> given = {})
    {
        m_order = given ? given : order_page_fixture::order(*m_state);
        auto page = std::make_unique<OrderPageController>(*m_state, *m_ui, m_order->header, m_order, desk);
        // The red lines follow once the marks are read.
        if (!QTest::qWaitFor([&page] { return !page->missLines().isEmpty(); }))
            qWarning("the red lines did not come");
        return page;
    }

    std::optional<QString> learned(const QString &src) const
    {
        return m_state->store.learnedCode(m_order->customer->name, norm(src));
    }

    ItemPtr item(const QString &code) const { return m_state->catalog->item(code); }

    std::unique_ptr<ScriptedUi> m_ui;
    std::shared_ptr<Order> m_order;

private Q_SLOTS:
    void init()
    {
        OrderI18n::use(u"el");
        startState();
        m_state->catalog = order_page_fixture::catalog();
        m_ui = std::make_unique<ScriptedUi>();
    }

    void givenOrderIsOpenAtOnceAndReleasedOnClose()
    {
        auto page = openPage();
        QCOMPARE(page->order(), m_order);
        QCOMPARE(m_state->openOrder, m_order);
        QCOMPARE(page->rows().rowCount(), 4);
        QSignalSpy released(m_state.get(), &AppState::openOrderChanged);
        page.reset();
        QVERIFY(!m_state->openOrder);
        QCOMPARE(released.size(), 1);
    }

    void closingLeavesAnotherPagesOrderOpen()
    {
        auto first = openPage();
        auto second = std::make_unique<OrderPageController>(*m_state, *m_ui, m_order->header,
                                                            order_page_fixture::order(*m_state), true);
        first.reset();
        QCOMPARE(m_state->openOrder, second->order());
    }

    void readOrderBecomesOpen()
    {
        m_source->messages.insert(u"INBOX:5"_s, MailRead{u"a@alfa.gr"_s, u"Άλφα"_s, u"Παραγγελία"_s,
                                                         u"Σιρόπι φράουλα 2 κιβ"_s, {u"Σιρόπι φράουλα 2 κιβ"_s}, {}});
        const MailHeader header{u"INBOX:5"_s, u"a@alfa.gr"_s, u"Άλφα"_s, u"Παραγγελία"_s, QDateTime::currentDateTime(),
                                false};
        OrderPageController page(*m_state, *m_ui, header, nullptr, true);
        QTRY_VERIFY(page.order());
        QCOMPARE(m_state->openOrder, page.order());
        QCOMPARE(page.order()->rows.value(0).code, u"S100"_s);
        QVERIFY(!page.readError());
    }

    void failedReadShowsWhy_data()
    {
        QTest::addColumn<bool>("catalogue");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown mail") << true << u"Το μήνυμα δεν βρέθηκε."_s;
        QTest::newRow("no catalogue") << false
                                      << u"Ορίστε πρώτα τον κατάλογο ειδών του ERP: Ρυθμίσεις → Κατάλογος."_s;
    }

    void failedReadShowsWhy()
    {
        QFETCH(bool, catalogue);
        QFETCH(QString, error);
        if (!catalogue)
            m_state->catalog.reset();
        OrderPageController page(*m_state, *m_ui, MailHeader{u"INBOX:404"_s, {}, {}, {}, {}, false}, nullptr, true);
        QTRY_VERIFY(page.readError());
        QCOMPARE(*page.readError(), error);
        QVERIFY(!page.order());
        QVERIFY(!m_state->openOrder);
    }

    // A page closed while its item was read leaves nothing behind: the order
    // that arrives later is nobody's, and a page still shown keeps its own.
    void orderReadAfterCloseIsDropped()
    {
        auto source = std::make_shared<order_page_fixture::GatedMailSource>();
        source->message.lines = {u"Σιρόπι φράουλα 2 κιβ"_s};
        m_state->source = source;
        const MailHeader header{u"INBOX:9"_s, u"a@alfa.gr"_s, {}, u"Παραγγελία"_s, QDateTime::currentDateTime(), false};
        auto closed = std::make_unique<OrderPageController>(*m_state, *m_ui, header, nullptr, true);
        closed.reset();
        source->gate.deliver(true);
        drain();
        QVERIFY(!m_state->openOrder);

        const auto given = order_page_fixture::order(*m_state);
        OrderPageController shown(*m_state, *m_ui, given->header, given, true);
        source->gate.reset();
        auto late = std::make_unique<OrderPageController>(*m_state, *m_ui, header, nullptr, true);
        late.reset();
        source->gate.deliver(true);
        drain();
        QCOMPARE(m_state->openOrder, given);
    }

    void operationsWithoutSelectionAskForOne()
    {
        auto page = openPage();
        page->confirm();
        page->toggleUnit();
        page->deleteRow();
        syncAwait(page->changeQty());
        syncAwait(page->changeItem());
        syncAwait(page->setPerBox());
        QCOMPARE(m_ui->statuses, QStringList(6, u"Διαλέξτε πρώτα μια γραμμή του πίνακα."_s));
        QVERIFY(m_ui->asked.isEmpty());
        QVERIFY(m_ui->itemQueries.isEmpty());
        QCOMPARE(m_order->rows.size(), 4);
    }

    void confirmSelectsTheNextRowToCheck_data()
    {
        QTest::addColumn<QList<int>>("scores");
        QTest::addColumn<int>("confirmed");
        QTest::addColumn<int>("selected");
        QTest::newRow("first and last to check") << QList<int>{50, 95, 60, 95, 40} << 2 << 4;
        QTest::newRow("only the first to check") << QList<int>{50, 95, 60, 95, 95} << 2 << 0;
        QTest::newRow("no other to check") << QList<int>{95, 95, 60, 95, 95} << 2 << 3;
        QTest::newRow("last row, none to check") << QList<int>{95, 95, 95, 95, 60} << 4 << 4;
    }

    void confirmSelectsTheNextRowToCheck()
    {
        QFETCH(QList<int>, scores);
        QFETCH(int, confirmed);
        QFETCH(int, selected);
        auto given = order_page_fixture::order(*m_state);
        given->rows.append(given->rows.at(0));
        given->rows.last().src = u"Σιρόπι βανίλια 1 κιβ"_s;
        given->rows.last().key = RowKey();
        for (int i = 0; i < 5; ++i)
            given->rows[i].score = scores.at(i);
        auto page = openPage(true, given);
        QSignalSpy learnedSignal(m_state.get(), &AppState::learnedChanged);
        page->pick(confirmed);
        page->confirm();
        QCOMPARE(page->selected(), std::optional(selected));
        const Row &row = m_order->rows.at(confirmed);
        QCOMPARE(row.score, 100);
        QCOMPARE(row.how, u"διόρθωση"_s);
        // Learned without being awaited.
        QCOMPARE(m_ui->started.size(), 1u);
        m_ui->finishStarted();
        QCOMPARE(learned(row.src), std::optional(row.code));
        QCOMPARE(learnedSignal.size(), 1);
    }

    void deleteSelectsTheRowThatTakesItsPlace_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<std::optional<int>>("selected");
        QTest::addColumn<QString>("selectedCode");
        QTest::newRow("middle") << 4 << 1 << std::optional(1) << u"L200"_s;
        QTest::newRow("last of three") << 3 << 2 << std::optional(1) << u"S101"_s;
        QTest::newRow("the only row") << 1 << 0 << std::optional<int>() << QString();
    }

    void deleteSelectsTheRowThatTakesItsPlace()
    {
        QFETCH(int, rows);
        QFETCH(int, deleted);
        QFETCH(std::optional<int>, selected);
        QFETCH(QString, selectedCode);
        auto given = order_page_fixture::order(*m_state);
        given->rows = given->rows.mid(0, rows);
        auto page = openPage(true, given);
        QSignalSpy removed(&page->rows(), &QAbstractItemModel::rowsRemoved);
        page->pick(deleted);
        page->deleteRow();
        QCOMPARE(m_order->rows.size(), rows - 1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(page->selected(), selected);
        if (selected)
            QCOMPARE(m_order->rows.at(*selected).code, selectedCode);
        QVERIFY(m_ui->started.empty()); // nothing learned
    }

    void toggleUnitRefillsTotals_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Greek") << u"el"_s;
        QTest::newRow("English") << u"en"_s;
    }

    void toggleUnitRefillsTotals()
    {
        QFETCH(QString, language);
        OrderI18n::use(language);
        auto page = openPage();
        page->pick(0); // 2 boxes of 6
        QCOMPARE(m_order->rows.at(0).pieces, std::optional(12.0));
        page->toggleUnit();
        const Row &row = m_order->rows.at(0);
        QCOMPARE(row.unit, u"ΤΕΜ"_s);
        QCOMPARE(row.qty, u"2"_s);
        QCOMPARE(row.pieces, std::optional(2.0));
        QCOMPARE(row.boxes, m_state->catalog->boxesPieces(u"S100"_s, u"2"_s, u"ΤΕΜ"_s).boxes);
        page->toggleUnit();
        QCOMPARE(m_order->rows.at(0).unit, u"ΚΙΒ"_s);
        QCOMPARE(m_order->rows.at(0).pieces, std::optional(12.0));
        QCOMPARE(m_order->rows.at(0).score, 95); // not a confirmation
    }

    void changeQuantity_data()
    {
        QTest::addColumn<std::optional<QString>>("unit");
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("newUnit");
        // Row 0: 2 boxes of 6 pieces.
        QTest::newRow("own unit, decimal point") << std::optional<QString>() << std::optional(u" 2.5 "_s)
                                                 << u"Κιβώτια"_s << u"2"_s << u"2,5"_s << u"ΚΙΒ"_s;
        QTest::newRow("in pieces") << std::optional(u"ΤΕΜ"_s) << std::optional(u"30"_s) << u"Τεμάχια"_s << u"12"_s
                                   << u"30"_s << u"ΤΕΜ"_s;
        QTest::newRow("in boxes") << std::optional(u"ΚΙΒ"_s) << std::optional(u"1,5"_s) << u"Κιβώτια"_s << u"2"_s
                                  << u"1,5"_s << u"ΚΙΒ"_s;
        QTest::newRow("blank") << std::optional(u"ΤΕΜ"_s) << std::optional(u"  "_s) << u"Τεμάχια"_s << u"12"_s
                               << u"2"_s << u"ΚΙΒ"_s;
        QTest::newRow("cancelled") << std::optional<QString>() << std::optional<QString>() << u"Κιβώτια"_s
                                   << u"2"_s << u"2"_s << u"ΚΙΒ"_s;
    }

    void changeQuantity()
    {
        QFETCH(std::optional<QString>, unit);
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, title);
        QFETCH(QString, start);
        QFETCH(QString, qty);
        QFETCH(QString, newUnit);
        auto page = openPage();
        page->pick(0);
        m_ui->answers.push_back(answer);
        syncAwait(page->changeQty(unit));
        QCOMPARE(m_ui->asked.size(), 1);
        QCOMPARE(m_ui->asked[0].title, title);
        QCOMPARE(m_ui->asked[0].label, u"Σιρόπι φράουλα 700ml\n"_s + title);
        QCOMPARE(m_ui->asked[0].text, start);
        const Row &row = m_order->rows.at(0);
        QCOMPARE(row.qty, qty);
        QCOMPARE(row.unit, newUnit);
        QCOMPARE(row.boxes, m_state->catalog->boxesPieces(u"S100"_s, qty, newUnit).boxes);
        QVERIFY(m_ui->started.empty()); // nothing learned
        QVERIFY(!learned(row.src));
    }

    void quantityOfAnUnknownTotalStartsWithAQuestionMark()
    {
        auto page = openPage();
        page->pick(0);
        m_order->rows[0].code = u"X999"_s;
        m_state->fillTotals(m_order->rows[0]);
        syncAwait(page->changeQty(u"ΤΕΜ"_s));
        QCOMPARE(m_ui->asked.value(0).text, u"?"_s);
    }

    void piecesPerBox_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("start");
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<std::optional<double>>("perBox");
        // Row 0 is S100 with 6 pieces per box.
        QTest::newRow("twelve") << 0 << u"6"_s << std::optional(u" 12 "_s) << std::optional(12.0);
        QTest::newRow("zero") << 0 << u"6"_s << std::optional(u"0"_s) << std::optional(6.0);
        QTest::newRow("negative") << 0 << u"6"_s << std::optional(u"-4"_s) << std::optional(6.0);
        QTest::newRow("letters") << 0 << u"6"_s << std::optional(u"δώδεκα"_s) << std::optional(6.0);
        QTest::newRow("decimal") << 0 << u"6"_s << std::optional(u"2.5"_s) << std::optional(6.0);
        QTest::newRow("cancelled") << 0 << u"6"_s << std::optional<QString>() << std::optional(6.0);
        QTest::newRow("unknown number offers 6") << 4 << u"6"_s << std::optional(u"10"_s) << std::optional(10.0);
    }

    void piecesPerBox()
    {
        QFETCH(int, row);
        QFETCH(QString, start);
        QFETCH(std::optional<QString>, answer);
        QFETCH(std::optional<double>, perBox);
        auto given = order_page_fixture::order(*m_state);
        // Row 4: the paper cups, no pieces per box known; another S100 row.
        given->rows.append(order_page_fixture::row({}, u"K400"_s, u"Κύπελλα χάρτινα 250ml"_s, u"2"_s, u"ΚΙΒ"_s, 100,
                                                   u"χειροκίνητα"_s));
        given->rows.append(order_page_fixture::row({}, u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, u"1"_s, u"ΚΙΒ"_s, 100,
                                                   u"χειροκίνητα"_s));
        for (Row &each : given->rows)
            m_state->fillTotals(each);
        auto page = openPage(true, given);
        page->pick(row);
        m_ui->answers.push_back(answer);
        syncAwait(page->setPerBox());
        QCOMPARE(m_ui->asked.value(0).title, u"Τεμάχια ανά κιβώτιο"_s);
        QCOMPARE(m_ui->asked.value(0).label, u"Πόσα τεμάχια έχει ένα κιβώτιο;"_s);
        QCOMPARE(m_ui->asked.value(0).text, start);
        const QString code = m_order->rows.at(row).code;
        QCOMPARE(m_state->perBoxOf(code), perBox);
        // Every row of the code follows.
        for (const Row &each : std::as_const(m_order->rows)) {
            if (each.code == code)
                QCOMPARE(each.piecesPerBox, perBox);
        }
    }

    void perBoxNeedsACatalogueItem()
    {
        auto page = openPage();
        page->pick(0);
        m_order->rows[0].code = u"X999"_s;
        syncAwait(page->setPerBox());
        QVERIFY(m_ui->asked.isEmpty());
    }

    void changeItemTeachesTheCore_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("query");
        QTest::newRow("source line") << u"Σιροπι καραμελα 3"_s << u"Σιροπι καραμελα 3"_s;
        QTest::newRow("added by hand: its name") << QString() << u"Σιρόπι καραμέλα 700ml"_s;
    }

    void changeItemTeachesTheCore()
    {
        QFETCH(QString, src);
        QFETCH(QString, query);
        auto page = openPage();
        m_order->rows[1].src = src;
        page->pick(1);
        m_ui->items.push_back(item(u"S102"_s));
        syncAwait(page->changeItem());
        QCOMPARE(m_ui->itemQueries, QStringList{query});
        const Row &row = m_order->rows.at(1);
        QCOMPARE(row.code, u"S102"_s);
        QCOMPARE(row.name, u"Σιρόπι βανίλια 700ml"_s);
        QCOMPARE(row.score, 100);
        QCOMPARE(row.how, u"χειροκίνητα"_s);
        QCOMPARE(row.piecesPerBox, std::optional(6.0));
        if (!src.isEmpty())
            QCOMPARE(learned(src), std::optional(u"S102"_s));
        // A given row needs no selection; closing the picker changes nothing.
        syncAwait(page->changeItem(3));
        QCOMPARE(m_ui->itemQueries.last(), u"Νερό 500 2 κιβώτια"_s);
        QCOMPARE(m_order->rows.at(3).code, u"W300"_s);
    }

    void addRow_data()
    {
        QTest::addColumn<bool>("desk");
        QTest::newRow("desk selects it") << true;
        QTest::newRow("touch keeps the selection") << false;
    }

    void addRow()
    {
        QFETCH(bool, desk);
        auto page = openPage(desk);
        page->pick(1);
        m_ui->items.push_back(item(u"W300"_s));
        syncAwait(page->addRow());
        QCOMPARE(m_ui->itemQueries, QStringList{QString()});
        QCOMPARE(m_order->rows.size(), 5);
        const Row &row = m_order->rows.last();
        QVERIFY(row.src.isEmpty());
        QCOMPARE(row.code, u"W300"_s);
        QCOMPARE(row.qty, u"1"_s);
        QCOMPARE(row.unit, u"ΤΕΜ"_s);
        QCOMPARE(row.how, u"χειροκίνητα"_s);
        QCOMPARE(row.pieces, std::optional(1.0));
        QCOMPARE(page->selected(), std::optional(desk ? 4 : 1));
        QVERIFY(m_ui->started.empty()); // no source line, nothing learned
    }

    void redLines()
    {
        auto page = openPage();
        QCOMPARE(page->missLines(), (QStringList{u"Ποτήρια χάρτινα 250ml 5 τεμ"_s, u"Καλαμάκια 3 κιβ"_s}));
        QCOMPARE(OrderPageController::missText(1), u"1 γραμμή του email (κόκκινη) μοιάζει με είδος αλλά δεν πέρασε"_s);
        QCOMPARE(OrderPageController::missText(2),
                 u"2 γραμμές του email (κόκκινες) μοιάζουν με είδη αλλά δεν πέρασαν"_s);
        // A deleted row leaves its line red.
        page->pick(0);
        page->deleteRow();
        QCOMPARE(page->missLines().value(0), u"Σιρόπι φράουλα 2 κιβ"_s);
    }

    void redLineBecomesARow_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("unit");
        QTest::newRow("boxes") << u"Καλαμάκια 3 κιβ"_s << u"K401"_s << u"3"_s << u"ΚΙΒ"_s;
        QTest::newRow("pieces") << u"Ποτήρια χάρτινα 250ml 5 τεμ"_s << u"K400"_s << u"5"_s << u"ΤΕΜ"_s;
    }

    void redLineBecomesARow()
    {
        QFETCH(QString, line);
        QFETCH(QString, code);
        QFETCH(QString, qty);
        QFETCH(QString, unit);
        auto page = openPage(false);
        m_ui->lineChoices.push_back(LineChoice::pickItem);
        m_ui->items.push_back(item(code));
        syncAwait(page->missTap(line));
        QCOMPARE(m_ui->itemQueries, QStringList{line});
        const Row &row = m_order->rows.last();
        QCOMPARE(row.src, line);
        QCOMPARE(row.code, code);
        QCOMPARE(row.qty, qty);
        QCOMPARE(row.unit, unit);
        QCOMPARE(row.score, 100);
        QCOMPARE(row.how, u"χειροκίνητα"_s);
        QCOMPARE(page->selected(), std::optional(4));
        QVERIFY(!page->missLines().contains(line));
        QCOMPARE(learned(line), std::optional(code));
    }

    void lineWithoutQuantityIsOnePiece()
    {
        auto given = order_page_fixture::order(*m_state);
        auto page = openPage(true, given);
        m_ui->items.push_back(item(u"K400"_s));
        syncAwait(page->addFromLine(u"Κύπελλα για καφέ"_s));
        QCOMPARE(m_order->rows.last().qty, u"1"_s);
        QCOMPARE(m_order->rows.last().unit, u"ΤΕΜ"_s);
        // Without a catalogue nothing is asked.
        m_state->catalog.reset();
        syncAwait(page->addFromLine(u"Κύπελλα για καφέ"_s));
        QCOMPARE(m_ui->itemQueries.size(), 1);
    }

    void notAnItemAndItsUndo()
    {
        auto page = openPage();
        const QString line = u"Καλαμάκια 3 κιβ"_s;
        m_ui->lineChoices.push_back(LineChoice::notItem);
        syncAwait(page->missTap(line));
        QVERIFY(syncAwait(m_state->isNotItem(line)));
        QCOMPARE(page->missLines(), QStringList{u"Ποτήρια χάρτινα 250ml 5 τεμ"_s});
        QCOMPARE(m_ui->undoText, u"Η γραμμή δεν θα ξαναβγεί κόκκινη."_s);
        QVERIFY(m_ui->undo);
        m_ui->undo();
        m_ui->finishStarted();
        QVERIFY(!syncAwait(m_state->isNotItem(line)));
        QTRY_COMPARE(page->missLines(), (QStringList{u"Ποτήρια χάρτινα 250ml 5 τεμ"_s, line}));
        // Closing the dialog otherwise does nothing.
        syncAwait(page->missTap(line));
        QVERIFY(!syncAwait(m_state->isNotItem(line)));
    }

    void undoAfterThePageClosedStillUnmarks()
    {
        auto page = openPage();
        m_ui->lineChoices.push_back(LineChoice::notItem);
        syncAwait(page->missTap(u"Καλαμάκια 3 κιβ"_s));
        page.reset();
        m_ui->undo();
        QTRY_VERIFY(!syncAwait(m_state->isNotItem(u"Καλαμάκια 3 κιβ"_s)));
    }

    void marksMadeElsewhereAreFollowed()
    {
        auto page = openPage();
        QSignalSpy changes(page.get(), &OrderPageController::changed);
        syncAwait(m_state->setNotItem(u"ποτήρια  χάρτινα 250ML 5 τεμ."_s, true));
        QTRY_COMPARE(page->missLines(), QStringList{u"Καλαμάκια 3 κιβ"_s});
    }

    void inactiveItemSwitchesToItsAlternative()
    {
        auto page = openPage();
        QVERIFY(!page->alternativeFor(0)); // active
        const ItemPtr alternative = page->alternativeFor(2);
        QVERIFY(alternative);
        QCOMPARE(alternative->code, u"L201"_s);
        syncAwait(page->takeAlternative(2));
        const Row &row = m_order->rows.at(2);
        QCOMPARE(row.code, u"L201"_s);
        QCOMPARE(row.name, u"Λικέρ καρύδα 700 ml νέο"_s);
        QCOMPARE(row.score, 100);
        QCOMPARE(row.how, u"διόρθωση"_s);
        QCOMPARE(learned(row.src), std::optional(u"L201"_s));
        QVERIFY(!page->alternativeFor(2));
    }

    void rowEditorResult_data()
    {
        QTest::addColumn<std::optional<RowEdit>>("edit");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("learnt");
        Row edited = order_page_fixture::row(u"Σιροπι καραμελα 3"_s, u"S102"_s, u"Σιρόπι βανίλια 700ml"_s, u"4,5"_s,
                                             u"ΚΙΒ"_s, 100, u"διόρθωση"_s);
        QTest::newRow("learn") << std::optional(RowEdit{RowEdit::Result::learn, edited}) << 4 << u"4,5"_s << true;
        QTest::newRow("delete") << std::optional(RowEdit{RowEdit::Result::remove, edited}) << 3 << QString() << false;
        QTest::newRow("closed") << std::optional<RowEdit>() << 4 << u"3"_s << false;
    }

    void rowEditorResult()
    {
        QFETCH(std::optional<RowEdit>, edit);
        QFETCH(int, rows);
        QFETCH(QString, qty);
        QFETCH(bool, learnt);
        auto page = openPage(false);
        m_ui->edits.push_back(edit);
        syncAwait(page->edit(1));
        m_ui->finishStarted();
        QCOMPARE(m_order->rows.size(), rows);
        if (rows == 4) {
            const Row &row = m_order->rows.at(1);
            QCOMPARE(row.qty, qty);
            QCOMPARE(row.boxes, m_state->catalog->boxesPieces(row.code, row.qty, row.unit).boxes);
        } else {
            QVERIFY(std::none_of(m_order->rows.begin(), m_order->rows.end(),
                                 [](const Row &row) { return row.code == u"S101"; }));
        }
        QCOMPARE(learned(u"Σιροπι καραμελα 3"_s), learnt ? std::optional(u"S102"_s) : std::nullopt);
    }

    void writtenProducts_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("catalogue");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("infos");
        QTest::newRow("matched") << u"scan:suite_77.repeat"_s << true << 6 << 0;
        QTest::newRow("no catalogue") << u"scan:suite_77.repeat"_s << false << 4 << 1;
        QTest::newRow("not transferred") << u"m:7"_s << true << 4 << 0;
    }

    void writtenProducts()
    {
        QFETCH(QString, id);
        QFETCH(bool, catalogue);
        QFETCH(int, rows);
        QFETCH(int, infos);
        auto page = openPage(true, order_page_fixture::order(*m_state, id));
        m_ui->products.push_back(u"2 κιβώτια νερό 500ml\n\n  σιρόπι φράουλα 3 τεμ  \n"_s);
        if (!catalogue)
            m_state->catalog.reset();
        QSignalSpy resets(&page->rows(), &QAbstractItemModel::modelReset);
        syncAwait(page->addWrittenProducts());
        QCOMPARE(m_order->rows.size(), rows);
        QCOMPARE(m_ui->infos.size(), infos);
        if (infos)
            QCOMPARE(m_ui->infos[0].first, u"Προϊόντα"_s);
        if (rows == 6) {
            QCOMPARE(m_order->rows.at(4).code, u"W300"_s);
            QCOMPARE(m_order->mail.lines.size(), order_page_fixture::mailLines().size() + 2);
            QCOMPARE(resets.size(), 1);
        }
    }

    void deleteScan_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void deleteScan()
    {
        QFETCH(bool, confirmed);
        const QString id = syncAwait(m_state->addText(u"Σιρόπι φράουλα 2 κιβ"_s));
        auto page = openPage(true, order_page_fixture::order(*m_state, id));
        m_ui->deleteConfirmed = confirmed;
        syncAwait(page->deleteScan());
        QCOMPARE(m_ui->closed, confirmed ? 1 : 0);
        QCOMPARE(std::any_of(m_state->scans.begin(), m_state->scans.end(),
                             [&](const MailHeader &header) { return header.id == id; }),
                 !confirmed);
    }

    void orderNumberIsStoredTrimmed()
    {
        auto page = openPage();
        page->setOrderNo(u"  Α-42 "_s);
        QCOMPARE(m_order->orderNo, u"Α-42"_s);
    }
};

TESSARO_TEST_MAIN(OrderPageControllerTest)
#include "test_order_page_controller.moc"

// The screens' item models over a real state: what they show, how they follow
// the state's change signals, and that an edit goes through the state.
#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "order_intake/models/catalogue_search_model.h"
#include "order_intake/models/mail_list_model.h"
#include "order_intake/models/order_rows_model.h"
#include "order_intake/models/statistics_model.h"
#include "platform/storage/io_files.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/support/test_main.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <vector>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

MailHeader mailOf(const QString &id, const QString &from, const QString &name, const QString &subject, int day)
{
    return {id, from, name, subject, QDateTime(QDate(2025, 3, day), QTime(9, 0)), false};
}

OrderStat recordOf(const QString &customer, const QDateTime &time, int lines)
{
    OrderStat stat;
    stat.id = customer + time.toString(Qt::ISODate);
    stat.time = time;
    stat.customer = customer;
    stat.lines = lines;
    return stat;
}

// The model's column as text, row by row.
QStringList columnOf(const QAbstractItemModel &model, int column, int role = Qt::DisplayRole)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, column).data(role).toString());
    return texts;
}

} // namespace

class ItemModelsTest : public OrderStateTest
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startState(); }

    void mailListShowsTheIncomingItems()
    {
        MailListModel model(*m_state);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);

        m_state->mails = {mailOf(u"INBOX:1"_s, u"a@alfa.gr"_s, u"Αλφα"_s, u"Παραγγελία 12"_s, 3),
                          mailOf(u"INBOX:2"_s, u"info@shop.gr"_s, QString(), u"Καλημέρα"_s, 4)};
        m_state->touch(AppState::Area::mails);
        QCOMPARE(columnOf(model, 0, MailListModel::idRole), (QStringList{u"INBOX:2"_s, u"INBOX:1"_s}));
        QCOMPARE(columnOf(model, 0, MailListModel::senderRole), (QStringList{u"info@shop.gr"_s, u"Αλφα"_s}));
        QCOMPARE(columnOf(model, 0), (QStringList{u"Καλημέρα"_s, u"Παραγγελία 12"_s}));
        QCOMPARE(model.index(1).data(MailListModel::dateRole).toDateTime(), QDateTime(QDate(2025, 3, 3), QTime(9, 0)));
        QCOMPARE(columnOf(model, 0, MailListModel::orderRole), (QStringList{u"false"_s, u"true"_s}));

        // Marks change the rows in place; a list with other items resets.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        syncAwait(m_state->markOpened(u"INBOX:1"_s));
        QCOMPARE(columnOf(model, 0, MailListModel::readRole), (QStringList{u"false"_s, u"true"_s}));
        QCOMPARE(columnOf(model, 0, MailListModel::sentRole), (QStringList{u"false"_s, u"false"_s}));
        QCOMPARE(resets.size(), 0);
        QVERIFY(!changes.isEmpty());

        // A shared domain makes its senders' mails look like orders.
        m_state->settings.sharedDomains = {u"shop.gr"_s};
        syncAwait(m_state->saveSettings());
        QCOMPARE(columnOf(model, 0, MailListModel::orderRole), (QStringList{u"true"_s, u"true"_s}));

        const QString scan = syncAwait(m_state->addText(u"2 κιβ σιρόπι"_s));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(columnOf(model, 0, MailListModel::idRole).contains(scan));
    }

    void orderRowsFollowTheOpenOrder()
    {
        std::vector<QCoro::Task<>> started;
        OrderRowsModel model(*m_state, [&started](QCoro::Task<> task) { started.push_back(std::move(task)); });
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);

        m_state->openOrder = std::make_shared<Order>(reviewedOrder());
        m_state->openOrder->rows[0].score = 40;
        m_state->touch(AppState::Area::openOrder);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), 5);
        const auto cell = [&model](int column) { return model.index(0, column).data(); };
        QCOMPARE(cell(OrderRowsModel::codeColumn).toString(), u"S100"_s);
        QCOMPARE(cell(OrderRowsModel::nameColumn).toString(), u"Σιρόπι φράουλα 700ml"_s);
        QCOMPARE(cell(OrderRowsModel::quantityColumn).toString(), u"2"_s);
        QCOMPARE(cell(OrderRowsModel::unitColumn).toString(), u"ΚΙΒ"_s);
        QCOMPARE(cell(OrderRowsModel::scoreColumn).toInt(), 40);
        QVERIFY(model.index(0, 0).data(OrderRowsModel::needsCheckRole).toBool());
        QVERIFY(model.flags(model.index(0, OrderRowsModel::codeColumn)) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(model.index(0, OrderRowsModel::nameColumn)) & Qt::ItemIsEditable));
    }

    void orderRowEditsGoThroughTheState_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("learned");
        QTest::newRow("item") << int(OrderRowsModel::codeColumn) << u"S101"_s << true << u"S101"_s << u"2"_s
                              << u"ΚΙΒ"_s << true;
        QTest::newRow("unknown item") << int(OrderRowsModel::codeColumn) << u"X9"_s << false << u"S100"_s << u"2"_s
                                      << u"ΚΙΒ"_s << false;
        QTest::newRow("quantity") << int(OrderRowsModel::quantityColumn) << u" 2.5 "_s << true << u"S100"_s
                                  << u"2,5"_s << u"ΚΙΒ"_s << false;
        QTest::newRow("empty quantity") << int(OrderRowsModel::quantityColumn) << u" "_s << false << u"S100"_s
                                        << u"2"_s << u"ΚΙΒ"_s << false;
        QTest::newRow("unit") << int(OrderRowsModel::unitColumn) << u"ΤΕΜ"_s << true << u"S100"_s << u"2"_s
                              << u"ΤΕΜ"_s << false;
        QTest::newRow("no unit") << int(OrderRowsModel::unitColumn) << u"kg"_s << false << u"S100"_s << u"2"_s
                                 << u"ΚΙΒ"_s << false;
    }

    void orderRowEditsGoThroughTheState()
    {
        QFETCH(int, column);
        QFETCH(QString, value);
        QFETCH(bool, taken);
        QFETCH(QString, code);
        QFETCH(QString, qty);
        QFETCH(QString, unit);
        QFETCH(bool, learned);
        std::vector<QCoro::Task<>> started;
        OrderRowsModel model(*m_state, [&started](QCoro::Task<> task) { started.push_back(std::move(task)); });
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_state->openOrder = std::make_shared<Order>(reviewedOrder());
        m_state->touch(AppState::Area::openOrder);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy told(m_state.get(), &AppState::openOrderChanged);

        QCOMPARE(model.setData(model.index(0, column), value), taken);
        const Row &row = m_state->openOrder->rows[0];
        QCOMPARE(row.code, code);
        QCOMPARE(row.qty, qty);
        QCOMPARE(row.unit, unit);
        QCOMPARE(told.size(), taken ? 1 : 0);
        QCOMPARE(resets.size(), 0); // its own edit keeps the view's selection
        if (taken) // totals from the catalogue: S100 and S101 have 6 pieces per box
            QCOMPARE(row.piecesPerBox, std::optional<double>(6));
        QCOMPARE(started.size(), learned ? 1 : 0);
        if (learned) {
            QCOMPARE(row.score, 100);
            QCOMPARE(row.how, u"χειροκίνητα"_s);
            syncAwait(std::move(started.front()));
            QVERIFY(!syncAwait(m_state->storage.readJson(u"learned"_s)).isEmpty());
        }
    }

    void orderRowsAreReadOnlyWithoutCatalogue()
    {
        m_state->catalog.reset();
        m_state->openOrder = std::make_shared<Order>(reviewedOrder());
        OrderRowsModel model(*m_state, {});
        QVERIFY(!(model.flags(model.index(0, OrderRowsModel::quantityColumn)) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(0, OrderRowsModel::quantityColumn), u"3"_s));
        QCOMPARE(m_state->openOrder->rows[0].qty, u"2"_s);
    }

    void catalogueSearchFollowsTheText()
    {
        CatalogueSearchModel model(*m_state, 60);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 4); // the active items for no text
        model.setQuery(u"σιροπι"_s);
        QCOMPARE(columnOf(model, CatalogueSearchModel::codeColumn), (QStringList{u"S100"_s, u"S101"_s}));
        QCOMPARE(model.index(0, CatalogueSearchModel::nameColumn).data().toString(), u"Σιρόπι φράουλα 700ml"_s);
        QCOMPARE(model.index(0, 0).data(CatalogueSearchModel::perBoxRole).toDouble(), 6.0);

        model.setQuery(u"λικερ"_s);
        QVERIFY(!columnOf(model, CatalogueSearchModel::codeColumn).contains(u"L200"_s));
        model.setActiveOnly(false);
        QCOMPARE(columnOf(model, CatalogueSearchModel::codeColumn).value(0), u"L200"_s);
        QVERIFY(!model.item(0)->active);

        // A changed catalogue is searched again.
        syncAwait(m_state->setPerBox(u"L200"_s, 10));
        QCOMPARE(model.index(0, 0).data(CatalogueSearchModel::perBoxRole).toDouble(), 10.0);
        m_state->catalog.reset();
        m_state->touch(AppState::Area::catalogue);
        QCOMPARE(model.rowCount(), 0);
    }

    void statisticsByDayAndCustomer()
    {
        // Sending needs desktop services that take the workbook.
        m_state = orderState(m_root->filePath(u"sending"_s), m_source, std::make_shared<RecordingDesktop>());
        const QDate day(2025, 3, 3);
        const QList<OrderStat> records{recordOf(u"Αλφα"_s, QDateTime(day, QTime(9, 0)), 3),
                                       recordOf(u"Βήτα"_s, QDateTime(day, QTime(10, 0)), 2),
                                       recordOf(u"Αλφα"_s, QDateTime(day.addDays(1), QTime(9, 0)), 4)};
        platform::io_files::write(*m_state->storage.dataDir() + u'/' + statsFileName(), writeStats(records));

        StatisticsModel byDay(*m_state, StatisticsModel::Grouping::byDay);
        StatisticsModel byCustomer(*m_state, StatisticsModel::Grouping::byCustomer);
        QAbstractItemModelTester dayTester(&byDay, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester customerTester(&byCustomer, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(byDay.rowCount(), 2);
        QCOMPARE(byDay.columnCount(), 2);
        QCOMPARE(byDay.index(0, StatisticsModel::keyColumn).data().toDate(), day);
        QCOMPARE(columnOf(byDay, StatisticsModel::ordersColumn), (QStringList{u"2"_s, u"1"_s}));
        QTRY_COMPARE(byCustomer.rowCount(), 2);
        QCOMPARE(columnOf(byCustomer, StatisticsModel::keyColumn), (QStringList{u"Αλφα"_s, u"Βήτα"_s}));
        QCOMPARE(columnOf(byCustomer, StatisticsModel::ordersColumn), (QStringList{u"2"_s, u"1"_s}));
        QCOMPARE(columnOf(byCustomer, StatisticsModel::linesColumn), (QStringList{u"7"_s, u"2"_s}));

        // A sent order is recorded and shown.
        syncAwait(m_state->send(reviewedOrder(), true));
        QTRY_COMPARE(byCustomer.rowCount(), 3);
        QTRY_COMPARE(byDay.rowCount(), 3);
    }
};

TESSARO_TEST_GUILESS_MAIN(ItemModelsTest)
#include "test_item_models.moc"

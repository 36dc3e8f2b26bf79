// Each operation tells the listeners of the areas it changed, and only them;
// changed() follows every change.
#include "order_intake/app/state.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/support/test_main.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;
using Area = AppState::Area;

namespace {

enum class Operation {
    saveSettings,
    setLogo,
    loadCatalog,
    loadBrokenCatalog,
    refresh,
    markOpened,
    addText,
    deleteScan,
    learn,
    confirmCustomer,
    setNotItem,
    setPerBox,
    exportOrder,
    sendOrderThatFailsDirectly,
    touchOpenOrder,
    touchEverything,
};

QCoro::Task<> run(AppState &state, Operation operation, const QString &scanId)
{
    switch (operation) {
    case Operation::saveSettings:
        co_await state.saveSettings();
        break;
    case Operation::setLogo:
        co_await state.setLogo(std::nullopt);
        break;
    case Operation::loadCatalog:
    case Operation::loadBrokenCatalog:
        co_await state.loadCatalog();
        break;
    case Operation::refresh:
        co_await state.refresh();
        break;
    case Operation::markOpened:
        co_await state.markOpened(u"INBOX:1"_s);
        break;
    case Operation::addText:
        co_await state.addText(u"2 κιβ σιρόπι"_s);
        break;
    case Operation::deleteScan:
        co_await state.deleteScan(scanId);
        break;
    case Operation::learn:
        co_await state.learn(reviewedOrder(), reviewedOrder().rows.first());
        break;
    case Operation::confirmCustomer:
        co_await state.confirmCustomer(reviewedOrder());
        break;
    case Operation::setNotItem:
        co_await state.setNotItem(u"Καλημέρα σας"_s, true);
        break;
    case Operation::setPerBox:
        co_await state.setPerBox(u"S100"_s, 8);
        break;
    case Operation::exportOrder:
        co_await state.send(reviewedOrder(), true);
        break;
    case Operation::sendOrderThatFailsDirectly:
        state.settings.autoSend = true;
        state.settings.officeEmail = u"office@example.com"_s;
        co_await state.send(reviewedOrder());
        break;
    case Operation::touchOpenOrder:
        state.openOrder = std::make_shared<Order>(reviewedOrder());
        state.touch(Area::openOrder);
        break;
    case Operation::touchEverything:
        state.touch();
        break;
    }
}

} // namespace

class StateSignalsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operationTellsItsAreas_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QStringList>("told"); // the change signals besides changed()
        const QStringList learned{u"learnedChanged"_s};
        QTest::newRow("saveSettings") << Operation::saveSettings << QStringList{u"settingsChanged"_s};
        QTest::newRow("setLogo") << Operation::setLogo << QStringList{u"settingsChanged"_s};
        QTest::newRow("loadCatalog") << Operation::loadCatalog << QStringList{u"catalogueChanged"_s};
        QTest::newRow("loadCatalog that fails")
            << Operation::loadBrokenCatalog << QStringList{u"catalogueChanged"_s, u"errorsChanged"_s};
        QTest::newRow("refresh") << Operation::refresh
                                 << QStringList{u"mailsChanged"_s, u"busyChanged"_s, u"errorsChanged"_s,
                                                u"accountChanged"_s};
        QTest::newRow("markOpened") << Operation::markOpened << QStringList{u"mailsChanged"_s};
        QTest::newRow("addText") << Operation::addText << QStringList{u"mailsChanged"_s};
        QTest::newRow("deleteScan") << Operation::deleteScan << QStringList{u"mailsChanged"_s};
        QTest::newRow("learn") << Operation::learn << learned;
        QTest::newRow("confirmCustomer") << Operation::confirmCustomer << learned;
        QTest::newRow("setNotItem") << Operation::setNotItem << learned;
        QTest::newRow("setPerBox") << Operation::setPerBox << QStringList{u"catalogueChanged"_s};
        QTest::newRow("send to the export folder")
            << Operation::exportOrder
            << QStringList{u"mailsChanged"_s, u"statisticsChanged"_s, u"learnedChanged"_s};
        QTest::newRow("send whose direct send fails")
            << Operation::sendOrderThatFailsDirectly
            << QStringList{u"mailsChanged"_s, u"errorsChanged"_s, u"statisticsChanged"_s, u"learnedChanged"_s};
        QTest::newRow("touch of the open order") << Operation::touchOpenOrder << QStringList{u"openOrderChanged"_s};
        QTest::newRow("touch") << Operation::touchEverything
                               << QStringList{u"settingsChanged"_s,   u"catalogueChanged"_s, u"mailsChanged"_s,
                                              u"busyChanged"_s,       u"errorsChanged"_s,    u"openOrderChanged"_s,
                                              u"statisticsChanged"_s, u"accountChanged"_s,   u"learnedChanged"_s,
                                              u"updateChanged"_s};
    }

    void operationTellsItsAreas()
    {
        QFETCH(Operation, operation);
        QFETCH(QStringList, told);
        const QTemporaryDir root;
        const std::unique_ptr<AppState> state =
            orderState(root.path(), std::make_shared<FakeMailSource>(), std::make_shared<RecordingDesktop>());
        if (operation == Operation::loadBrokenCatalog)
            syncAwait(state->storage.writeFile(ErpFile::items, QByteArray("no workbook")));
        const QString scanId = operation == Operation::deleteScan ? syncAwait(state->addText(u"x"_s)) : QString();

        // Every signal of the state, by name.
        std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
        const QMetaObject &meta = AppState::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Signal)
                spies.emplace_back(QString::fromLatin1(method.name()), std::make_unique<QSignalSpy>(state.get(), method));
        }
        QCOMPARE(spies.size(), size_t(11));

        syncAwait(run(*state, operation, scanId));
        QStringList emitted;
        for (const auto &[name, spy] : spies) {
            if (name == u"changed"_s)
                QVERIFY(!spy->isEmpty());
            else if (!spy->isEmpty())
                emitted.append(name);
        }
        emitted.sort();
        told.sort();
        QCOMPARE(emitted, told);
    }
};

TESSARO_TEST_GUILESS_MAIN(StateSignalsTest)
#include "test_state_signals.moc"

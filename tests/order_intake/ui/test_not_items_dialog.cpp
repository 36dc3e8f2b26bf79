#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/not_items_dialog.h"
#include "order_intake/ui/theme.h"
#include "platform/ui/durations.h"
#include "platform/ui/fonts.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

class NotItemsDialogTest : public QObject
{
    Q_OBJECT

private:
    // The marks as stored, sorted.
    QStringList stored() const
    {
        const QSet<QString> marks = syncAwait(m_state->notItems());
        QStringList list(marks.begin(), marks.end());
        list.sort();
        return list;
    }

    QStringList shown(const NotItemsDialog &dialog) const
    {
        QStringList rows;
        const QAbstractItemModel *model = dialog.list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows.append(model->index(row, 0).data().toString());
        return rows;
    }

    // Clicks "Αφαίρεση" at the end of a row.
    static void clickRemove(NotItemsDialog &dialog, int row)
    {
        QListView *list = dialog.list();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const QPoint at(rect.right() - 20, rect.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_window;

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }

    void init()
    {
        OrderI18n::use(u"el");
        m_root = std::make_unique<QTemporaryDir>();
        m_state = orderState(m_root->path(), std::make_shared<FakeMailSource>());
        m_window = screen_fixture::themedWindow({1280, 720}, Brightness::light);
    }

    void cleanup()
    {
        screen_fixture::closeWindow(m_window);
        m_state.reset();
    }

    void noMarksShowsTheHint()
    {
        NotItemsDialog dialog(m_window.get(), *m_state);
        dialog.open();
        QCOMPARE(dialog.titleLabel()->text(), u"Γραμμές που δεν είναι είδη (0)"_s);
        QVERIFY(dialog.hint()->isVisible());
        QVERIFY(!dialog.list()->isVisible());
        QCOMPARE(dialog.hint()->text(), u"Καμία. Πατήστε μια κόκκινη γραμμή του email → «Δεν είναι είδος»."_s);
    }

    void showsTheStoredFormsSortedAndRemovesByMouse()
    {
        syncAwait(m_state->setNotItem(u"Καλημέρα σας!"_s, true));
        syncAwait(m_state->setNotItem(u"Οδός Ερμού 5, Αθήνα"_s, true));
        syncAwait(m_state->setNotItem(u"Ευχαριστώ"_s, true));
        NotItemsDialog dialog(m_window.get(), *m_state);
        QSignalSpy loaded(&dialog, &NotItemsDialog::loaded);
        dialog.open();
        QTRY_COMPARE(dialog.titleLabel()->text(), u"Γραμμές που δεν είναι είδη (3)"_s);
        // The normalised text, lower case, without accents or punctuation, in code order.
        QCOMPARE(shown(dialog), (QStringList{u"ευχαριστω"_s, u"καλημερα σας"_s, u"οδος ερμου 5 αθηνα"_s}));
        QVERIFY(dialog.list()->isVisible());

        clickRemove(dialog, 1);
        QTRY_COMPARE(dialog.titleLabel()->text(), u"Γραμμές που δεν είναι είδη (2)"_s);
        QCOMPARE(shown(dialog), (QStringList{u"ευχαριστω"_s, u"οδος ερμου 5 αθηνα"_s}));
        QCOMPARE(stored(), (QStringList{u"ΕΥΧΑΡΙΣΤΩ"_s, u"ΟΔΟΣ ΕΡΜΟΥ 5 ΑΘΗΝΑ"_s}));
        // A click on the text itself removes nothing.
        const QRect first = dialog.list()->visualRect(dialog.list()->model()->index(0, 0));
        QTest::mouseClick(dialog.list()->viewport(), Qt::LeftButton, {}, first.topLeft() + QPoint(20, 10));
        QTest::qWait(20);
        QCOMPARE(stored().size(), 2);
    }

    void removesByKeyboardUntilTheHint()
    {
        syncAwait(m_state->setNotItem(u"ΤΗΛ 210"_s, true));
        syncAwait(m_state->setNotItem(u"Φ.Π.Α."_s, true));
        NotItemsDialog dialog(m_window.get(), *m_state);
        dialog.open();
        QTRY_COMPARE(dialog.model().rowCount(), 2);
        dialog.list()->setFocus();
        QTest::keyClick(dialog.list(), Qt::Key_Down);
        QCOMPARE(dialog.list()->currentIndex().row(), 1);
        QTest::keyClick(dialog.list(), Qt::Key_Delete);
        QTRY_COMPARE(dialog.model().rowCount(), 1);
        QCOMPARE(stored(), QStringList{u"ΤΗΛ 210"_s});
        // The current row stays on the list.
        QCOMPARE(dialog.list()->currentIndex().row(), 0);
        QTest::keyClick(dialog.list(), Qt::Key_Delete);
        // The last one gone: the hint at once.
        QTRY_VERIFY(dialog.hint()->isVisible());
        QCOMPARE(dialog.titleLabel()->text(), u"Γραμμές που δεν είναι είδη (0)"_s);
        QVERIFY(stored().isEmpty());
    }

    void followsMarksMadeElsewhere()
    {
        NotItemsDialog dialog(m_window.get(), *m_state);
        dialog.open();
        QTRY_VERIFY(dialog.hint()->isVisible());
        syncAwait(m_state->setNotItem(u"Με εκτίμηση"_s, true));
        QTRY_COMPARE(shown(dialog), QStringList{u"με εκτιμηση"_s});
    }

    void closes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << u"button"_s;
        QTest::newRow("escape") << u"escape"_s;
        QTest::newRow("click outside") << u"outside"_s;
    }

    void closes()
    {
        QFETCH(QString, how);
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await showNotItems(m_window.get(), *m_state);
            done = true;
        };
        run();
        NotItemsDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<NotItemsDialog *>()) && dialog->isVisible());
        if (how == u"button") {
            auto *close = dialog->findChild<QPushButton *>(u"close"_s);
            QCOMPARE(close->text(), u"Κλείσιμο"_s);
            QTest::mouseClick(close, Qt::LeftButton);
        } else if (how == u"escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        }
        QTRY_VERIFY(done);
    }

    void english()
    {
        OrderI18n::use(u"en");
        NotItemsDialog dialog(m_window.get(), *m_state);
        dialog.open();
        QTRY_COMPARE(dialog.titleLabel()->text(), u"Lines that are not items (0)"_s);
        QCOMPARE(dialog.findChild<QPushButton *>(u"close"_s)->text(), u"Close"_s);
    }
};

TESSARO_TEST_MAIN(NotItemsDialogTest)
#include "test_not_items_dialog.moc"

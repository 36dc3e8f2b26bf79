// Opening the full pages of the desktop sidebar with the pointer moving onto
// the collapsed sidebar, so that it is still growing (or shrinking again) when
// the page replaces the home on its stack; the home comes back intact each time.
#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/desktop/desktop_home.h"
#include "order_intake/ui/desktop/sidebar.h"
#include "order_intake/ui/order_screens.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/stats/picking_page.h"
#include "order_intake/ui/stats/stats_page.h"
#include "platform/ui/durations.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/test_main.h"

#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;

class SidebarPagesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_window;
    platform::ui::PageStack *m_stack = nullptr;
    DesktopHome *m_home = nullptr;

    // The pointer from the content onto the entry of the collapsed sidebar.
    void pointAtFromContent(SideEntry *entry)
    {
        QTest::mouseMove(m_home->content(), QPoint(400, 300));
        QTRY_COMPARE(m_home->sidebar()->width(), Sidebar::closedWidth);
        QTest::mouseMove(entry, QPoint(20, SideEntry::height / 2));
    }

    // Closes the page on top of the stack and waits for the home.
    void backHome()
    {
        auto *page = qobject_cast<platform::ui::Page *>(m_stack->currentWidget());
        QVERIFY(page);
        page->finish();
        QTRY_VERIFY(m_home->isVisible());
    }

private Q_SLOTS:
    void initTestCase()
    {
        screen_fixture::setUp();
        registerOrderScreens(ScreenRegistry::instance());
    }

    void init()
    {
        OrderI18n::use(u"el");
        // The sidebar animates its width, slowly enough to click in the middle.
        platform::ui::Durations::setScale(4);
        m_root = std::make_unique<QTemporaryDir>();
        m_state = orderState(m_root->path(), std::make_shared<FakeMailSource>(), std::make_shared<RecordingDesktop>());
        m_window = screen_fixture::themedWindow({1280, 720}, Brightness::light);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_stack = new platform::ui::PageStack;
        layout->addWidget(m_stack);
        m_home = new DesktopHome(*m_state);
        m_stack->push(m_home);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_home->isVisible());
    }

    void cleanup()
    {
        platform::ui::Durations::setScale(0);
        screen_fixture::closeWindow(m_window);
        m_state.reset();
    }

    void opensEveryPageWhileTheSidebarMoves_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::newRow("statistics") << u"statistics"_s << QString::fromLatin1(StatsPage::staticMetaObject.className());
        QTest::newRow("picking list") << u"pickingList"_s
                                      << QString::fromLatin1(PickingPage::staticMetaObject.className());
    }

    void opensEveryPageWhileTheSidebarMoves()
    {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        for (int round = 0; round < 3; ++round) {
            // Expanding: the click lands while the sidebar grows under the pointer.
            SideEntry *target = m_home->entry(entry);
            pointAtFromContent(target);
            QVERIFY(m_home->sidebar()->hovered());
            QVERIFY(m_home->sidebar()->width() < Sidebar::openWidth);
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, SideEntry::height / 2));
            QTRY_COMPARE(QString::fromLatin1(m_stack->currentWidget()->metaObject()->className()), page);
            backHome();

            // Collapsing: the pointer left the open sidebar and comes back for the click.
            target = m_home->entry(entry);
            QTest::mouseMove(target, QPoint(20, SideEntry::height / 2));
            QTRY_COMPARE(m_home->sidebar()->width(), Sidebar::openWidth);
            QTest::mouseMove(m_home->content(), QPoint(400, 300));
            QVERIFY(!m_home->sidebar()->hovered());
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, SideEntry::height / 2));
            QTRY_COMPARE(QString::fromLatin1(m_stack->currentWidget()->metaObject()->className()), page);
            backHome();
        }
        // The home's sidebar still answers the pointer.
        pointAtFromContent(m_home->entry(u"orders"_s));
        QTRY_COMPARE(m_home->sidebar()->width(), Sidebar::openWidth);
    }
};

TESSARO_TEST_MAIN(SidebarPagesTest)
#include "test_sidebar_pages.moc"

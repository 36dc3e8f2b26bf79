#include "order_intake/app/i18n.h"
#include "order_intake/main.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

Q_DECLARE_METATYPE(order_intake::ThemeMode)

class RootViewTest : public QObject
{
    Q_OBJECT

private:
    AppState::Services services() const
    {
        return {std::make_shared<MemorySecretStore>(),
                StorageFolders{m_root->path() + u"/prefs"_s, m_root->path() + u"/support"_s}, nullptr, {}};
    }

    std::unique_ptr<QTemporaryDir> m_root;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        OrderI18n::use(u"el");
    }

    void themeMode_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << u"dark"_s << false << ThemeMode::dark;
        QTest::newRow("dark on the desktop") << u"dark"_s << true << ThemeMode::dark;
        QTest::newRow("light") << u"light"_s << false << ThemeMode::light;
        QTest::newRow("unset on the desktop") << QString() << true << ThemeMode::light;
        QTest::newRow("unset elsewhere") << QString() << false << ThemeMode::system;
        QTest::newRow("unknown elsewhere") << u"blue"_s << false << ThemeMode::system;
    }

    void themeMode()
    {
        QFETCH(QString, theme);
        QFETCH(bool, desktop);
        QFETCH(ThemeMode, mode);
        QCOMPARE(themeModeFor(theme, desktop), mode);
    }

    void followsTheStateOnEveryChange()
    {
        AppState state(AccountProvider(), QString(), services());
        Tallibo view(state);
        QCOMPARE(view.windowTitle(), u"Tallibo"_s);
        QCOMPARE(view.pages()->widget(0), view.homeSlot());
        QCOMPARE(view.pages()->currentWidget(), view.homeSlot());
        QCOMPARE(view.themeMode(), ThemeMode::system);
        QCOMPARE(view.locale().language(), QLocale::Greek);

        syncAwait(state.init());
        state.settings.theme = u"dark"_s;
        syncAwait(state.setLanguage(u"en"_s));
        QCOMPARE(view.themeMode(), ThemeMode::dark);
        QCOMPARE(view.brightness(), Brightness::dark);
        QVERIFY(view.palette().color(QPalette::Window).lightnessF() < 0.2);
        QCOMPARE(view.locale().language(), QLocale::English);

        // Whoever changed the global language, the view sets it back from the settings.
        OrderI18n::use(u"el");
        state.touch();
        QCOMPARE(OrderI18n::language(), u"en"_s);
    }

    void standaloneOwnsAndStartsItsState()
    {
        const std::unique_ptr<Tallibo> view = startStandalone(services());
        const QPointer<AppState> state = &view->state();
        QCOMPARE(state->parent(), view.get());
        QCOMPARE(state->storage.storageNamespace(), QString());
        QTRY_VERIFY(!state->busy);
        QVERIFY(!state->session);
        QVERIFY(!state->deviceId.isEmpty());
    }
};

TESSARO_TEST_MAIN(RootViewTest)
#include "test_root_view.moc"

#include "order_intake/app/i18n.h"
#include "order_intake/help/order_help.h"
#include "order_intake/ui/help/chat.h"
#include "order_intake/ui/help/help_page.h"
#include "platform/ui/overlay.h"
#include "platform/ui/page_stack.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroTask>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

const QString note = u"Ο Βοηθός AI δεν είναι ενεργός (Ρυθμίσεις → AI). Μέχρι τότε απαντώ σε ερωτήσεις για τη "
                     u"χρήση της εφαρμογής."_s;

QStringList chipIds(const HelpMessage &message)
{
    QStringList ids;
    for (const HelpEntry *entry : message.chips)
        ids << entry->id;
    return ids;
}

const QStringList starters{u"open_order"_s, u"yellow"_s, u"export"_s, u"email_setup"_s, u"catalogue"_s};

// Texts of the labels in the page, in order.
QStringList texts(const QWidget &page)
{
    QStringList out;
    for (const QLabel *label : page.findChildren<QLabel *>())
        out << label->text();
    return out;
}

// A window with a page stack, as the application's root view holds one.
struct Host
{
    explicit Host(int width)
    {
        window = screen_fixture::themedWindow({width, 800}, Brightness::light);
        stack = new platform::ui::PageStack(window.get());
        stack->push(new QWidget);
        stack->resize(window->size());
        stack->show();
    }
    std::unique_ptr<QWidget> window;
    platform::ui::PageStack *stack;
};

} // namespace

class TestHelpPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }
    void cleanup() { OrderI18n::use(u"el"); }

    void opensWithNoteAndGreeting()
    {
        const HelpChat chat(talliboHelp(), false, u"Tallibo"_s, note);
        QCOMPARE(chat.messages().size(), 2);
        QCOMPARE(chat.messages()[0].text, note);
        QVERIFY(chat.messages()[0].chips.isEmpty());
        QCOMPARE(chat.messages()[1].text,
                 u"Γεια σου! Είμαι ο Βοηθός του Tallibo. Ρώτα με πώς γίνεται κάτι στην εφαρμογή. Οι απαντήσεις "
                 u"είναι από τον οδηγό χρήσης και δουλεύουν και χωρίς internet."_s);
        QCOMPARE(chipIds(chat.messages()[1]), starters);
        QCOMPARE(HelpChat(talliboHelp(), true, u"Prospira"_s, {}).messages().first().text,
                 u"Hi! I am the Prospira Assistant. Ask me how to do something in the app. Answers come from the "
                 u"user guide and work offline."_s);
    }

    void asking()
    {
        HelpChat chat(talliboHelp(), false, u"Tallibo"_s, {});
        QVERIFY(!chat.ask(u"   "_s));
        QCOMPARE(chat.messages().size(), 1);

        QVERIFY(chat.ask(u"  pylon excel "_s));
        QCOMPARE(chat.messages().size(), 3);
        QCOMPARE(chat.messages()[1].text, u"pylon excel"_s);
        QVERIFY(chat.messages()[1].mine);
        QCOMPARE(chat.messages()[2].topic->id, u"export"_s);
        QCOMPARE(chipIds(chat.messages()[2]), QStringList{u"pylon"_s});

        QVERIFY(chat.ask(u"xyz"_s));
        QCOMPARE(chat.messages().last().text,
                 u"Δεν βρήκα έτοιμη απάντηση γι' αυτό. Δοκίμασε με άλλες λέξεις ή διάλεξε ένα θέμα."_s);
        QCOMPARE(chipIds(chat.messages().last()), starters);

        // The engine reads the first 300 characters; the message keeps all.
        const QString longQuestion = QString(300, u'x') + u" excel"_s;
        QVERIFY(chat.ask(longQuestion));
        QCOMPARE(chat.messages()[chat.messages().size() - 2].text, longQuestion);
        QVERIFY(!chat.messages().last().topic);

        chat.pick(*talliboHelp().starterEntries()[2]);
        QCOMPARE(chat.messages()[chat.messages().size() - 2].text, u"Εξαγωγή σε Excel"_s);
        QCOMPARE(chat.messages().last().topic->id, u"export"_s);
        QVERIFY(chat.messages().last().chips.isEmpty());
    }

    void pageInEnglish()
    {
        OrderI18n::use(u"en");
        Host host(1200);
        HelpPage page(talliboHelp(), true, u"Tallibo"_s, {}, [](const QString &) { return order_intake::tr(u"Άνοιγμα ρυθμίσεων"_s); });
        QCOMPARE(page.field()->placeholderText(), u"Type your question"_s);
        QCOMPARE(page.findChild<QAbstractButton *>(u"send"_s)->toolTip(), u"Ask"_s);
        QCOMPARE(page.findChild<QPushButton *>(u"chip:export"_s)->text(), u"Exporting to Excel"_s);
        QTest::mouseClick(page.findChild<QPushButton *>(u"chip:export"_s), Qt::LeftButton);
        const QStringList shown = texts(page);
        QVERIFY(shown.contains(u"Assistant"_s));
        QVERIFY(shown.contains(u"From the user guide · works offline"_s));
        QVERIFY(shown.contains(talliboHelp().starterEntries()[2]->en.body));
        QCOMPARE(page.findChild<QPushButton *>(u"action"_s)->text(), u"Open settings"_s);
    }

    void typingAsks()
    {
        Host host(1200);
        HelpPage page(talliboHelp(), false, u"Tallibo"_s, note, {});
        const int rows = page.findChild<ChatList *>()->rowCount();
        QCOMPARE(rows, 3); // note, greeting, starter chips
        QTest::keyClicks(page.field(), u"   "_s);
        QTest::keyClick(page.field(), Qt::Key_Return);
        QCOMPARE(page.findChild<ChatList *>()->rowCount(), rows);
        page.field()->setText(u"Πώς αλλάζω είδος;"_s);
        QTest::keyClick(page.field(), Qt::Key_Return);
        QVERIFY(page.field()->text().isEmpty());
        QCOMPARE(page.chat().messages().last().topic->id, u"yellow"_s);
        QCOMPARE(page.findChild<ChatList *>()->rowCount(), rows + 2);
        // No action label: no button.
        QVERIFY(!page.findChild<QPushButton *>(u"action"_s));
    }

    void opensByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("699: a full page") << 699 << false;
        QTest::newRow("700: a dialog") << 700 << true;
    }
    void opensByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, dialog);
        Host host(width);
        QString opened;
        bool closed = false;
        auto *page = new HelpPage(talliboHelp(), false, u"Tallibo"_s, {},
                                  [](const QString &action) { return action.isEmpty() ? QString() : u"Άνοιγμα"_s; });
        const QPointer<HelpPage> alive(page);
        // A named lambda: the coroutine reads its captures after this statement.
        const auto show = [&]() -> QCoro::Task<> {
            co_await HelpPage::show(host.stack->widget(0), page, [&](const QString &action) { opened = action; });
            closed = true;
        };
        auto run = show();
        QCoreApplication::processEvents();
        auto *overlay = host.window->findChild<platform::ui::Overlay *>();
        QCOMPARE(overlay != nullptr, dialog);
        QCOMPARE(host.stack->count(), dialog ? 1 : 2);
        if (dialog) {
            QTRY_VERIFY(overlay->isVisible());
            const QRect panel = overlay->panel()->geometry();
            QCOMPARE(panel.width(), 520);
            QCOMPARE(panel.right() + 1, width - 24);
        }
        QTest::mouseClick(page->findChild<QPushButton *>(u"chip:export"_s), Qt::LeftButton);
        QTest::mouseClick(page->findChild<QPushButton *>(u"action"_s), Qt::LeftButton);
        QTRY_VERIFY(closed);
        QCOMPARE(opened, u"settings:export"_s);
        QTRY_VERIFY(!alive);
        QCOMPARE(host.stack->count(), 1);
    }

    void closingRunsNoAction()
    {
        Host host(1000);
        QString opened;
        bool closed = false;
        auto *page = new HelpPage(talliboHelp(), false, u"Tallibo"_s, {}, {});
        // A named lambda: the coroutine reads its captures after this statement.
        const auto show = [&]() -> QCoro::Task<> {
            co_await HelpPage::show(host.stack->widget(0), page, [&](const QString &action) { opened = action; });
            closed = true;
        };
        auto run = show();
        QCoreApplication::processEvents();
        QTest::mouseClick(page->findChild<QToolButton *>(u"close"_s), Qt::LeftButton);
        QTRY_VERIFY(closed);
        QVERIFY(opened.isEmpty());
    }
};

TESSARO_TEST_MAIN(TestHelpPage)
#include "test_help_page.moc"

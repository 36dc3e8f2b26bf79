#include "order_intake/app/i18n.h"
#include "order_intake/ui/assistant/assistant_page.h"
#include "order_intake/ui/help/chat.h"
#include "tests/order_intake/assistant/assistant_fixture.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/model_stand_in.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace order_intake;
using namespace test_support;
using namespace Qt::StringLiterals;

namespace {

using Role = AssistantSession::Role;

const QString greeting = u"Γεια σας! Μπορώ να βρω είδη, να διορθώσω την ανοιχτή παραγγελία ή να απαντήσω για τα "
                         u"email.\nΠ.χ. «το passion είναι σιρόπι Giffard», «κάνε τη γραμμή 2 τρία κιβώτια», «ποιες "
                         u"παραγγελίες δεν έχω στείλει;»"_s;

ScriptedReply twoCalls(const ScriptedCall &first, const ScriptedCall &second)
{
    ScriptedReply reply;
    reply.calls = {first, second};
    return reply;
}

QList<Role> roles(const AssistantSession &session)
{
    QList<Role> out;
    for (const AssistantSession::Message &message : session.messages())
        out << message.role;
    return out;
}

} // namespace

class TestAssistantPage : public OrderStateTest
{
    Q_OBJECT

    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<ModelStandIn> m_model;
    std::unique_ptr<QWidget> m_window;

    // The page over the state with the provider chosen, its model played by
    // the stand-in, started.
    AssistantPage *page(const QString &provider, const QString &key)
    {
        m_state->settings.aiProvider = provider;
        m_state->settings.aiModels[provider] = u"m-1"_s;
        if (!key.isEmpty())
            syncAwait(m_state->setAiKey(provider, key));
        m_model = std::make_unique<ModelStandIn>(*m_server, provider, u"m-1"_s);
        auto *page = new AssistantPage(*m_state, {}, m_window.get());
        page->resize(m_window->size());
        page->show();
        if (!QTest::qWaitFor([page] { return page->session().messages().size() > 1 || page->session().ready(); }))
            qWarning("the page did not start");
        return page;
    }

    static QPlainTextEdit *field(AssistantPage *page) { return page->findChild<QPlainTextEdit *>(u"question"_s); }
    static QAbstractButton *sendButton(AssistantPage *page) { return page->findChild<QAbstractButton *>(u"send"_s); }

    static void type(AssistantPage *page, const QString &text)
    {
        field(page)->setPlainText(text);
        QTest::keyClick(field(page), Qt::Key_Return);
    }

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }

    void init()
    {
        startState();
        m_server = std::make_unique<HttpStandIn>();
        m_state->aiAddresses.cloud = platform::ai::CloudEndpoints{m_server->url(), m_server->url(), m_server->url()};
        m_state->aiAddresses.local = m_server->url();
        assistant_fixture::openFixtureOrder(*m_state);
        m_window = screen_fixture::themedWindow({900, 700}, Brightness::light);
    }

    void cleanup()
    {
        OrderI18n::use(u"el");
        screen_fixture::closeWindow(m_window);
        m_model.reset();
        m_server.reset();
    }

    void missingKey_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("ready");
        QTest::newRow("gemini without a key") << u"gemini"_s << false;
        QTest::newRow("local needs none") << u"local"_s << true;
    }
    void missingKey()
    {
        QFETCH(QString, provider);
        QFETCH(bool, ready);
        AssistantPage *p = page(provider, {});
        QTRY_COMPARE(p->session().ready(), ready);
        QStringList notes;
        for (const AssistantSession::Message &message : p->session().messages())
            notes << message.text;
        const QStringList expected =
            ready ? QStringList{greeting} : QStringList{greeting, u"Λείπει το κλειδί API: Ρυθμίσεις → AI."_s};
        QCOMPARE(notes, expected);
        QCOMPARE(sendButton(p)->isEnabled(), ready);
        type(p, u"γεια"_s);
        QCOMPARE(p->session().messages().size(), notes.size() + (ready ? 1 : 0));
    }

    void questionChangingTwoLines_data()
    {
        QTest::addColumn<QString>("provider");
        for (const char *provider : {"claude", "openai", "gemini", "local"})
            QTest::newRow(provider) << QString::fromLatin1(provider);
    }
    void questionChangingTwoLines()
    {
        QFETCH(QString, provider);
        AssistantPage *p = page(provider, u"sk-page"_s);
        QTRY_VERIFY(p->session().ready());
        m_model->script({twoCalls({u"change_row_item"_s, {{u"row"_s, 2}, {u"code"_s, u"W300"_s}}},
                                  {u"set_row_quantity"_s, {{u"row"_s, 1}, {u"quantity"_s, 3}, {u"unit"_s, u"ΚΙΒ"_s}}}),
                         ScriptedReply::answer(u"Έγιναν δύο αλλαγές."_s)});
        QSignalSpy live(&p->session(), &AssistantSession::live);
        const qsizetype before = p->session().messages().size();

        type(p, u"   "_s);
        QCOMPARE(p->session().messages().size(), before);

        type(p, u"  Διόρθωσε τις γραμμές 1 και 2  "_s);
        QVERIFY(field(p)->toPlainText().isEmpty());
        QVERIFY(p->session().busy());
        QVERIFY(!sendButton(p)->isEnabled());
        QVERIFY(!p->findChild<QToolButton *>(u"restart"_s)->isEnabled());
        QVERIFY(p->findChild<QLabel *>(u"thinking"_s)->isVisibleTo(p));
        QCOMPARE(p->findChild<QLabel *>(u"thinking"_s)->text(), u"Σκέφτεται… 0″"_s);

        QTRY_VERIFY_WITH_TIMEOUT(!p->session().busy(), 20000);
        const QList<AssistantSession::Message> &messages = p->session().messages();
        QCOMPARE(messages[before].text, u"Διόρθωσε τις γραμμές 1 και 2"_s);
        QCOMPARE(roles(p->session()).mid(before),
                 (QList<Role>{Role::you, Role::info, Role::info, Role::bot, Role::info}));
        QVERIFY(messages[before + 1].text.startsWith(u"  · "_s));
        QVERIFY(messages[before + 1].text.endsWith(u"…"_s));
        QCOMPARE(messages[before + 3].text, u"Έγιναν δύο αλλαγές."_s);
        const QString changes = messages[before + 4].text;
        QVERIFY2(changes.startsWith(u"Αλλαγές που έγιναν:"_s), qPrintable(changes));
        QCOMPARE(changes.count(u"\n✔ "_s), 2);
        QVERIFY(sendButton(p)->isEnabled());
        QVERIFY(!p->findChild<QLabel *>(u"thinking"_s)->isVisibleTo(p));
        // The local model's answer grows in a bubble of its own while it is written.
        QCOMPARE(live.isEmpty(), provider != u"local");
        QVERIFY(!p->findChild<ChatBubble *>(u"live"_s));

        // The new item waits for the clerk's confirmation.
        QPushButton *confirm = p->findChild<QPushButton *>(u"confirm"_s);
        QVERIFY(confirm->isVisibleTo(p));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(p->session().unconfirmed(), 0);
        QTRY_VERIFY(!confirm->isVisibleTo(p));
    }

    void stepsAndChangesInEnglish()
    {
        OrderI18n::use(u"en");
        AssistantPage *p = page(u"claude"_s, u"sk-page"_s);
        QTRY_VERIFY(p->session().ready());
        m_model->script({twoCalls({u"change_row_item"_s, {{u"row"_s, 2}, {u"code"_s, u"W300"_s}}},
                                  {u"set_row_quantity"_s, {{u"row"_s, 1}, {u"quantity"_s, 3}, {u"unit"_s, u"ΚΙΒ"_s}}}),
                         ScriptedReply::answer(u"Done."_s)});
        const qsizetype before = p->session().messages().size();
        type(p, u"Fix lines 1 and 2"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!p->session().busy(), 20000);
        const QList<AssistantSession::Message> &messages = p->session().messages();
        QCOMPARE(messages[before + 1].text, u"  · changing an item…"_s);
        QCOMPARE(messages[before + 2].text, u"  · changing a quantity…"_s);
        QVERIFY2(messages.last().text.startsWith(u"Changes made:\n✔ "_s), qPrintable(messages.last().text));
    }

    void failureBecomesTheAnswer_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("answer");
        // A provider's failure arrives as the answer, followed by the change note.
        QTest::newRow("cloud") << u"openai"_s << u"ChatGPT (OpenAI): σφάλμα 500. overloaded"_s;
        QTest::newRow("local") << u"local"_s << u"Τοπικό AI: 500"_s;
    }
    void failureBecomesTheAnswer()
    {
        QFETCH(QString, provider);
        QFETCH(QString, answer);
        AssistantPage *p = page(provider, u"sk-page"_s);
        QTRY_VERIFY(p->session().ready());
        m_model->script({ScriptedReply::failure(500)});
        const qsizetype before = p->session().messages().size();
        type(p, u"Τι έχει η παραγγελία;"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!p->session().busy(), 20000);
        QCOMPARE(roles(p->session()).mid(before), (QList<Role>{Role::you, Role::bot, Role::info}));
        const QString shown = p->session().messages()[before + 1].text;
        QVERIFY2(shown.startsWith(answer), qPrintable(shown));
        QCOMPARE(p->session().messages().last().text, u"Καμία αλλαγή στην παραγγελία."_s);
        QVERIFY(sendButton(p)->isEnabled());
    }

    void newConversation()
    {
        AssistantPage *p = page(u"claude"_s, u"sk-page"_s);
        QTRY_VERIFY(p->session().ready());
        m_model->script({ScriptedReply::answer(u"Πρώτη."_s), ScriptedReply::answer(u"Δεύτερη."_s)});
        type(p, u"ένα"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!p->session().busy(), 20000);
        QTest::mouseClick(p->findChild<QToolButton *>(u"restart"_s), Qt::LeftButton);
        QCOMPARE(p->session().messages().size(), 1);
        QCOMPARE(p->session().messages().first().text, u"Νέα συνομιλία."_s);
        QCOMPARE(p->findChild<ChatList *>()->rowCount(), 1);
        type(p, u"δύο"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!p->session().busy(), 20000);
        // The second question starts a conversation of its own.
        QCOMPARE(m_model->conversation(1).size(), 1);
    }

    void secondsCountWhilePending()
    {
        HttpStandIn quiet; // a provider that never answers
        quiet.on("POST", "/v1/messages", HttpStandIn::Reply::silence());
        m_state->aiAddresses.cloud = platform::ai::CloudEndpoints{quiet.url(), quiet.url(), quiet.url()};
        AssistantPage *p = page(u"claude"_s, u"sk-page"_s);
        QTRY_VERIFY(p->session().ready());
        // Started before the question, so that it runs at least as long as
        // the page's clock: two ticks of a one-second coarse timer come no
        // sooner than 1.9 s after it started (5 % early at most each).
        QElapsedTimer clock;
        clock.start();
        type(p, u"ερώτηση"_s);
        QTRY_COMPARE_WITH_TIMEOUT(p->session().seconds(), 2, 5000);
        QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(p->findChild<QLabel *>(u"thinking"_s)->text(), u"Σκέφτεται… 2″"_s);
        QVERIFY(p->session().busy());
        QVERIFY(!sendButton(p)->isEnabled());
        QVERIFY(!p->findChild<QToolButton *>(u"restart"_s)->isEnabled());
        delete p;
    }

    void closingWhileAsking()
    {
        AssistantPage *p = page(u"claude"_s, u"sk-page"_s);
        QTRY_VERIFY(p->session().ready());
        m_model->script({ScriptedReply::answer(u"Αργή απάντηση."_s)});
        type(p, u"ερώτηση"_s);
        QVERIFY(p->session().busy());
        delete p;
        // The question runs on and is logged; its answer goes nowhere.
        QTRY_VERIFY_WITH_TIMEOUT(m_model->bodies().size() == 1, 20000);
        QTRY_VERIFY(!syncAwait(m_state->aiLog()).isEmpty());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

TESSARO_TEST_MAIN(TestAssistantPage)
#include "test_assistant_page.moc"

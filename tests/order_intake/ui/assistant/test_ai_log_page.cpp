#include "order_intake/app/i18n.h"
#include "order_intake/ui/assistant/ai_log_page.h"
#include "platform/ui/icons.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace order_intake;
using namespace test_support;
using namespace Qt::StringLiterals;

class TestAiLogPage : public OrderStateTest
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

    AiLogPage *open()
    {
        auto *page = new AiLogPage(*m_state, m_window.get());
        page->resize(m_window->size());
        page->show();
        if (!QTest::qWaitFor([page] { return page->entries().has_value(); }))
            qWarning("the log did not load");
        return page;
    }

    static QStringList texts(const AiLogPage *page, const QString &name)
    {
        QStringList out;
        for (const QLabel *label : page->findChildren<QLabel *>(name))
            out << label->text();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }
    void init()
    {
        startState();
        m_window = screen_fixture::themedWindow({800, 700}, Brightness::light);
    }
    void cleanup()
    {
        screen_fixture::closeWindow(m_window);
        OrderI18n::use(u"el");
    }

    void when_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("local time") << u"2026-03-05T09:41:07"_s << u"05/03 09:41"_s;
        QTest::newRow("milliseconds") << u"2026-12-31T23:05:00.125"_s << u"31/12 23:05"_s;
        QTest::newRow("offset kept as stored") << u"2026-03-05T01:02:03+02:00"_s << u"05/03 01:02"_s;
        QTest::newRow("not a date") << u"χθες"_s << u"χθες"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void when()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(aiLogWhen(stored), shown);
    }

    void emptyLog()
    {
        const AiLogPage *page = open();
        QVERIFY(page->entries()->isEmpty());
        QCOMPARE(texts(page, u"empty"_s), QStringList{u"Δεν έχει σταλεί τίποτα σε AI στο internet."_s});
        QVERIFY(texts(page, u"note"_s).first().startsWith(u"Πριν φύγει κείμενο του βοηθού"_s));
    }

    void localOnlyNote()
    {
        m_state->settings.aiLocalOnly = true;
        OrderI18n::use(u"en");
        const AiLogPage *page = open();
        QCOMPARE(texts(page, u"note"_s),
                 QStringList{u"The company allows local AI only: nothing is sent to the internet."_s});
    }

    void englishNoteIsTranslated()
    {
        OrderI18n::use(u"en");
        const AiLogPage *page = open();
        QVERIFY(texts(page, u"note"_s).first().startsWith(u"Before any text of the assistant"_s));
    }

    void entriesNewestFirst()
    {
        syncAwait(m_state->logAi(u"gemini"_s, u"ανάγνωση φωτογραφίας"_s, u"[φωτογραφία 120 KB]"_s));
        syncAwait(m_state->logAi(u"claude"_s, u"βοηθός · ερώτηση"_s, u"Τι έχει η παραγγελία;"_s));
        AiLogPage *page = open();
        QCOMPARE(texts(page, u"kind"_s), (QStringList{u"βοηθός · ερώτηση"_s, u"ανάγνωση φωτογραφίας"_s}));
        const QList<QWidget *> cards = page->findChildren<QWidget *>(u"entry"_s);
        QCOMPARE(cards.size(), 2);
        QVERIFY(cards[0]->findChild<QWidget *>(u"sparkle"_s));
        QVERIFY(cards[1]->findChild<QWidget *>(u"camera"_s));
        const QString when = cards[0]->findChild<QLabel *>(u"when"_s)->text();
        QVERIFY2(when.endsWith(u" · claude · 21 χαρακτήρες"_s), qPrintable(when));
        QLabel *sent = cards[0]->findChild<QLabel *>(u"sent"_s);
        QVERIFY(!sent->isVisibleTo(page));
        QTest::mouseClick(cards[0]->findChild<QToolButton *>(u"expand"_s), Qt::LeftButton);
        QVERIFY(sent->isVisibleTo(page));
        QCOMPARE(sent->text(), u"Τι έχει η παραγγελία;"_s);
    }

    void iconsExist()
    {
        for (const QString &name : {u"shield_outlined"_s, u"photo_camera_outlined"_s, u"auto_awesome_outlined"_s,
                                    u"expand_more"_s, u"expand_less"_s, u"arrow_back"_s, u"refresh"_s, u"send"_s,
                                    u"open_in_new"_s, u"close"_s})
            QVERIFY2(platform::ui::hasIcon(name), qPrintable(name));
    }
};

TESSARO_TEST_MAIN(TestAiLogPage)
#include "test_ai_log_page.moc"

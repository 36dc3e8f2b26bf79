#include "order_intake/app/i18n.h"
#include "order_intake/ui/stats/voice_order_page.h"
#include "platform/errors/app_error.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/order_intake/ui/scripted_recognizer.h"
#include "tests/order_intake/ui/shown_texts.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

struct Opened
{
    std::shared_ptr<ScriptedRecognizer> recognizer = std::make_shared<ScriptedRecognizer>();
    std::optional<QCoro::Task<QVariant>> closed; // the page's result; outlives the stack
    std::unique_ptr<platform::ui::PageStack> stack = std::make_unique<platform::ui::PageStack>();
    QPointer<VoiceOrderPage> page;

    // The page leaves the stack before the stack goes.
    ~Opened()
    {
        if (page)
            page->finish();
        QCoreApplication::processEvents();
    }

    void open()
    {
        stack->push(new QWidget);
        page = new VoiceOrderPage(recognizer);
        closed = stack->open(page);
        stack->resize(390, 844);
        stack->show();
    }
    QPushButton *done() const { return page->findChild<QPushButton *>(u"done"_s); }
};

} // namespace

class VoiceOrderPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }
    void cleanup() { OrderI18n::use(u"el"); }

    // In English the page's own texts are English; the words it quotes for
    // speaking stay Greek, since dictation is recognised in Greek.
    void english()
    {
        OrderI18n::use(u"en");
        Opened opened;
        opened.open();
        QCOMPARE(opened.page->findChild<QLabel *>(u"status"_s)->text(), u"Listening…"_s);
        const QStringList spoken = {u"«δύο κιβώτια martini bianco και ένα barzini»"_s, u"«όχι, τρία»"_s,
                                    u"«σβήσε το τελευταίο»"_s, u"«αυτά»"_s, u"«πελάτης …»"_s};
        QCOMPARE(shown_texts::greek(opened.page, spoken), QString());
    }

    void start_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("locales");
        QTest::addColumn<int>("turns");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        QTest::newRow("greek") << true << QString() << QStringList{u"en_US"_s, u"EL_gr"_s} << 1 << u"EL_gr"_s
                               << QString() << u"Ακούω…"_s;
        QTest::newRow("no greek: the default locale") << true << QString() << QStringList{u"en_US"_s} << 1
                                                      << QString() << QString() << u"Ακούω…"_s;
        QTest::newRow("not available")
            << false << QString() << QStringList{} << 0 << QString()
            << u"Η αναγνώριση φωνής δεν είναι διαθέσιμη. Ελέγξτε ότι επιτρέψατε το μικρόφωνο στο Tallibo και ότι "
               u"υπάρχει η εφαρμογή Google."_s
            << u"Η αναγνώριση φωνής δεν είναι έτοιμη"_s;
        QTest::newRow("fails to start")
            << false << u"Η αναγνώριση φωνής δεν είναι διαθέσιμη σε αυτό το σύστημα."_s << QStringList{} << 0
            << QString() << u"Η αναγνώριση φωνής δεν ξεκίνησε: Η αναγνώριση φωνής δεν είναι διαθέσιμη σε αυτό το σύστημα."_s
            << u"Η αναγνώριση φωνής δεν είναι έτοιμη"_s;
    }

    // The page starts listening at once, in Greek where it can.
    void start()
    {
        QFETCH(bool, available);
        QFETCH(QString, failure);
        QFETCH(QStringList, locales);
        QFETCH(int, turns);
        QFETCH(QString, locale);
        QFETCH(QString, error);
        QFETCH(QString, status);
        Opened opened;
        opened.recognizer->available = available;
        if (!failure.isEmpty())
            opened.recognizer->failure = failure;
        opened.recognizer->localeIds = locales;
        opened.open();
        QCOMPARE(opened.recognizer->turns.size(), turns);
        if (turns > 0)
            QCOMPARE(opened.recognizer->turns.first().locale.value_or(QString()), locale);
        QCOMPARE(opened.page->controller().error(), error);
        QCOMPARE(opened.page->findChild<QLabel *>(u"status"_s)->text(), status);
        QCOMPARE(opened.page->findChild<QPushButton *>(u"mic"_s)->isEnabled(), available);
    }

    // Live words, lines, the customer word, corrections and the end word.
    void dictation()
    {
        Opened opened;
        opened.open();
        VoiceOrderController &voice = opened.page->controller();
        ScriptedRecognizer &recognizer = *opened.recognizer;
        QVERIFY(!opened.done()->isEnabled());

        recognizer.hear(u"δύο κιβώτια"_s, false);
        QCOMPARE(voice.live(), u"δύο κιβώτια"_s);
        recognizer.hear(u"δύο κιβώτια νερό"_s, true);
        QCOMPARE(voice.live(), QString());
        QCOMPARE(voice.lines(), QStringList{u"2 κιβώτια νερό"_s});
        QVERIFY(opened.done()->isEnabled());

        // A pause ended the turn: a new one starts while listening is wanted.
        QTRY_COMPARE(recognizer.turns.size(), 2);
        recognizer.hear(u"πελάτης Καφενείο Πλατεία"_s, true);
        QCOMPARE(opened.page->customerField()->text(), u"Καφενείο Πλατεία"_s);
        QCOMPARE(voice.lines().size(), 1);
        QTRY_COMPARE(recognizer.turns.size(), 3);

        recognizer.fail(u"error_no_match"_s);
        recognizer.fail(u"error_speech_timeout"_s);
        QCOMPARE(voice.error(), QString());
        recognizer.fail(u"error_network"_s);
        QCOMPARE(voice.error(), u"Πρόβλημα με την αναγνώριση φωνής (error_network)."_s);
        recognizer.hear(u"και τρία σόδα"_s, true);
        QCOMPARE(voice.error(), QString());
        QCOMPARE(voice.lines().size(), 2);

        QTRY_COMPARE(recognizer.turns.size(), 4);
        recognizer.hear(u"αυτά"_s, true);
        QVERIFY(!voice.keepListening());
        QCOMPARE(recognizer.stops, 1);
        QTest::qWait(20);
        QCOMPARE(recognizer.turns.size(), 4);
        QCOMPARE(opened.page->findChild<QLabel *>(u"status"_s)->text(), u"Πατήστε το μικρόφωνο"_s);

        QTest::mouseClick(opened.done(), Qt::LeftButton);
        const auto order = test_support::syncAwait(std::move(*opened.closed)).value<VoiceOrder>();
        QCOMPARE(order.customer, u"Καφενείο Πλατεία"_s);
        QCOMPARE(order.lines, (QStringList{u"2 κιβώτια νερό"_s, u"3 σόδα"_s}));
    }

    // Only the end word: listening stops and there is nothing to finish.
    void endWordAlone()
    {
        Opened opened;
        opened.open();
        opened.recognizer->hear(u"αυτά"_s, true);
        QVERIFY(!opened.page->controller().keepListening());
        QVERIFY(!opened.done()->isEnabled());
    }

    // The microphone pauses the loop; a pause during the restart wait stops it too.
    void pause()
    {
        Opened opened;
        platform::ui::Durations::setScale(1);
        opened.open();
        opened.recognizer->end();
        QTest::mouseClick(opened.page->findChild<QPushButton *>(u"mic"_s), Qt::LeftButton);
        QVERIFY(!opened.page->controller().keepListening());
        QTest::qWait(400);
        platform::ui::Durations::setScale(0);
        QCOMPARE(opened.recognizer->turns.size(), 1);
        QTest::mouseClick(opened.page->findChild<QPushButton *>(u"mic"_s), Qt::LeftButton);
        QCOMPARE(opened.recognizer->turns.size(), 2);
    }

    void editLine_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("new text, trimmed") << u"  5 κιβώτια νερό "_s << QStringList{u"5 κιβώτια νερό"_s, u"3 σόδα"_s};
        QTest::newRow("blanks delete the line") << u"   "_s << QStringList{u"3 σόδα"_s};
    }

    void editLine()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, lines);
        Opened opened;
        opened.open();
        opened.recognizer->hear(u"δύο νερό τρία σόδα"_s, true);
        QCOMPARE(opened.page->controller().lines().size(), 2);
        opened.page->edit(0);
        QLineEdit *field = nullptr;
        QTRY_VERIFY((field = opened.page->window()->findChild<QLineEdit *>(u"lineText"_s)));
        field->setText(answer);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(opened.page->controller().lines(), lines);
    }

    // Deleting the only line disables "Τέλος"; leaving cancels the turn.
    void deleteAndLeave()
    {
        Opened opened;
        opened.open();
        opened.recognizer->hear(u"δύο νερό"_s, true);
        QVERIFY(opened.done()->isEnabled());
        QTest::mouseClick(opened.page->findChild<QAbstractButton *>(u"remove"_s), Qt::LeftButton);
        QTRY_VERIFY(opened.page->controller().lines().isEmpty());
        QVERIFY(!opened.done()->isEnabled());
        opened.page->finish();
        QVERIFY(!test_support::syncAwait(std::move(*opened.closed)).isValid());
        QTRY_COMPARE(opened.recognizer->cancels, 1);
    }
};

TESSARO_TEST_MAIN(VoiceOrderPageTest)
#include "test_voice_order_page.moc"

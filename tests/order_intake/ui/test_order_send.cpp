// The order page's send actions on screen over a real state: the gate and its
// answers, the duplicate warning, each way the order leaves (mailed by the
// mail source, handed to the mail program or for sharing, saved as Excel,
// entered into a Pylon stand-in) and what the clerk is told about it.
#include "order_intake/app/order_stats.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/send_flow.h"
#include "tests/order_intake/ui/order_flow_fixture.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::HttpStandIn;

// The test tables below keep both types in columns, and Qt Test passes column values through Qt's
// meta-type system. The macros specialize a Qt template, so they have to stand at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(order_intake::SendChannel)

namespace {

// Builds the lines of a mail that look like items but are not in the order. Numbering starts at 1
// so that the names agree with the bullets written out in gateText_data; a count of 0 gives an
// empty list, which stands for "no red lines".
QStringList redLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(u"Είδος %1 2 κιβ"_s.arg(i));
    return lines;
}

// Ends every gate text that is not absent. The leading blank line belongs to it, so a row that
// forgets to append it fails on the spacing as well as on the words.
const QString question = u"\n\nΝα συνεχίσω έτσι κι αλλιώς;"_s;

} // namespace

// Two kinds of tests share this class. The text tests hand table values to static functions of
// SendFlow and need no dialog. The page tests start a coroutine, wait for its dialog, answer it,
// and then look at four traces: what the mail source sent, what the desktop was handed, what was
// recorded and how often the page closed. A slot ending in _data fills the table for the slot of
// the same name without the ending.
class OrderSendTest : public order_flow_fixture::OrderFlowTest
{
    Q_OBJECT

private:
    // Reads the statistics back through the state at each call and blocks until the load is done,
    // so a test sees what was really stored and not a list remembered from earlier.
    QList<OrderStat> recorded() { return test_support::syncAwait(m_state->loadStats()); }

    // Runs the action and then sets ended.
    static QCoro::Task<> tracked(QCoro::Task<> action, bool *ended)
    {
        // The task is move-only and was taken by value, so it lives in this coroutine's frame
        // across every suspension. An exception from the action passes through here and leaves
        // ended false. The flag is reached by pointer and has to outlive the coroutine.
        co_await std::move(action);
        *ended = true;
    }

    // Starts the action; the page runs it as the layouts do; m_ended tells when it is over.
    void start(OrderPage *page, QCoro::Task<> action)
    {
        // The reset comes before tracked() is called. QCoro tasks start at once, without waiting
        // to be awaited, so an action that never suspends is already over when it gets here, and
        // tracked() sets the flag during the next line. Resetting afterwards would wipe that out
        // and a wait for m_ended would run into its timeout.
        m_ended = false;
        page->run(tracked(std::move(action), &m_ended));
    }

    // Belongs to the action given to start() last. A test that runs a second action beside the
    // first needs a flag of its own, as oneSendAtATime has.
    bool m_ended = false;

private Q_SLOTS:
    // The window is set up once for the whole run, while init() and cleanup() go around every
    // single table row. Closings, records or handed files counted in one row therefore have to
    // start from the page that startPage() makes.
    void initTestCase() { setUpWindow(); }
    void init() { startPage(); }
    void cleanup() { stopPage(); }

    // The rows cover no finding, each finding alone, all of them together, and both sides of the
    // limit on listed red lines.
    void gateText_data()
    {
        QTest::addColumn<int>("toCheck");
        QTest::addColumn<int>("inactive");
        QTest::addColumn<int>("red");
        QTest::addColumn<std::optional<QString>>("text");
        // The longest list the gate shows. The rows with six and with eight red lines share it, so
        // the two differ just in the count of the heading and the closing ellipsis.
        const QString firstSix = u"  • Είδος 1 2 κιβ\n  • Είδος 2 2 κιβ\n  • Είδος 3 2 κιβ\n  • Είδος 4 2 κιβ\n"
                                 u"  • Είδος 5 2 κιβ\n  • Είδος 6 2 κιβ"_s;
        // No finding gives no text at all, not an empty one: the absent value is what tells the
        // caller that there is nothing to ask.
        QTest::newRow("nothing to tell") << 0 << 0 << 0 << std::optional<QString>();
        QTest::newRow("two to check") << 2 << 0 << 0
                                      << std::optional(u"2 γραμμές δεν έχουν ελεγχθεί (κίτρινες)."_s + question);
        QTest::newRow("one inactive")
            << 0 << 1 << 0
            << std::optional(u"1 είδος είναι ανενεργό στον κατάλογο (μάλλον δεν υπάρχει πια)."_s + question);
        // Fixes the order of the parts: unchecked lines, inactive items, red lines, one per line,
        // with the question once at the end. Singular and plural are chosen for each part by
        // itself, here 1, 3 and 1.
        QTest::newRow("all three, singular")
            << 1 << 3 << 1
            << std::optional(u"1 γραμμή δεν έχει ελεγχθεί (κίτρινη).\n3 είδη είναι ανενεργά στον κατάλογο (μάλλον "
                             u"δεν υπάρχουν πια).\n1 γραμμή του email (κόκκινη) μοιάζει με είδος αλλά δεν πέρασε στην "
                             u"παραγγελία:\n  • Είδος 1 2 κιβ"_s
                             + question);
        QTest::newRow("six red lines, all listed")
            << 0 << 0 << 6
            << std::optional(u"6 γραμμές του email (κόκκινες) μοιάζουν με είδη αλλά δεν πέρασαν στην παραγγελία:\n"_s
                             + firstSix + question);
        // The heading keeps the full count of 8 while the list stops after the sixth line. A
        // single ellipsis bullet stands for the remaining two; with exactly six, as above, it does
        // not appear.
        QTest::newRow("eight red lines, six listed")
            << 0 << 0 << 8
            << std::optional(u"8 γραμμές του email (κόκκινες) μοιάζουν με είδη αλλά δεν πέρασαν στην παραγγελία:\n"_s
                             + firstSix + u"\n  • …"_s + question);
    }

    void gateText()
    {
        QFETCH(int, toCheck);
        QFETCH(int, inactive);
        QFETCH(int, red);
        QFETCH(std::optional<QString>, text);
        // Compares the optionals themselves, so an absent text and an empty one would count as
        // different.
        QCOMPARE(SendFlow::checkText(toCheck, inactive, redLines(red)), text);
    }

    void duplicateText_data()
    {
        // A fixed noon, passed to duplicateText() as the present by the test below. The words for
        // today and yesterday then come out the same whenever the test runs.
        const QDateTime now(QDate(2025, 3, 7), QTime(12, 0));
        QTest::addColumn<QDateTime>("sent");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("text");
        const QString items = u"  • Είδος 0 2 κιβ\n  • Είδος 1 2 κιβ\n  • Είδος 2 2 κιβ"_s;
        // One day back is 6 March 12:00, and 3 hours and 5 minutes earlier is 08:55, worded as
        // yesterday. Of the seven items the first five are listed and an ellipsis bullet stands
        // for the other two.
        QTest::newRow("yesterday, seven items")
            << now.addDays(-1).addSecs(-3 * 3600 - 300) << 7
            << u"Για τον πελάτη «Μάρκετ Αλφα» στάλθηκε χθες 08:55 (Email) παραγγελία με τα ίδια είδη (ταιριάζουν 3 "
               u"από 4):\n\n"_s
                   + items + u"\n  • Είδος 3 2 κιβ\n  • Είδος 4 2 κιβ\n  • …"_s
                   + u"\n\nΜήπως ήρθε η ίδια παραγγελία δύο φορές (π.χ. και με email και με Viber);"_s;
        // One hour before noon is 11:00 on the same date. Three items are under the limit of five,
        // so the list ends without an ellipsis.
        QTest::newRow("today, three items")
            << now.addSecs(-3600) << 3
            << u"Για τον πελάτη «Μάρκετ Αλφα» στάλθηκε σήμερα 11:00 (Email) παραγγελία με τα ίδια είδη (ταιριάζουν 3 "
               u"από 4):\n\n"_s
                   + items + u"\n\nΜήπως ήρθε η ίδια παραγγελία δύο φορές (π.χ. και με email και με Viber);"_s;
        // From two days back on the text names the date as day and month, here 05/03, instead of a
        // word.
        QTest::newRow("two days back")
            << now.addDays(-2) << 3
            << u"Για τον πελάτη «Μάρκετ Αλφα» στάλθηκε 05/03 12:00 (Email) παραγγελία με τα ίδια είδη (ταιριάζουν 3 "
               u"από 4):\n\n"_s
                   + items + u"\n\nΜήπως ήρθε η ίδια παραγγελία δύο φορές (π.χ. και με email και με Viber);"_s;
    }

    void duplicateText()
    {
        QFETCH(QDateTime, sent);
        QFETCH(int, items);
        QFETCH(QString, text);
        // The 3 is the number of matching items and the 4 given to duplicateText() is what it is
        // measured against, which makes "3 από 4". Neither follows from how many items the earlier
        // order holds: the row with seven items reads the same.
        Duplicate duplicate{screen_fixture::sentOrder(u"Μάρκετ Αλφα"_s, u"1024"_s, sent, items), 3};
        duplicate.stat.source = u"Email"_s;
        QCOMPARE(SendFlow::duplicateText(duplicate, 4, QDateTime(QDate(2025, 3, 7), QTime(12, 0))), text);
    }

    void itemWithoutQuantityShowsItsPieces_data()
    {
        QTest::addColumn<double>("pieces");
        QTest::addColumn<QString>("line");
        QTest::newRow("whole") << 12.0 << u"  • Είδος 0 12 τεμ"_s;
        QTest::newRow("part") << 2.5 << u"  • Είδος 0 2.5 τεμ"_s;
    }

    void itemWithoutQuantityShowsItsPieces()
    {
        QFETCH(double, pieces);
        QFETCH(QString, line);
        Duplicate duplicate{screen_fixture::sentOrder(u"Μάρκετ Αλφα"_s, u"1024"_s, QDateTime::currentDateTime(), 1), 1};
        // With the quantity emptied, the line has to fall back on the pieces. A whole number is
        // written without decimals, 12.0 as "12", and a part keeps them, 2.5 as "2.5"; the unit
        // appears in lower case.
        duplicate.stat.items.first().qty.clear();
        duplicate.stat.items.first().unit = u"ΤΕΜ"_s;
        duplicate.stat.items.first().pieces = pieces;
        // The heading depends on the current time, so only the item line is checked. The blank
        // lines on both sides of it prove that it is the whole list.
        QVERIFY(SendFlow::duplicateText(duplicate, 1, QDateTime::currentDateTime()).contains(u":\n\n"_s + line + u"\n\n"_s));
    }

    // What the clerk is told once the order left says what really happened.
    void sentReport_data()
    {
        QTest::addColumn<SendChannel>("channel");
        // Whether the clerk asked for sharing. The channel alone does not tell: an order also ends
        // up shared when no mail program opened, and then the text has to say so.
        QTest::addColumn<bool>("share");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // A reason is present only when direct mailing was tried and refused. Exactly those rows
        // expect a title; in sendToOffice the titled report comes as a dialog that must be
        // answered, and the untitled ones as a transient message.
        const std::optional<QString> none;
        const std::optional<QString> refused(u"Ο διακομιστής αρνήθηκε"_s);
        QTest::newRow("mailed") << SendChannel::sent << false << none << QString()
                                << u"Στάλθηκε στο γραφείο (office@beta.gr)."_s;
        QTest::newRow("mail program")
            << SendChannel::email << false << none << QString()
            << u"Η παραγγελία άνοιξε σε νέο μήνυμα στο πρόγραμμα email: στείλτε το από εκεί."_s;
        QTest::newRow("mail program after a failed sending")
            << SendChannel::email << false << refused << u"Αυτόματη αποστολή"_s
            << u"Δεν στάλθηκε απευθείας (Ο διακομιστής αρνήθηκε). Η παραγγελία άνοιξε σε νέο μήνυμα στο πρόγραμμα "
               u"email: στείλτε το από εκεί."_s;
        QTest::newRow("shared as asked") << SendChannel::share << true << none << QString()
                                         << u"Το Excel της παραγγελίας δόθηκε για κοινοποίηση."_s;
        QTest::newRow("shared without a mail program")
            << SendChannel::share << false << none << QString()
            << u"Δεν άνοιξε πρόγραμμα email: το Excel της παραγγελίας δόθηκε για κοινοποίηση. Στείλτε το από εκεί."_s;
        QTest::newRow("shared after a failed sending")
            << SendChannel::share << false << refused << u"Αυτόματη αποστολή"_s
            << u"Δεν στάλθηκε απευθείας (Ο διακομιστής αρνήθηκε) ούτε άνοιξε πρόγραμμα email: το Excel της "
               u"παραγγελίας δόθηκε για κοινοποίηση. Στείλτε το από εκεί."_s;
    }

    void sentReport()
    {
        QFETCH(SendChannel, channel);
        QFETCH(bool, share);
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const SendFlow::Report report = SendFlow::sentReport(channel, share, error, u"office@beta.gr"_s);
        QCOMPARE(report.title, title);
        QCOMPARE(report.text, text);
    }

    void gateAnswers_data()
    {
        QTest::addColumn<QString>("answer"); // a button, or "" for Escape
        QTest::addColumn<bool>("goes");
        QTest::newRow("check") << u"answer0"_s << false;
        QTest::newRow("continue") << u"answer1"_s << true;
        QTest::newRow("closed") << QString() << false;
    }

    void gateAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, goes);
        OrderPage *page = openPage();
        // Sharing is used here because it needs no office address, which leaves the gate as the
        // one thing that can stop the order.
        start(page, page->sendFlow().send(true));
        platform::ui::Overlay *dialog = shownDialog(u"checkDialog"_s);
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), u"Αποστολή"_s);
        // The expected text comes from the same function, whose wording gateText already covers.
        // What is checked here is the input: 2 unchecked lines, 1 inactive item and the page's own
        // red lines.
        QCOMPARE(textOf(dialog), *SendFlow::checkText(2, 1, page->controller().missLines()));
        QCOMPARE(page->controller().missLines().size(), 2);
        // The flow is not busy while the gate is still asking; that begins only after the clerk
        // chose to go on.
        QVERIFY(!page->sendFlow().busy());
        if (answer.isEmpty())
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            press(dialog, answer);
        if (goes) {
            QTRY_COMPARE(m_closed, 1);
        } else {
            // A refusal leaves no event to wait for. The test waits for the dialog to go and then
            // a little longer, so that a page closing by mistake would have time to show up in the
            // count.
            QTRY_VERIFY(!dialogShown(u"checkDialog"_s));
            QTest::qWait(20);
            QCOMPARE(m_closed, 0);
        }
        QCOMPARE(m_desktop->shared.size(), goes ? 1 : 0);
        QCOMPARE(recorded().size(), goes ? 1 : 0);
    }

    void duplicateWarning_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("goes");
        QTest::newRow("cancel") << u"answer0"_s << false;
        QTest::newRow("send anyway") << u"answer1"_s << true;
    }

    void duplicateWarning()
    {
        QFETCH(QString, answer);
        QFETCH(bool, goes);
        OrderStat earlier = screen_fixture::sentOrder(u"Μάρκετ Αλφα"_s, u"1024"_s,
                                                      QDateTime::currentDateTime().addSecs(-3600), 0);
        earlier.source = u"Viber / μήνυμα"_s;
        // These replace the generated items, of which none were asked for. Their codes are the
        // ones the order on the page will hold.
        earlier.items = {{u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, u"2"_s, u"ΚΙΒ"_s, 12},
                         {u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s, u"3"_s, u"ΤΕΜ"_s, 3}};
        // The earlier order has to be stored before the send starts, since the check for
        // duplicates works from what the state has recorded.
        QVERIFY(screen_fixture::writeSentOrders(*m_state, {earlier}));
        // An hour ago is yesterday just after midnight.
        const QString day = earlier.time.date() == QDate::currentDate() ? u"σήμερα"_s : u"χθες"_s;
        OrderPage *page = openPage(true);
        // This second row makes the page's order match both items of the earlier one, the "2 από
        // 2" in the text below.
        m_order->rows.append(order_page_fixture::row(u"x"_s, u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s, u"3"_s,
                                                     u"ΤΕΜ"_s, 100, u"λέξεις"_s));
        start(page, page->sendFlow().send(true));
        platform::ui::Overlay *dialog = shownDialog(u"duplicateDialog"_s);
        QVERIFY(dialog);
        // An order with nothing to check gets the duplicate question without the gate's question
        // beside it.
        QVERIFY(!dialogShown(u"checkDialog"_s));
        QCOMPARE(titleOf(dialog), u"Μοιάζει με παραγγελία που έχει σταλεί"_s);
        QVERIFY(dialog->findChild<QLabel *>(u"warningIcon"_s));
        QCOMPARE(textOf(dialog),
                 u"Για τον πελάτη «Μάρκετ Αλφα» στάλθηκε "_s + day + u' ' + hhmm(earlier.time)
                     + u" (Viber / μήνυμα) παραγγελία με τα ίδια είδη (ταιριάζουν 2 από 2):\n\n  • Σιρόπι φράουλα "
                       u"700ml 2 κιβ\n  • Σιρόπι καραμέλα 700ml 3 τεμ\n\nΜήπως ήρθε η ίδια παραγγελία δύο φορές "
                       u"(π.χ. και με email και με Viber);"_s);
        press(dialog, answer);
        QTRY_VERIFY(!dialogShown(u"duplicateDialog"_s));
        // Whatever the answer, the action ends; only then does "nothing sent" mean anything.
        QTRY_VERIFY(m_ended);
        QCOMPARE(m_desktop->shared.size(), goes ? 1 : 0);
        // The earlier order is already one record, so 1 means that nothing was added and 2 that
        // this sending was recorded too.
        QCOMPARE(recorded().size(), goes ? 2 : 1);
        QCOMPARE(m_closed, goes ? 1 : 0);
    }

    // A second send while one runs does nothing: no second mail, no second record.
    void oneSendAtATime()
    {
        m_state->settings.officeEmail = u"office@beta.gr"_s;
        m_state->settings.autoSend = true;
        // The first sending stops at its report, still busy.
        m_source->failure = u"Ο διακομιστής αρνήθηκε"_s;
        OrderPage *page = openPage(true);
        // Mailing fails, so the order goes to the mail program instead and the flow then waits at
        // the dialog that explains it. By that point the order has already been handed over and
        // recorded once, which makes a second pass visible as a count of 2.
        start(page, page->sendFlow().send(false));
        platform::ui::Overlay *report = shownDialog(u"infoDialog"_s);
        QVERIFY(report);
        QVERIFY(page->sendFlow().busy());
        QCOMPARE(m_desktop->shared.size(), 1);

        // A separate flag, because m_ended still belongs to the first sending, which is waiting at
        // its report.
        bool secondEnded = false;
        page->run(tracked(page->sendFlow().send(false), &secondEnded));
        QTRY_VERIFY(secondEnded);
        // The first sending is on record by now. A duplicate question here would mean that the
        // second send got past the busy state and began its own checks.
        QVERIFY(!dialogShown(u"duplicateDialog"_s));
        QCOMPARE(m_desktop->shared.size(), 1);
        QCOMPARE(recorded().size(), 1);

        // Only after the answer does the first sending finish and close the page, once; the
        // ignored call must have left nothing behind that runs now.
        press(report, u"OK"_s);
        QTRY_VERIFY(m_ended);
        QCOMPARE(m_closed, 1);
        QCOMPARE(m_desktop->shared.size(), 1);
        QCOMPARE(recorded().size(), 1);
    }

    // Each way to the office, as the settings and the mail source make it.
    void sendToOffice_data()
    {
        QTest::addColumn<bool>("autoSend");
        QTest::addColumn<std::optional<QString>>("sendFailure");
        // How many mails the mail source sent and how many orders the desktop was handed. Each row
        // has 1 in one of the two and 0 in the other, so an order never leaves by both ways.
        QTest::addColumn<int>("mailed");
        QTest::addColumn<int>("handed");
        QTest::addColumn<QString>("dialogText"); // the dialog before the page closes, if any
        QTest::addColumn<QString>("message");    // the transient message, if any
        // The way noted in the record. After a failed mailing it is "email", the way the order
        // really took, not the one that was tried first.
        QTest::addColumn<QString>("via");
        QTest::newRow("mailed") << true << std::optional<QString>() << 1 << 0 << QString()
                                << u"Στάλθηκε στο γραφείο (office@beta.gr)."_s << u"sent"_s;
        QTest::newRow("mail program") << false << std::optional<QString>() << 0 << 1 << QString()
                                      << u"Η παραγγελία άνοιξε σε νέο μήνυμα στο πρόγραμμα email: στείλτε το από "
                                         u"εκεί."_s
                                      << u"email"_s;
        QTest::newRow("mailing failed")
            << true << std::optional(u"Ο διακομιστής αρνήθηκε"_s) << 0 << 1
            << u"Δεν στάλθηκε απευθείας (Ο διακομιστής αρνήθηκε). Η παραγγελία άνοιξε σε νέο μήνυμα στο πρόγραμμα "
               u"email: στείλτε το από εκεί."_s
            << QString() << u"email"_s;
    }

    void sendToOffice()
    {
        QFETCH(bool, autoSend);
        QFETCH(std::optional<QString>, sendFailure);
        QFETCH(int, mailed);
        QFETCH(int, handed);
        QFETCH(QString, dialogText);
        QFETCH(QString, message);
        QFETCH(QString, via);
        m_state->settings.officeEmail = u"office@beta.gr"_s;
        m_state->settings.autoSend = autoSend;
        m_source->failure = sendFailure;
        // Transient messages stay long enough to be read.
        platform::ui::Durations::setScale(1);
        OrderPage *page = openPage(true);
        // Created after the page is open and before the send starts, so it counts the signals of
        // this one sending.
        QSignalSpy busy(&page->sendFlow(), &SendFlow::busyChanged);
        start(page, page->sendFlow().send(false));
        if (!dialogText.isEmpty()) {
            platform::ui::Overlay *dialog = shownDialog(u"infoDialog"_s);
            QVERIFY(dialog);
            QCOMPARE(titleOf(dialog), u"Αυτόματη αποστολή"_s);
            QCOMPARE(textOf(dialog), dialogText);
            // The page stays until the clerk read why.
            QCOMPARE(m_closed, 0);
            QVERIFY(page->sendFlow().busy());
            press(dialog, u"OK"_s);
        }
        // The checks that follow do not wait again. Record, message and the end of the busy state
        // must all be there once the page has closed.
        QTRY_COMPARE(m_closed, 1);
        QCOMPARE(m_source->sent.size(), mailed);
        if (mailed)
            QCOMPARE(m_source->sent.first().to, u"office@beta.gr"_s);
        QCOMPARE(m_desktop->shared.size(), handed);
        // The office is meant to get this one, so the desktop is asked for the mail program and
        // not for plain sharing.
        if (handed)
            QVERIFY(!m_desktop->shared.first().shareOnly);
        // Empty in the row where mailing failed: the dialog has told the clerk already, and the
        // same news is not repeated as a transient message.
        QCOMPARE(messageShown(), message);
        QCOMPARE(recorded().first().via, via);
        QVERIFY(m_state->sent.contains(m_order->header.id));
        // One signal when the flow becomes busy and one when it ends; more would mean that the
        // state flickered on the way.
        QCOMPARE(busy.size(), 2);
        QVERIFY(!page->sendFlow().busy());
    }

    // Without an office address only sharing goes on.
    void officeAddressNeeded_data()
    {
        QTest::addColumn<bool>("share");
        QTest::newRow("to the office") << false;
        QTest::newRow("shared") << true;
    }

    void officeAddressNeeded()
    {
        QFETCH(bool, share);
        m_state->settings.officeEmail.clear();
        platform::ui::Durations::setScale(1);
        OrderPage *page = openPage(true);
        start(page, page->sendFlow().send(share));
        if (share) {
            QTRY_COMPARE(m_closed, 1);
            QCOMPARE(m_desktop->shared.size(), 1);
            QVERIFY(m_desktop->shared.first().shareOnly);
            QCOMPARE(messageShown(), u"Το Excel της παραγγελίας δόθηκε για κοινοποίηση."_s);
            return;
        }
        // The missing address is found before anything is prepared, so this dialog is shown while
        // the flow is not busy, unlike the report after a failed mailing. Nothing is handed over
        // or recorded and the page stays.
        platform::ui::Overlay *dialog = shownDialog(u"infoDialog"_s);
        QVERIFY(dialog);
        QCOMPARE(textOf(dialog), u"Ορίστε πρώτα το email του γραφείου: Ρυθμίσεις → Αποστολή στο γραφείο."_s);
        QVERIFY(!page->sendFlow().busy());
        press(dialog, u"OK"_s);
        QTRY_VERIFY(!dialogShown(u"infoDialog"_s));
        QCOMPARE(m_closed, 0);
        QVERIFY(m_desktop->shared.isEmpty());
        QVERIFY(recorded().isEmpty());
    }

    void failedSendingStaysOpen()
    {
        // Makes the desktop's part fail with this reason. The clerk sees the reason as it is, and
        // the order does not count as sent: no record is written and the page remains open.
        m_desktop->failure = u"Δεν γράφτηκε το αρχείο."_s;
        OrderPage *page = openPage(true);
        start(page, page->sendFlow().send(true));
        platform::ui::Overlay *dialog = shownDialog(u"infoDialog"_s);
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), u"Αποστολή"_s);
        QCOMPARE(textOf(dialog), u"Δεν γράφτηκε το αρχείο."_s);
        press(dialog, u"OK"_s);
        QTRY_VERIFY(!page->sendFlow().busy());
        QCOMPARE(m_closed, 0);
        QVERIFY(recorded().isEmpty());
    }

    void exportSavesAndStays_data()
    {
        QTest::addColumn<std::optional<QString>>("failure");
        QTest::newRow("saved") << std::optional<QString>();
        QTest::newRow("not saved") << std::optional(u"Ο φάκελος δεν υπάρχει."_s);
    }

    void exportSavesAndStays()
    {
        // The same failure hook of the desktop serves sending and exporting. An absent value means
        // that saving works.
        QFETCH(std::optional<QString>, failure);
        m_desktop->failure = failure;
        OrderPage *page = openPage(true);
        start(page, page->sendFlow().exportOrder());
        if (failure) {
            platform::ui::Overlay *dialog = shownDialog(u"infoDialog"_s);
            QVERIFY(dialog);
            QCOMPARE(titleOf(dialog), u"Εξαγωγή Excel"_s);
            QCOMPARE(textOf(dialog), *failure);
            press(dialog, u"OK"_s);
            QTRY_VERIFY(!page->sendFlow().busy());
            // The status line is for success only; a failure is told in the dialog.
            QVERIFY(m_statuses.isEmpty());
        } else {
            QTRY_COMPARE(m_statuses.size(), 1);
            // The status text ends with the path kept in the state, so lastExport has to be set by
            // the time the status is announced.
            QCOMPARE(m_statuses.first(), u"Αποθηκεύτηκε: "_s + *m_state->lastExport);
            QCOMPARE(m_desktop->saved.size(), 1);
            // An export is recorded like a sending, with its own way, but the page stays open, as
            // the last check shows.
            QCOMPARE(recorded().first().via, u"export"_s);
        }
        QVERIFY(!page->sendFlow().busy());
        QCOMPARE(m_closed, 0);
    }

    // Direct Pylon: a customer without a VAT number in the customers file is asked for one.
    void pylonAsksForTheVatNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("vat"); // sent; "" when nothing is
        // The number must have nine digits once spaces and dots are dropped: "094 012.345" becomes
        // 094012345 and goes through, while eight or ten digits end the action without a request.
        QTest::newRow("spaces and dots") << u"094 012.345"_s << u"094012345"_s;
        QTest::newRow("eight digits") << u"12345678"_s << QString();
        QTest::newRow("ten digits") << u"1234567890"_s << QString();
    }

    void pylonAsksForTheVatNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, vat);
        // Plays Pylon over HTTP for both steps, the login that returns a cookie and the posting of
        // the order.
        HttpStandIn server;
        using Reply = HttpStandIn::Reply;
        server.on("POST", "/exesjson/elogin", Reply::json(QJsonDocument(QJsonObject{{u"cookie"_s, u"c"_s}})));
        // Longer than what the dialog shows: of these 1000 characters the report below carries the
        // first 400.
        const QString longReply = QString(1000, u'x');
        server.on("POST", "/exesjson/postdata",
                  Reply::json(QJsonDocument(QJsonObject{{u"error"_s, false}, {u"result"_s, longReply}})));
        m_state->settings.pylon = PylonSettings{{u"pylon_url"_s, server.url().toString()},
                                                {u"pylon_apicode"_s, u"API1"_s},
                                                {u"pylon_user"_s, u"clerk"_s},
                                                {u"pylon_db"_s, u"DB"_s}};
        OrderPage *page = openPage(true);
        // Replaces the order's customer with one that has no known VAT number, which is what
        // brings up the question. It has to happen before sendPylon() starts, because the action
        // runs at once.
        m_order->customer = Customer{u"2048"_s, u"Καφέ Μπλε Ουρανός"_s};
        start(page, page->sendFlow().sendPylon());
        platform::ui::Overlay *ask = shownDialog(u"vatDialog"_s);
        QVERIFY(ask);
        QVERIFY(textOf(ask).isEmpty());
        auto *field = ask->findChild<QLineEdit *>(u"vat"_s);
        // The clerk can type without clicking first. Focus may arrive only after the dialog is
        // shown, so it is waited for before any key is sent.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, typed);
        press(ask, u"ok"_s);
        if (vat.isEmpty()) {
            QTRY_VERIFY(!dialogShown(u"vatDialog"_s));
            // A rejected number gives no further dialog to wait for. The pause leaves time for a
            // report or a request that should not come.
            QTest::qWait(50);
            QVERIFY(!dialogShown(u"infoDialog"_s));
            QVERIFY(server.requestsTo("POST", "/exesjson/postdata").isEmpty());
            QVERIFY(!page->sendFlow().busy());
            return;
        }
        platform::ui::Overlay *done = shownDialog(u"infoDialog"_s);
        QVERIFY(done);
        QCOMPARE(titleOf(done), u"Pylon"_s);
        QCOMPARE(textOf(done), u"Η παραγγελία καταχωρήθηκε στο Pylon.\n\n"_s + QString(400, u'x'));
        // The order travels as JSON inside JSON: the "data" member of the body is a string that
        // itself holds the document, so it is parsed a second time to reach the VAT number.
        const QJsonObject body =
            QJsonDocument::fromJson(server.requestsTo("POST", "/exesjson/postdata").first().body).object();
        const QJsonObject document = QJsonDocument::fromJson(body.value(u"data"_s).toString().toUtf8()).object();
        QCOMPARE(document.value(u"CstmTIN"_s).toString(), vat);
        // The flow stays busy until the report is answered, which keeps another send from starting
        // behind the dialog.
        QVERIFY(page->sendFlow().busy());
        press(done, u"OK"_s);
        QTRY_VERIFY(!page->sendFlow().busy());
        QCOMPARE(m_closed, 0);
        QCOMPARE(recorded().first().via, u"pylon"_s);
    }

    // A known VAT number, or the maker's bridge, asks for nothing; the
    // bridge's reply is shown as it comes, a refusal as the core words it.
    void pylonWithoutQuestion_data()
    {
        QTest::addColumn<bool>("bridge");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("records");
        // Here the "error" member is a text and not false. Its words are put after the fixed
        // beginning of the refusal, and a refused order leaves no record.
        QTest::newRow("known number, refused")
            << false << u"Το Pylon δεν δέχτηκε την παραγγελία: Κλειστή περίοδος"_s << 0;
        // The key and the number of lines in the text come from the bridge's reply below, TL-1 and
        // 2.
        QTest::newRow("bridge")
            << true
            << u"Στάλθηκε για το Pylon (TL-1, 2 γραμμές). Μπαίνει στο Pylon με την επόμενη εκτέλεση του σεναρίου."_s
            << 1;
    }

    void pylonWithoutQuestion()
    {
        QFETCH(bool, bridge);
        QFETCH(QString, text);
        QFETCH(int, records);
        HttpStandIn server;
        using Reply = HttpStandIn::Reply;
        // All the routes are served in both rows. Which of them is used depends on the settings
        // alone, so the text shown also tells which way the order took.
        server.on("POST", "/exesjson/elogin", Reply::json(QJsonDocument(QJsonObject{{u"cookie"_s, u"c"_s}})));
        server.on("POST", "/exesjson/postdata",
                  Reply::json(QJsonDocument(QJsonObject{{u"error"_s, u"Κλειστή περίοδος"_s}})));
        server.on("POST", "/licensing/v1/pylon/order",
                  Reply::json(QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"key"_s, u"TL-1"_s}, {u"lines"_s, 2}})));
        m_state->settings.pylon = PylonSettings{{u"pylon_url"_s, server.url().toString()},
                                                {u"pylon_apicode"_s, u"API1"_s},
                                                {u"pylon_user"_s, u"clerk"_s},
                                                {u"pylon_db"_s, u"DB"_s}};
        if (bridge) {
            m_state->settings.pylon.insert(u"pylon_mode"_s, u"bridge"_s);
            AccountService service;
            service.server = server.url();
            m_state->accountClient = CorvanaAccountClient(service);
            const std::optional<QString> key = u"license-1"_s;
            test_support::syncAwait(m_state->storage.setSecret(u"pylon_bridge_key"_s, key));
        }
        OrderPage *page = openPage(true);
        // Through the bridge a customer without a known number needs none.
        if (bridge)
            m_order->customer = Customer{u"2048"_s, u"Καφέ Μπλε Ουρανός"_s};
        start(page, page->sendFlow().sendPylon());
        platform::ui::Overlay *done = shownDialog(u"infoDialog"_s);
        QVERIFY(done);
        QVERIFY(!dialogShown(u"vatDialog"_s));
        QCOMPARE(titleOf(done), u"Pylon"_s);
        QCOMPARE(textOf(done), text);
        press(done, u"OK"_s);
        QTRY_VERIFY(!page->sendFlow().busy());
        // One record for the bridge and none for the refusal, while the page stays open in both
        // cases.
        QCOMPARE(recorded().size(), records);
        QCOMPARE(m_closed, 0);
    }

    void nothingLeavesWithoutRows()
    {
        OrderPage *page = openPage(true);
        m_order->rows.clear();
        // Awaited directly instead of through start(): both actions have to end by themselves. A
        // dialog waiting for an answer would keep the await from returning.
        test_support::syncAwait(page->sendFlow().send(true));
        test_support::syncAwait(page->sendFlow().exportOrder());
        QVERIFY(!dialogShown(u"checkDialog"_s));
        QVERIFY(m_desktop->shared.isEmpty());
        QVERIFY(m_desktop->saved.isEmpty());
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated moc code is included at the end,
// where the class is already defined.
TESSARO_TEST_MAIN(OrderSendTest)
#include "test_order_send.moc"

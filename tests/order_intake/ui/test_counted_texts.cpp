/*
 * Checks the wording of texts that contain a number, from the order status, the check before
 * sending, the missed lines and the lateness figures. Each table row gives a language, a kind, a
 * count and the exact text expected. counted() sets the language first and then lets shown() turn
 * the kind into a call of the function under test. The language set this way outlasts a row, so
 * cleanup() puts Greek back.
 */
#include "order_intake/app/i18n.h"
#include "order_intake/ui/desktop/desktop_home.h"
#include "order_intake/ui/order_page/order_page_controller.h"
#include "order_intake/ui/order_page/send_flow.h"
#include "order_intake/ui/stats/stats_figures.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

// Texts with a count take the singular for exactly one, in Greek and in English.
class CountedTextsTest : public QObject
{
    Q_OBJECT

    static QString shown(const QString &kind, int count)
    {
        if (kind == u"found")
            return orderStatusText(count, 0, 0);
        // The found items are fixed at 2, so that part stays plural and the count under test moves
        // only the second part: 1 gives "2 items found — 1 needs checking (yellow)".
        if (kind == u"to check")
            return orderStatusText(2, count, 0);
        if (kind == u"red")
            return orderStatusText(2, 0, count);
        // Only the first line of the text is compared. The arrow expects that there is a text at
        // all, so the rows for this kind and the next use counts of 1 or 2.
        if (kind == u"unchecked")
            return SendFlow::checkText(count, 0, {})->section(u'\n', 0, 0);
        if (kind == u"inactive")
            return SendFlow::checkText(0, count, {})->section(u'\n', 0, 0);
        if (kind == u"missed")
            return OrderPageController::missText(count);
        // The count is in days here, and the function picks the unit itself: 1 gives "1 day ago"
        // and 14 gives "2 weeks ago".
        if (kind == u"late")
            return lateAgo(count);
        // Takes every kind not named above. The table uses "late customers", but a misspelt kind
        // would land here too and show up as a wrong text.
        return lateCount(count);
    }

private Q_SLOTS:
    void cleanup() { OrderI18n::use(u"el"); }

    void counted_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one item found") << u"el"_s << u"found"_s << 1 << u"1 είδος βρέθηκε"_s;
        // Zero takes the plural, as the last row also checks in English.
        QTest::newRow("no items found") << u"el"_s << u"found"_s << 0 << u"0 είδη βρέθηκαν"_s;
        QTest::newRow("one item found, en") << u"en"_s << u"found"_s << 1 << u"1 item found"_s;
        QTest::newRow("two items found, en") << u"en"_s << u"found"_s << 2 << u"2 items found"_s;
        QTest::newRow("one to check") << u"el"_s << u"to check"_s << 1 << u"2 είδη βρέθηκαν — 1 θέλει έλεγχο (κίτρινο)"_s;
        QTest::newRow("one to check, en") << u"en"_s << u"to check"_s << 1
                                          << u"2 items found — 1 needs checking (yellow)"_s;
        QTest::newRow("three to check, en") << u"en"_s << u"to check"_s << 3
                                            << u"2 items found — 3 need checking (yellow)"_s;
        // The red rows pass 0 for the items to check, and that part must then be left out of the
        // text altogether.
        QTest::newRow("one red line") << u"el"_s << u"red"_s << 1
                                      << u"2 είδη βρέθηκαν — 1 γραμμή του email δεν πέρασε (κόκκινη)"_s;
        QTest::newRow("one red line, en") << u"en"_s << u"red"_s << 1
                                          << u"2 items found — 1 email line did not go through (red)"_s;
        QTest::newRow("two red lines, en") << u"en"_s << u"red"_s << 2
                                           << u"2 items found — 2 email lines did not go through (red)"_s;
        QTest::newRow("one unchecked") << u"el"_s << u"unchecked"_s << 1
                                       << u"1 γραμμή δεν έχει ελεγχθεί (κίτρινη)."_s;
        QTest::newRow("one unchecked, en") << u"en"_s << u"unchecked"_s << 1
                                           << u"1 line has not been checked (yellow)."_s;
        QTest::newRow("two unchecked, en") << u"en"_s << u"unchecked"_s << 2
                                           << u"2 lines have not been checked (yellow)."_s;
        QTest::newRow("one inactive") << u"el"_s << u"inactive"_s << 1
                                      << u"1 είδος είναι ανενεργό στον κατάλογο (μάλλον δεν υπάρχει πια)."_s;
        // In Greek the number changes the noun, the verb and the ending of the adjective, so whole
        // sentences are compared and not just one word.
        QTest::newRow("two inactive") << u"el"_s << u"inactive"_s << 2
                                      << u"2 είδη είναι ανενεργά στον κατάλογο (μάλλον δεν υπάρχουν πια)."_s;
        QTest::newRow("one inactive, en") << u"en"_s << u"inactive"_s << 1
                                          << u"1 item is inactive in the catalogue (probably no longer available)."_s;
        QTest::newRow("one missed, en") << u"en"_s << u"missed"_s << 1
                                        << u"1 email line (red) looks like an item but was not added"_s;
        QTest::newRow("two missed, en") << u"en"_s << u"missed"_s << 2
                                        << u"2 email lines (red) look like items but were not added"_s;
        QTest::newRow("a day late") << u"el"_s << u"late"_s << 1 << u"1 ημέρα πριν"_s;
        QTest::newRow("a day late, en") << u"en"_s << u"late"_s << 1 << u"1 day ago"_s;
        QTest::newRow("two weeks late, en") << u"en"_s << u"late"_s << 14 << u"2 weeks ago"_s;
        QTest::newRow("one customer late, en") << u"en"_s << u"late customers"_s << 1 << u"1 customer"_s;
        QTest::newRow("no customer late, en") << u"en"_s << u"late customers"_s << 0 << u"0 customers"_s;
    }

    void counted()
    {
        QFETCH(QString, language);
        QFETCH(QString, kind);
        QFETCH(int, count);
        QFETCH(QString, text);
        // Has to come before shown(), because the texts are put together in the language set at
        // the time of the call.
        OrderI18n::use(language);
        QCOMPARE(shown(kind, count), text);
    }
};

TESSARO_TEST_MAIN(CountedTextsTest)
#include "test_counted_texts.moc"

#include "prospecting/core/dictation_rules.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace Qt::StringLiterals;
using prospecting::CallOutcome;

// Dictated call reports read on a fixed clock. Wednesday 5 March 2025 10:00
// is the usual "now".
class DictationRulesTest : public QObject
{
    Q_OBJECT

    static QDateTime at(int y, int mo, int d, int h = 0, int mi = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi));
    }

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("outcome"); // -1: none
        QTest::addColumn<QDateTime>("followUp"); // invalid: none
        const QDateTime wed = at(2025, 3, 5, 10);
        const int none = -1;
        const auto o = [](CallOutcome c) { return static_cast<int>(c); };

        QTest::newRow("callback before interested")
            << u"Ενδιαφέρεται, θέλει προσφορά, πάρε τηλέφωνο την Πέμπτη στις 11"_s << wed
            << o(CallOutcome::callback) << at(2025, 3, 6, 11);
        QTest::newRow("same weekday is next week")
            << u"πάρε τηλέφωνο την Πέμπτη στις 11"_s << at(2025, 3, 6, 9) << o(CallOutcome::callback)
            << at(2025, 3, 13, 11);
        QTest::newRow("not interested first") << u"Δεν ενδιαφέρεται"_s << wed << o(CallOutcome::notInterested)
                                              << QDateTime();
        QTest::newRow("no answer") << u"Δεν απάντησε"_s << wed << o(CallOutcome::noAnswer) << QDateTime();
        QTest::newRow("appointment wins") << u"ραντεβού αύριο στις 10:30, να τον πάρω πριν"_s << wed
                                          << o(CallOutcome::appointment) << at(2025, 3, 6, 10, 30);
        QTest::newRow("empty") << u""_s << wed << none << QDateTime();

        // Times.
        QTest::newRow("half past five") << u"στις πέντε και μισή"_s << wed << none << at(2025, 3, 5, 17, 30);
        QTest::newRow("five in the morning") << u"στις 5 το πρωί"_s << wed << none << at(2025, 3, 6, 5);
        QTest::newRow("eight in the evening") << u"στις 8 το βράδυ"_s << wed << none << at(2025, 3, 5, 20);
        QTest::newRow("quarter to seven") << u"στις 7 παρά τέταρτο"_s << wed << none << at(2025, 3, 5, 18, 45);
        QTest::newRow("quarter past") << u"στις 9 και τέταρτο μ.μ."_s << wed << none << at(2025, 3, 5, 21, 15);
        QTest::newRow("noon hour") << u"στις 12"_s << wed << none << at(2025, 3, 5, 12);
        QTest::newRow("hour out of range") << u"στις 25 το μεσημέρι"_s << wed << none << QDateTime();
        QTest::newRow("noon word") << u"το μεσημέρι"_s << wed << none << at(2025, 3, 5, 12);
        QTest::newRow("passed hour is tomorrow") << u"στις 10"_s << at(2025, 3, 5, 11) << none
                                                 << at(2025, 3, 6, 10);
        QTest::newRow("coming hour is today") << u"στις 10"_s << at(2025, 3, 5, 9) << none << at(2025, 3, 5, 10);
        QTest::newRow("dot time is a time") << u"πάρε στις 11.05"_s << wed << none << at(2025, 3, 5, 11, 5);
        QTest::newRow("dot time with a day") << u"την Παρασκευή στις 9.30 το πρωί"_s << wed << none
                                             << at(2025, 3, 7, 9, 30);

        // Days.
        QTest::newRow("month name") << u"στις 25 Μαρτίου"_s << wed << none << at(2025, 3, 25);
        QTest::newRow("month name passed") << u"στις 25 Μαρτίου"_s << at(2025, 3, 26, 10) << none
                                           << at(2026, 3, 25);
        QTest::newRow("day of month clamped") << u"στις 31 του μήνα"_s << at(2025, 2, 10, 10) << none
                                              << at(2025, 2, 28);
        QTest::newRow("day of month passed") << u"στις 30 του μήνα"_s << at(2025, 1, 31, 10) << none
                                             << at(2025, 2, 28);
        QTest::newRow("two weeks") << u"σε δύο εβδομάδες"_s << wed << none << at(2025, 3, 19);
        QTest::newRow("days beyond the calendar") << u"σε 99999999999999 μέρες"_s << wed << none << QDateTime();
        QTest::newRow("three days") << u"σε 3 μέρες"_s << wed << none << at(2025, 3, 8);
        QTest::newRow("a month from 31 January") << u"σε 1 μήνα"_s << at(2025, 1, 31, 10) << none
                                                 << at(2025, 2, 28);
        QTest::newRow("day after tomorrow") << u"μεθαύριο"_s << wed << none << at(2025, 3, 7);
        QTest::newRow("today") << u"σήμερα στις 4"_s << wed << none << at(2025, 3, 5, 16);
        QTest::newRow("slash date") << u"στις 10/4"_s << wed << none << at(2025, 4, 10);
        QTest::newRow("slash date passed") << u"1/3"_s << wed << none << at(2026, 3, 1);
        QTest::newRow("Saturday") << u"το Σάββατο"_s << wed << none << at(2025, 3, 8);
        QTest::newRow("neuter next Saturday") << u"το άλλο Σάββατο"_s << wed << none << at(2025, 3, 15);
        QTest::newRow("neuter following Saturday") << u"το επόμενο Σάββατο"_s << wed << none << at(2025, 3, 15);
        QTest::newRow("feminine next Tuesday") << u"την άλλη Τρίτη"_s << wed << none << at(2025, 3, 11);
        QTest::newRow("Tuesday of next week") << u"Τρίτη της επόμενης"_s << wed << none << at(2025, 3, 11);
        QTest::newRow("same weekday") << u"την Τετάρτη"_s << wed << none << at(2025, 3, 12);
        QTest::newRow("next week") << u"την επόμενη εβδομάδα"_s << wed << none << at(2025, 3, 10);
        QTest::newRow("next month") << u"τον άλλο μήνα"_s << at(2025, 12, 5, 10) << none << at(2026, 1, 1);
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, now);
        QFETCH(int, outcome);
        QFETCH(QDateTime, followUp);
        const prospecting::DictationResult result = prospecting::DictationRules::parse(text, now);
        QCOMPARE(result.outcome ? static_cast<int>(*result.outcome) : -1, outcome);
        QCOMPARE(result.followUp.value_or(QDateTime()), followUp);
    }

    void note()
    {
        const auto result = prospecting::DictationRules::parse(u"  ενδιαφέρεται, Θέλει ΤΙΜΕΣ \n"_s,
                                                               QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
        QCOMPARE(result.note, u"Ενδιαφέρεται, Θέλει ΤΙΜΕΣ"_s);
    }

    void normalForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normal");
        QTest::newRow("tens and units") << u"τριάντα ένα"_s << u"31"_s;
        QTest::newRow("two tens stay apart") << u"είκοσι δέκα"_s << u"20 10"_s;
        QTest::newRow("punctuation and blanks") << u"Ναι,  στις   δώδεκα!"_s << u"ναι στισ 12"_s;
        QTest::newRow("dots and colons kept") << u"Στις 10:30 ή 10.30, 5/3"_s << u"στισ 10:30 η 10.30 5/3"_s;
    }

    void normalForm()
    {
        QFETCH(QString, text);
        QFETCH(QString, normal);
        QCOMPARE(prospecting::DictationRules::normalForm(text), normal);
    }
};

TESSARO_TEST_GUILESS_MAIN(DictationRulesTest)
#include "test_dictation_rules.moc"

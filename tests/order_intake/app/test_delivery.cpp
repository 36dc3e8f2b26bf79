#include "order_intake/app/delivery.h"
#include "tests/support/test_main.h"

#include <QTest>
#include <QTimeZone>

using namespace order_intake;
using namespace Qt::StringLiterals;

class DeliveryTest : public QObject
{
    Q_OBJECT

private:
    static void addRow(const char *name, const QStringList &lines, QDate reference, QDate expected = {},
                       const QString &line = {})
    {
        QTest::newRow(name) << lines << reference << expected << line;
    }

private Q_SLOTS:
    void deliveryDate_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<QDate>("expected"); // invalid: no delivery date
        QTest::addColumn<QString>("line");

        const QDate friday(2025, 3, 7);
        const QDate tuesday(2025, 3, 4);
        const QDate wednesday(2025, 3, 5);

        // Fixed words.
        addRow("day after tomorrow", {u"Μεθαύριο παρακαλώ"_s}, friday, QDate(2025, 3, 9), u"Μεθαύριο παρακαλώ"_s);
        addRow("tomorrow with punctuation", {u"  για αύριο!"_s}, friday, QDate(2025, 3, 8), u"για αύριο!"_s);
        addRow("tomorrow in English", {u"deliver TOMORROW, thanks"_s}, friday, QDate(2025, 3, 8),
               u"deliver TOMORROW, thanks"_s);
        addRow("tomorrow only as a whole word", {u"αυριανή παράδοση"_s}, friday);
        addRow("tomorrow before a cue", {u"αύριο, όχι για 20/3"_s}, friday, QDate(2025, 3, 8),
               u"αύριο, όχι για 20/3"_s);

        // Weekdays.
        addRow("same weekday is next week", {u"Παράδοση Τρίτη"_s}, tuesday, QDate(2025, 3, 11), u"Παράδοση Τρίτη"_s);
        addRow("coming weekday", {u"Παράδοση Τρίτη"_s}, wednesday, QDate(2025, 3, 11), u"Παράδοση Τρίτη"_s);
        addRow("two forms of one weekday", {u"Τρίτη, ΤΡΙΤΗΣ"_s}, wednesday, QDate(2025, 3, 11), u"Τρίτη, ΤΡΙΤΗΣ"_s);
        addRow("two weekdays", {u"Τρίτη ή Τετάρτη"_s}, wednesday);
        addRow("no English Sunday", {u"Sunday"_s}, wednesday);
        addRow("Greek Sunday", {u"ΚΥΡΙΑΚΗ"_s}, wednesday, QDate(2025, 3, 9), u"ΚΥΡΙΑΚΗ"_s);
        addRow("English weekday", {u"friday please"_s}, wednesday, QDate(2025, 3, 7), u"friday please"_s);
        addRow("weekday across the year", {u"Παρασκευή"_s}, QDate(2025, 12, 30), QDate(2026, 1, 2), u"Παρασκευή"_s);
        addRow("opening hours word", {u"Ωράριο: Δευτέρα - Παρασκευή"_s}, wednesday);
        addRow("opening hours word, one day", {u"ΩΡΑΡΙΟ ΔΕΥΤΕΡΑ"_s}, wednesday);
        addRow("time range", {u"Δευτέρα 08:00-14:00"_s}, wednesday);
        addRow("time range with en dash", {u"Δευτέρα 9 – 17"_s}, wednesday);
        addRow("weekday inside a word", {u"ΤΡΙΤΗΜΕΡΟ"_s}, wednesday);

        // Explicit dates after a cue.
        addRow("next January", {u"ΓΙΑ 5/1"_s}, QDate(2025, 12, 20), QDate(2026, 1, 5), u"ΓΙΑ 5/1"_s);
        addRow("written year in the past", {u"ΓΙΑ 5/1/25"_s}, QDate(2025, 12, 20));
        addRow("past cue falls to the weekday", {u"ΓΙΑ 5/1/25 ΤΡΙΤΗ"_s}, QDate(2025, 12, 20), QDate(2025, 12, 23),
               u"ΓΙΑ 5/1/25 ΤΡΙΤΗ"_s);
        addRow("English cue", {u"delivery on 3.4"_s}, QDate(2025, 3, 1), QDate(2025, 4, 3), u"delivery on 3.4"_s);
        addRow("too far ahead", {u"delivery on 3.4"_s}, QDate(2025, 1, 1));
        addRow("month 13", {u"ΠΑΡΑΔΟΣΗ 12/13"_s}, QDate(2025, 3, 1));
        addRow("day 0", {u"ΠΑΡΑΔΟΣΗ 0/4"_s}, QDate(2025, 3, 1));
        addRow("day past the month's end", {u"παράδοση: την 31/04"_s}, QDate(2025, 4, 20), QDate(2025, 5, 1),
               u"παράδοση: την 31/04"_s);
        addRow("four-digit year and hyphens", {u"Παράδοσης 15-3-2025"_s}, QDate(2025, 3, 1), QDate(2025, 3, 15),
               u"Παράδοσης 15-3-2025"_s);
        addRow("the base day itself", {u"μέχρι 1/3"_s}, QDate(2025, 3, 1), QDate(2025, 3, 1), u"μέχρι 1/3"_s);
        addRow("sixty days ahead", {u"ΕΩΣ 30/4"_s}, QDate(2025, 3, 1), QDate(2025, 4, 30), u"ΕΩΣ 30/4"_s);
        addRow("sixty-one days ahead", {u"ΕΩΣ 1/5"_s}, QDate(2025, 3, 1));
        addRow("recent past is not next year", {u"ΑΠΟΣΤΟΛΗ 1/3"_s}, QDate(2025, 3, 10));
        addRow("cue inside a product name", {u"ΠΑΝΑ BABY 6-12 ΜΗΝΩΝ"_s}, QDate(2025, 11, 20));
        addRow("cue inside a Greek word", {u"Αργία 25/3"_s}, QDate(2025, 3, 1));
        addRow("cue after a digit", {u"3ΓΙΑ 25/3"_s}, QDate(2025, 3, 1));
        addRow("cue glued to the date", {u"ΓΙΑ12/3"_s}, QDate(2025, 3, 1), QDate(2025, 3, 12), u"ΓΙΑ12/3"_s);

        // Several lines: the first one that names a date decides.
        addRow("first naming line decides",
               {u"Παραγγελία"_s, u"ΠΑΡΑΔΟΣΗ 12/13"_s, u"  για Πέμπτη  "_s, u"αύριο"_s}, wednesday,
               QDate(2025, 3, 6), u"για Πέμπτη"_s);
        addRow("product line before a date", {u"ΠΑΝΑ BABY 6-12"_s, u"Παράδοση Δευτέρα"_s}, QDate(2025, 11, 20),
               QDate(2025, 11, 24), u"Παράδοση Δευτέρα"_s);
        addRow("no cue", {u"2 κιβώτια νερό"_s, u"Ευχαριστώ"_s}, wednesday);
        addRow("no lines", {}, wednesday);
    }

    void deliveryDate()
    {
        QFETCH(QStringList, lines);
        QFETCH(QDate, reference);
        QFETCH(QDate, expected);
        QFETCH(QString, line);
        const std::optional<DeliveryCue> cue = order_intake::deliveryDate(lines, QDateTime(reference, QTime(23, 59)));
        QCOMPARE(cue.has_value(), expected.isValid());
        if (cue) {
            QCOMPARE(cue->date, expected);
            QCOMPARE(cue->line, line);
        }
    }

    void referenceIsLocalDay()
    {
        const QDateTime localNoon(QDate(2025, 3, 5), QTime(12, 0));
        const std::optional<DeliveryCue> cue =
            order_intake::deliveryDate({u"αύριο"_s}, localNoon.toTimeZone(QTimeZone(14 * 3600)));
        QVERIFY(cue);
        QCOMPARE(cue->date, QDate(2025, 3, 6));
    }

    void texts_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dmy");
        QTest::newRow("tuesday") << QDate(2025, 3, 4) << u"Τρίτη 04/03"_s << u"04/03/2025"_s;
        QTest::newRow("monday") << QDate(2025, 11, 24) << u"Δευτέρα 24/11"_s << u"24/11/2025"_s;
        QTest::newRow("sunday") << QDate(2025, 12, 28) << u"Κυριακή 28/12"_s << u"28/12/2025"_s;
        QTest::newRow("invalid") << QDate() << QString() << QString();
    }

    void texts()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QFETCH(QString, dmy);
        QCOMPARE(deliveryText(date), text);
        QCOMPARE(deliveryDmy(date), dmy);
    }
};

TESSARO_TEST_GUILESS_MAIN(DeliveryTest)
#include "test_delivery.moc"

#include "platform/errors/app_error.h"
#include "prospecting/core/calendar_file.h"
#include "tests/support/test_main.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

// The appointment's calendar file; the test runs in Athens time.
class CalendarFileTest : public QObject
{
    Q_OBJECT

    static QStringList physicalLines(const QString &ics)
    {
        QStringList lines = ics.split(u"\r\n"_s);
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    static const QDateTime &stamp()
    {
        static const QDateTime value(QDate(2025, 3, 1), QTime(12, 0, 5), Qt::UTC);
        return value;
    }

private Q_SLOTS:
    void wholeFile()
    {
        const QString ics = prospecting::buildIcs(u"Υπεύθυνος: Νίκος\nΤηλ: 2101234567"_s, u"Αθηνάς 5, Αθήνα"_s,
                                                  QDateTime(QDate(2025, 3, 7), QTime(10, 30)),
                                                  u"Ραντεβού: Α, Β; Γ\\Δ"_s, u"b-1-1741336200000"_s, stamp());
        const QStringList expected{
            u"BEGIN:VCALENDAR"_s,
            u"VERSION:2.0"_s,
            u"PRODID:-//Prospira//Ραντεβού//EL"_s,
            u"CALSCALE:GREGORIAN"_s,
            u"METHOD:PUBLISH"_s,
            u"BEGIN:VEVENT"_s,
            u"UID:b-1-1741336200000@appointments.prospira.app"_s,
            u"DTSTAMP:20250301T120005Z"_s,
            u"DTSTART:20250307T083000Z"_s,
            u"DTEND:20250307T090000Z"_s,
            u"SUMMARY:Ραντεβού: Α\\, Β\\; Γ\\\\Δ"_s,
            u"LOCATION:Αθηνάς 5\\, Αθήνα"_s,
            u"DESCRIPTION:Υπεύθυνος: Νίκος\\nΤηλ: 2101234567"_s,
            u"BEGIN:VALARM"_s,
            u"ACTION:DISPLAY"_s,
            u"DESCRIPTION:Ραντεβού: Α\\, Β\\; Γ\\\\Δ"_s,
            u"TRIGGER:-PT30M"_s,
            u"END:VALARM"_s,
            u"END:VEVENT"_s,
            u"END:VCALENDAR"_s,
        };
        QCOMPARE(physicalLines(ics), expected);
        QVERIFY(ics.endsWith(u"END:VCALENDAR\r\n"_s));
        QCOMPARE(ics.count(u'\n'), ics.count(u"\r\n"_s));
    }

    void optionalLines_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<std::optional<QString>>("location");
        QTest::addColumn<int>("descriptionLines");
        QTest::addColumn<bool>("hasLocation");
        QTest::newRow("none") << QString() << std::optional<QString>() << 1 << false;
        QTest::newRow("empty location") << QString() << std::optional<QString>(u""_s) << 1 << false;
        QTest::newRow("both") << u"x"_s << std::optional<QString>(u"y"_s) << 2 << true;
    }

    void optionalLines()
    {
        QFETCH(QString, description);
        QFETCH(std::optional<QString>, location);
        QFETCH(int, descriptionLines);
        QFETCH(bool, hasLocation);
        const QStringList lines = physicalLines(prospecting::buildIcs(
            description, location, QDateTime(QDate(2025, 3, 7), QTime(10, 30)), u"T"_s, u"s"_s, stamp()));
        QCOMPARE(lines.filter(QRegularExpression(u"^DESCRIPTION:"_s)).size(), descriptionLines);
        QCOMPARE(lines.filter(QRegularExpression(u"^LOCATION:"_s)).size(), hasLocation ? 1 : 0);
    }

    // No line break in a value may start a new property.
    void escaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("LF") << u"a\nb"_s << u"a\\nb"_s;
        QTest::newRow("CR LF") << u"a\r\nb"_s << u"a\\nb"_s;
        QTest::newRow("bare CR") << u"a\rEND:VEVENT"_s << u"a\\nEND:VEVENT"_s;
        QTest::newRow("CR CR LF") << u"a\r\r\nb"_s << u"a\\n\\nb"_s;
        QTest::newRow("specials") << u"\\;,"_s << u"\\\\\\;\\,"_s;
        QTest::newRow("colon kept") << u"a:b"_s << u"a:b"_s;
        QTest::newRow("control characters left out, tab kept")
            << u"a\u0000b\u0007c\u001Bd\u007Fe\u009Bf\tg"_s << u"abcdef\tg"_s;
        QTest::newRow("Unicode line breaks") << u"a\u2028b\u2029c\u0085d"_s << u"a\\nb\\nc\\nd"_s;
    }

    void escaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(prospecting::escapeIcsText(text), escaped);
        const QString ics = prospecting::buildIcs(text, text, QDateTime(QDate(2025, 3, 7), QTime(10, 30)), text,
                                                  u"s"_s, stamp());
        QVERIFY(!ics.contains(QRegularExpression(u"\r(?!\n)|(?<!\r)\n"_s)));
        QCOMPARE(physicalLines(ics).size(), 20);
    }

    // The stem of the UID is outside data: a line break in it stays within the line.
    void uidStemIsEscaped()
    {
        const QString ics = prospecting::buildIcs({}, {}, QDateTime(QDate(2025, 3, 7), QTime(10, 30)), u"t"_s,
                                                  u"b-1\r\nATTENDEE:mailto:x@evil.example;\u0001"_s, stamp());
        QVERIFY(!physicalLines(ics).contains(u"ATTENDEE:mailto:x@evil.example"_s));
        QVERIFY(physicalLines(ics).contains(
            u"UID:b-1\\nATTENDEE:mailto:x@evil.example\\;@appointments.prospira.app"_s));
    }

    void invalidStartsAreRefused_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::newRow("invalid") << QDateTime();
        QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("year 0") << QDateTime(QDate(0, 6, 1), QTime(0, 0), Qt::UTC);
    }

    void invalidStartsAreRefused()
    {
        QFETCH(QDateTime, start);
        try {
            prospecting::buildIcs({}, {}, start, u"t"_s, u"s"_s, stamp());
            QFAIL("the file was built");
        } catch (const platform::AppError &error) {
            QCOMPARE(error.message(), u"Η ώρα του ραντεβού δεν είναι έγκυρη."_s);
        }
    }

    void folding_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("folded");
        const QString greek40 = QString(40, QChar(0x03B1));
        QTest::newRow("greek title") << u"SUMMARY:"_s + greek40
                                     << QStringList{u"SUMMARY:"_s + greek40.left(33), u" "_s + greek40.mid(33)};
        QTest::newRow("75 octets") << QString(75, u'x') << QStringList{QString(75, u'x')};
        QTest::newRow("76 octets") << QString(76, u'x') << QStringList{QString(75, u'x'), u" x"_s};
        QTest::newRow("two folds") << QString(150, u'x')
                                   << QStringList{QString(75, u'x'), u" "_s + QString(74, u'x'), u" x"_s};
        // A four-octet code point is never split across lines.
        QTest::newRow("emoji") << QString(73, u'x') + u"😀"_s
                               << QStringList{QString(73, u'x'), u" 😀"_s};
    }

    void folding()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, folded);
        const QStringList lines = prospecting::foldIcsLine(line).split(u"\r\n"_s);
        QCOMPARE(lines, folded);
        for (const QString &l : lines)
            QVERIFY(l.toUtf8().size() <= 75);
    }
};

TESSARO_TEST_GUILESS_MAIN(CalendarFileTest)
#include "test_calendar_file.moc"

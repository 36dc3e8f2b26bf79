#include "platform/ai/transcript.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace platform::ai;
using namespace Qt::StringLiterals;

class TranscriptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseTranscript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("customer, marks, fence, blank")
            << u"ΠΕΛΑΤΗΣ: Καφέ Λιμάνι: Πειραιάς\n- 2 κιβ MIXER\n```\n* 1 τεμ ΜΑΣΤΙΧΑ *\n"_s
            << u"Καφέ Λιμάνι: Πειραιάς"_s << QStringList{u"2 κιβ MIXER"_s, u"1 τεμ ΜΑΣΤΙΧΑ"_s};
        QTest::newRow("no customer line") << u"2 κιβ MIXER\n6 φ ΜΑΣΤΙΧΑ ΧΙΟΥ"_s << QString()
                                          << QStringList{u"2 κιβ MIXER"_s, u"6 φ ΜΑΣΤΙΧΑ ΧΙΟΥ"_s};
        QTest::newRow("customer in lower case, the last one wins")
            << u"πελατης: Α\n3 τεμ ΝΕΡΟ\nΠελατης:  Β  "_s << u"Β"_s << QStringList{u"3 τεμ ΝΕΡΟ"_s};
        // Upper case keeps accents: "Πελάτης" is not the customer mark.
        QTest::newRow("accented mark is a line") << u"Πελάτης: Α"_s << QString() << QStringList{u"Πελάτης: Α"_s};
        QTest::newRow("runs of marks and inner dashes") << u"  •-* 12 κιβ COCA-COLA 330ml -**  \r"_s << QString()
                                                        << QStringList{u"12 κιβ COCA-COLA 330ml"_s};
        QTest::newRow("fenced block with a language") << u"```text\n1 κιβ ΟΥΖΟ\n```"_s << QString()
                                                      << QStringList{u"1 κιβ ΟΥΖΟ"_s};
        QTest::newRow("only marks") << u"---\n•\n"_s << QString() << QStringList();
    }

    void parseTranscript()
    {
        QFETCH(QString, text);
        QFETCH(QString, customer);
        QFETCH(QStringList, lines);
        const Transcript transcript = platform::ai::parseTranscript(text);
        QCOMPARE(transcript.customer, customer);
        QCOMPARE(transcript.lines, lines);
    }

    void promptIsElevenLinesWithTheDittoRule()
    {
        const QStringList lines = transcriptionPrompt().split(u'\n');
        QCOMPARE(lines.size(), 11);
        QVERIFY(lines[2].endsWith(u"ΠΕΛΑΤΗΣ: <name>"_s));
        QVERIFY(lines[10].contains(u"ditto mark (-\"-, -||-) repeats the unit of the line above."_s));
    }
};

TESSARO_TEST_GUILESS_MAIN(TranscriptTest)
#include "test_transcript.moc"

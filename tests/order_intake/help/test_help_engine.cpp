#include "order_intake/help/order_help.h"
#include "tests/support/test_main.h"

#include <QSet>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

QStringList ids(const QList<const HelpEntry *> &entries)
{
    QStringList out;
    for (const HelpEntry *entry : entries)
        out << entry->id;
    return out;
}

const QStringList starters{u"open_order"_s, u"yellow"_s, u"export"_s, u"email_setup"_s, u"catalogue"_s};

} // namespace

class TestHelpEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void norm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accents and capitals") << u"Πώς ΑΛΛΆΖΩ Είδος;"_s << u"πωσ αλλαζω ειδοσ"_s;
        QTest::newRow("diaeresis and final sigma") << u"ΐ ϊ ϋ ΰ τεμαχίς"_s << u"ι ι υ υ τεμαχισ"_s;
        QTest::newRow("punctuation runs") << u"  --Excel!!! ...pylon?? "_s << u"excel pylon"_s;
        QTest::newRow("digits kept, others dropped") << u"Office 365 / π.χ. €10"_s << u"office 365 π χ 10"_s;
        QTest::newRow("non-Latin letters dropped") << u"café naïve"_s << u"caf na ve"_s;
        QTest::newRow("only punctuation") << u"?!;.,"_s << QString();
    }
    void norm()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(helpNorm(text), expected);
    }

    void ask_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("best");
        QTest::addColumn<int>("score");
        QTest::addColumn<QStringList>("related");
        QTest::newRow("keyword and stem, doubled") << u"excel"_s << u"export"_s << 6 << QStringList();
        QTest::newRow("related within a third") << u"pylon excel"_s << u"export"_s << 6 << QStringList{u"pylon"_s};
        QTest::newRow("related below a third") << u"εξαγωγή excel pylon"_s << u"export"_s << 12 << QStringList();
        QTest::newRow("phrase keyword") << u"Πώς αλλάζω είδος;"_s << u"yellow"_s << 4 << QStringList();
        QTest::newRow("short keyword whole word") << u"hi"_s << u"hello"_s << 2 << QStringList();
        QTest::newRow("English phrase") << u"thank you"_s << u"hello"_s << 4 << QStringList();
        QTest::newRow("phrase ends at a word boundary")
            << u"backup νέος υπολογιστής"_s << u"backup"_s << 3 << QStringList();
        QTest::newRow("capitals and no accents") << u"ΣΤΑΤΙΣΤΙΚΑ"_s << u"stats"_s << 3 << QStringList();
        QTest::newRow("typo after the keyword's beginning") << u"στατιστκα"_s << u"stats"_s << 3 << QStringList();
        QTest::newRow("Greeklish with a Latin keyword") << u"pws kanw export se excel"_s << u"export"_s << 12
                                                        << QStringList();
        QTest::newRow("English question") << u"How do I restore a backup on a new computer?"_s << u"backup"_s << 9
                                          << QStringList();
        QTest::newRow("Greek question") << u"Τι σημαίνει το κίτρινο χρώμα;"_s << u"labels"_s << 10
                                        << QStringList();
    }
    void ask()
    {
        QFETCH(QString, question);
        QFETCH(QString, best);
        QFETCH(int, score);
        QFETCH(QStringList, related);
        const HelpResult result = talliboHelp().ask(question);
        QVERIFY(result.best);
        QCOMPARE(result.best->id, best);
        QCOMPARE(talliboHelp().score(best, question), score);
        QCOMPARE(ids(result.entries), related);
    }

    void nothingFits_data()
    {
        QTest::addColumn<QString>("question");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << u"   "_s;
        QTest::newRow("punctuation") << u";;?!..."_s;
        QTest::newRow("unknown word") << u"xyz"_s;
    }
    void nothingFits()
    {
        QFETCH(QString, question);
        const HelpResult result = talliboHelp().ask(question);
        QVERIFY(!result.best);
        QCOMPARE(ids(result.entries), starters);
    }

    void threeLetterWordsMatchNoStem()
    {
        // "εξα" begins the stem "εξαγω" of the export title but is too short.
        QCOMPARE(talliboHelp().score(u"export", u"εξα"), 0);
        QCOMPARE(talliboHelp().score(u"export", u"εξαγ"), 2);
    }

    void tiesKeepListOrderAndRelatedAreAtMostThree()
    {
        const QList<HelpEntry> entries{
            {u"a"_s, {u"Alpha"_s, {}}, {u"Alpha"_s, {}}, {u"κοινο"_s}, {}, 1},
            {u"b"_s, {u"Beta"_s, {}}, {u"Beta"_s, {}}, {u"κοινο"_s}, {}, 1},
            {u"c"_s, {u"Gamma"_s, {}}, {u"Gamma"_s, {}}, {u"κοινο"_s}, {}, 1},
            {u"d"_s, {u"Delta"_s, {}}, {u"Delta"_s, {}}, {u"κοινο"_s}, {}, 1},
            {u"e"_s, {u"Epsilon"_s, {}}, {u"Epsilon"_s, {}}, {u"ΚΟΙΝΌ"_s, u"μονο"_s}, {}, 1},
        };
        const HelpEngine engine(entries, {u"x"_s, u"c"_s, u"a"_s});
        HelpResult result = engine.ask(u"κοινό");
        QCOMPARE(result.best->id, u"a"_s);
        QCOMPARE(ids(result.entries), (QStringList{u"b"_s, u"c"_s, u"d"_s}));
        result = engine.ask(u"κοινό μόνο");
        QCOMPARE(result.best->id, u"e"_s);
        QCOMPARE(ids(engine.starterEntries()), (QStringList{u"c"_s, u"a"_s}));
    }

    void shortKeywordsAndBareStems_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("best"); // "" for the starter topics
        QTest::newRow("short keyword alone") << u"hi"_s << u"greeting"_s;
        QTest::newRow("short keyword among words") << u"hi there"_s << u"greeting"_s;
        QTest::newRow("short keyword starting a longer word") << u"history"_s << QString();
        QTest::newRow("short keyword inside a word") << u"ahi"_s << QString();
        QTest::newRow("long keyword starts a longer word") << u"exports"_s << u"export"_s;
        QTest::newRow("bare stem of a title") << u"statistics"_s << QString();
        QTest::newRow("stem and keyword") << u"statistics figures"_s << u"stats"_s;
    }

    // A short keyword is a whole word; a title's stem alone does not answer.
    void shortKeywordsAndBareStems()
    {
        QFETCH(QString, question);
        QFETCH(QString, best);
        const QList<HelpEntry> entries{
            {u"greeting"_s, {u"Χαιρετισμός"_s, {}}, {u"Greeting"_s, {}}, {u"hi"_s}, {}, 1},
            {u"export"_s, {u"Αρχείο"_s, {}}, {u"File"_s, {}}, {u"export"_s}, {}, 1},
            {u"stats"_s, {u"Στατιστικά"_s, {}}, {u"Statistics"_s, {}}, {u"figures"_s}, {}, 1},
        };
        const HelpEngine engine(entries, {u"export"_s, u"greeting"_s});
        const HelpResult result = engine.ask(question);
        if (best.isEmpty()) {
            QVERIFY(!result.best);
            QCOMPARE(ids(result.entries), (QStringList{u"export"_s, u"greeting"_s}));
        } else {
            QVERIFY(result.best);
            QCOMPARE(result.best->id, best);
        }
    }

    void keywordCountsOnce()
    {
        QCOMPARE(talliboHelp().score(u"inactive", u"inactive inactive ανενεργό ανενεργά"), 2 + 2 + 1 + 1);
    }

    void topicList()
    {
        const QList<HelpEntry> &entries = talliboHelp().entries();
        QCOMPARE(entries.size(), 34);
        QSet<QString> seen;
        const QSet<QString> actions{u"settings"_s,        u"settings:files"_s,  u"settings:email"_s,
                                    u"settings:relay"_s,  u"settings:ai"_s,     u"settings:export"_s,
                                    u"settings:office"_s, u"settings:backup"_s, u"settings:pylon"_s,
                                    u"stats"_s,           u"picking"_s};
        for (const HelpEntry &entry : entries) {
            QVERIFY2(!seen.contains(entry.id), qPrintable(entry.id));
            seen.insert(entry.id);
            for (const HelpText *text : {&entry.el, &entry.en})
                QVERIFY2(!text->title.isEmpty() && !text->body.isEmpty(), qPrintable(entry.id));
            QVERIFY2(entry.action.isEmpty() || actions.contains(entry.action), qPrintable(entry.id));
            QVERIFY(entry.weight == 1 || entry.weight == 2);
            for (const QString &keyword : entry.keywords)
                QVERIFY2(!helpNorm(keyword).isEmpty(), qPrintable(entry.id + u": "_s + keyword));
            // Greek bodies name controls in guillemets, English ones in double quotes.
            QVERIFY2(!entry.en.body.contains(u'«'), qPrintable(entry.id));
        }
        QCOMPARE(ids(talliboHelp().starterEntries()), starters);
        QStringList titles;
        for (const HelpEntry *entry : talliboHelp().starterEntries())
            titles << entry->el.title;
        QCOMPARE(titles, (QStringList{u"Άνοιγμα παραγγελίας"_s, u"Διόρθωση ειδών"_s, u"Εξαγωγή σε Excel"_s,
                                      u"Σύνδεση email"_s, u"Κατάλογος ειδών από το ERP"_s}));
    }
};

TESSARO_TEST_GUILESS_MAIN(TestHelpEngine)
#include "test_help_engine.moc"

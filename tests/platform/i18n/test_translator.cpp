#include "platform/i18n/translator.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

constexpr platform::Translation screens[] = {
    {u"Ρυθμίσεις", u"Settings"},
    {u"{0} είδος", u"{0} item"},
    {u"{0} είδη", u"{0} items"},
    {u"Αποθήκευση", u"Save"},
    {u"Ρυθμίσεις", u"Preferences"},
    {u"ει", u""},
    {u"ουν", u""},
};
constexpr platform::Translation categories[] = {
    {u"Φαρμακείο", u"Pharmacy"},
    {u"Αποθήκευση", u"Storage"},
    {u"Φύλαξη", u"Save"},
};

} // namespace

class TranslatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookup_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("known");
        QTest::newRow("greek keeps a known text") << false << u"Ρυθμίσεις"_s << u"Ρυθμίσεις"_s << true;
        QTest::newRow("english") << true << u"Φαρμακείο"_s << u"Pharmacy"_s << true;
        QTest::newRow("first row of a key") << true << u"Ρυθμίσεις"_s << u"Settings"_s << true;
        QTest::newRow("first table of a key") << true << u"Αποθήκευση"_s << u"Save"_s << true;
        QTest::newRow("empty english") << true << u"ουν"_s << QString() << true;
        QTest::newRow("unknown stays") << true << u"Κάτι άλλο"_s << u"Κάτι άλλο"_s << false;
        QTest::newRow("exact keys") << true << u"Ρυθμίσεις "_s << u"Ρυθμίσεις "_s << false;
        QTest::newRow("empty text") << true << QString() << QString() << false;
    }

    void lookup()
    {
        QFETCH(bool, english);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, known);
        platform::Translator translator({screens, categories});
        translator.setEnglish(english);
        QCOMPARE(translator.lookup(text), expected);
        QCOMPARE(translator.hasEnglish(text), known);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("args"); // a null text stands for an absent argument
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << u"Σφάλμα: {0}"_s << QStringList() << u"Σφάλμα: {0}"_s;
        QTest::newRow("absent") << u"Σφάλμα: {0}"_s << QStringList{QString()} << u"Σφάλμα: "_s;
        QTest::newRow("order") << u"{1} και {0}"_s << QStringList{u"α"_s, u"β"_s} << u"β και α"_s;
        QTest::newRow("repeated") << u"{0}/{0}"_s << QStringList{u"1"_s} << u"1/1"_s;
        QTest::newRow("beyond") << u"{2} {1}"_s << QStringList{u"a"_s, u"b"_s} << u"{2} b"_s;
        QTest::newRow("two digits") << u"{10}-{1}"_s
                                    << QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s,
                                                   u"8"_s, u"9"_s, u"ten"_s}
                                    << u"ten-1"_s;
        QTest::newRow("leading zero") << u"{00}"_s << QStringList{u"a"_s} << u"a"_s;
        QTest::newRow("huge index") << u"{99999999999999999999}"_s << QStringList{u"a"_s}
                                    << u"{99999999999999999999}"_s;
        QTest::newRow("not placeholders") << u"{ 0} {-1} {x} {} {0"_s << QStringList{u"a"_s} << u"{ 0} {-1} {x} {} {0"_s;
        QTest::newRow("double braces") << u"{{0}}"_s << QStringList{u"a"_s} << u"{a}"_s;
        QTest::newRow("argument kept as it is") << u"{0} {1}"_s << QStringList{u"{1}"_s, u"b"_s} << u"{1} b"_s;
        QTest::newRow("non-ascii digit") << u"{٠}"_s << QStringList{u"a"_s} << u"{٠}"_s;
        QTest::newRow("at both ends") << u"{0}{1}"_s << QStringList{u"a"_s, u"b"_s} << u"ab"_s;
    }

    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QList<std::optional<QString>> arguments;
        for (const QString &arg : args)
            arguments.append(arg.isNull() ? std::nullopt : std::optional<QString>(arg));
        QCOMPARE(platform::fillPlaceholders(text, arguments), expected);
    }

    // The form follows the count in both languages; 0 and 21 take the plural.
    void counted_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << false << qint64(1) << u"1 είδος"_s;
        QTest::newRow("none") << false << qint64(0) << u"0 είδη"_s;
        QTest::newRow("many") << false << qint64(21) << u"21 είδη"_s;
        QTest::newRow("minus one") << false << qint64(-1) << u"-1 είδη"_s;
        QTest::newRow("one in english") << true << qint64(1) << u"1 item"_s;
        QTest::newRow("none in english") << true << qint64(0) << u"0 items"_s;
        QTest::newRow("many in english") << true << qint64(2) << u"2 items"_s;
    }

    void counted()
    {
        QFETCH(bool, english);
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        platform::Translator translator({screens});
        translator.setEnglish(english);
        QCOMPARE(translator.lookupCounted(count, u"{0} είδος"_s, u"{0} είδη"_s, {QString::number(count)}), expected);
    }

    void greekOf_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<std::optional<QString>>("greek");
        QTest::newRow("a value") << u"Pharmacy"_s << std::optional(u"Φαρμακείο"_s);
        QTest::newRow("first in table order") << u"Save"_s << std::optional(u"Αποθήκευση"_s);
        QTest::newRow("a later row of a key") << u"Preferences"_s << std::optional(u"Ρυθμίσεις"_s);
        QTest::newRow("shared empty value") << QString() << std::optional(u"ει"_s);
        QTest::newRow("not a value") << u"Helpdesk"_s << std::optional<QString>();
        QTest::newRow("a key") << u"Ρυθμίσεις"_s << std::optional<QString>();
    }

    void greekOf()
    {
        QFETCH(QString, english);
        QFETCH(std::optional<QString>, greek);
        const platform::Translator translator({screens, categories});
        QCOMPARE(translator.greekOf(english), greek);
    }

    void languageChangesNotify()
    {
        platform::Translator translator({screens});
        QSignalSpy spy(&translator, &platform::Translator::changed);
        translator.setEnglish(false);
        QCOMPARE(spy.size(), 0);
        translator.setEnglish(true);
        translator.setEnglish(true);
        QCOMPARE(spy.size(), 1);
        QVERIFY(translator.isEnglish());
        translator.setEnglish(false);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(translator.lookup(u"Ρυθμίσεις"_s), u"Ρυθμίσεις"_s);
    }

    // Workers translate while the screen thread switches the language.
    void lookupsFromWorkers()
    {
        platform::Translator translator({screens, categories});
        std::atomic<bool> wrong = false;
        QThread *worker = QThread::create([&] {
            for (int i = 0; i < 20000; ++i) {
                const QString text = translator.lookup(u"Φαρμακείο"_s);
                if (text != u"Pharmacy" && text != u"Φαρμακείο")
                    wrong = true;
            }
        });
        worker->start();
        for (int i = 0; i < 2000; ++i)
            translator.setEnglish(i % 2 == 0);
        QVERIFY(worker->wait(30000));
        delete worker;
        QVERIFY(!wrong);
    }
};

TESSARO_TEST_GUILESS_MAIN(TranslatorTest)
#include "test_translator.moc"

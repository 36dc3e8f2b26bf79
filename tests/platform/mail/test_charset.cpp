#include "platform/mail/charset.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace platform;
using namespace Qt::StringLiterals;

class CharsetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mailCharsets_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("iso-8859-7") << u"ISO-8859-7"_s << QByteArray("\xC1\xE8\xDE\xED\xE1 \xB6") << u"Αθήνα Ά"_s;
        QTest::newRow("windows-1253") << u"windows-1253"_s << QByteArray("\xA2\xEB\xE5\xF5\xF1\xEF \x80") << u"Άλευρο €"_s;
        QTest::newRow("cp1253 alias") << u"cp1253"_s << QByteArray("\xBF\xF1\xE1") << u"Ώρα"_s;
        QTest::newRow("latin1") << u"latin1"_s << QByteArray("Caf\xE9") << u"Café"_s;
        QTest::newRow("iso-8859-1") << u"iso-8859-1"_s << QByteArray("\xE9\x96") << u"é\u0096"_s;
        QTest::newRow("iso-8859-2") << u"iso-8859-2"_s << QByteArray("\xB1") << u"ą"_s;
        QTest::newRow("iso-8859-3") << u"iso-8859-3"_s << QByteArray("\xFE") << u"ŝ"_s;
        QTest::newRow("iso-8859-4") << u"iso-8859-4"_s << QByteArray("\xE0") << u"ā"_s;
        QTest::newRow("iso-8859-5") << u"iso-8859-5"_s << QByteArray("\xE4") << u"\u0444"_s;
        QTest::newRow("iso-8859-6") << u"iso-8859-6"_s << QByteArray("\xE4") << u"\u0644"_s;
        QTest::newRow("iso-8859-8") << u"iso-8859-8"_s << QByteArray("\xE4") << u"\u05D4"_s;
        QTest::newRow("iso-8859-9") << u"iso-8859-9"_s << QByteArray("\xFE") << u"ş"_s;
        QTest::newRow("iso-8859-10") << u"iso-8859-10"_s << QByteArray("\xE4") << u"ä"_s;
        QTest::newRow("iso-8859-11") << u"iso-8859-11"_s << QByteArray("\xE4") << u"\u0E44"_s;
        QTest::newRow("iso-8859-13") << u"iso-8859-13"_s << QByteArray("\xE4") << u"ä"_s;
        QTest::newRow("iso-8859-14") << u"iso-8859-14"_s << QByteArray("\xE4") << u"ä"_s;
        QTest::newRow("iso-8859-15") << u"iso-8859-15"_s << QByteArray("\xA4") << u"€"_s;
        QTest::newRow("iso-8859-16") << u"ISO-8859-16"_s << QByteArray("\xAA\xA4 a") << u"Ș€ a"_s;
        QTest::newRow("latin10 alias") << u"latin10"_s << QByteArray("\xFE") << u"ț"_s;
        QTest::newRow("windows-1250") << u"windows-1250"_s << QByteArray("\xF5") << u"ő"_s;
        QTest::newRow("windows-1251") << u"windows-1251"_s << QByteArray("\xC6") << u"Ж"_s;
        QTest::newRow("windows-1252") << u"windows-1252"_s << QByteArray("\x80") << u"€"_s;
        QTest::newRow("windows-1254") << u"windows-1254"_s << QByteArray("\xF0") << u"ğ"_s;
        QTest::newRow("windows-1256") << u"windows-1256"_s << QByteArray("\xC7") << u"ا"_s;
        QTest::newRow("koi8-r") << u"koi8-r"_s << QByteArray("\xC1") << u"а"_s;
        QTest::newRow("koi8-u") << u"KOI8-U"_s << QByteArray("\xA6") << u"і"_s;
        QTest::newRow("gb2312") << u"gb2312"_s << QByteArray("\xC4\xE3") << u"你"_s;
        QTest::newRow("gbk") << u"gbk"_s << QByteArray("\xC4\xE3") << u"你"_s;
        QTest::newRow("gb18030 beyond the BMP") << u"gb18030"_s << QByteArray("\x94\x39\xFC\x36") << u"😀"_s;
        QTest::newRow("big5") << u"big5"_s << QByteArray("\xA7\x41") << u"你"_s;
        QTest::newRow("us-ascii") << u"us-ascii"_s << QByteArray("plain") << u"plain"_s;
    }

    void mailCharsets()
    {
        QFETCH(QString, charset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(platform::decodeCharset(bytes, charset), std::optional<QString>(text));
    }

    void unknownCharsets()
    {
        QCOMPARE(platform::decodeCharset("abc", u"x-nonsense"), std::nullopt);
        QCOMPARE(platform::decodeCharset("abc", u""), std::nullopt);
        QCOMPARE(platform::decodeCharset("abc", u"iso-8859-12"), std::nullopt);
        // Names the converter library would read as a file path or with options.
        QCOMPARE(platform::decodeCharset("abc", u"../../icudt72l/ibm-1047_P100-1995"), std::nullopt);
        QCOMPARE(platform::decodeCharset("abc", u"\\\\server\\share\\x"), std::nullopt);
        QCOMPARE(platform::decodeCharset("abc", u"utf-8,swaplfnl"), std::nullopt);
    }

    void utf8()
    {
        QCOMPARE(platform::decodeUtf8("\xEF\xBB\xBFOK\xFF"), u"\uFEFFOK\uFFFD"_s); // the mark once, as text
        QCOMPARE(platform::decodeUtf8("a\xCE"), u"a\uFFFD"_s);                    // a cut character is not held back
    }
};

TESSARO_TEST_GUILESS_MAIN(CharsetTest)
#include "test_charset.moc"

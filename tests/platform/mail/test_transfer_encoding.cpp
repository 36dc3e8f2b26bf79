#include "platform/mail/transfer_encoding.h"
#include "tests/support/test_main.h"

#include <QRandomGenerator>
#include <QTest>

using namespace platform;

class TransferEncodingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void base64AcrossLineBreaksAndJunk()
    {
        // Every length, wrapped at odd widths with CR LF and stray bytes.
        QRandomGenerator random(7);
        for (int size = 0; size < 300; ++size) {
            QByteArray data(size, Qt::Uninitialized);
            for (char &byte : data)
                byte = static_cast<char>(random.bounded(256));
            const QByteArray encoded = data.toBase64();
            const int width = 1 + size % 77;
            QByteArray wrapped;
            for (qsizetype i = 0; i < encoded.size(); i += width)
                wrapped += encoded.mid(i, width) + (size % 3 ? "\r\n" : " \t*\n");
            QCOMPARE(platform::fromBase64(wrapped), data);
        }
    }

    void base64Leniency_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("url-safe alphabet") << QByteArray("-_-_") << QByteArray("\xFB\xFF\xBF");
        QTest::newRow("missing padding") << QByteArray("YWI") << QByteArray("ab");
        QTest::newRow("cut in the middle of a group") << QByteArray("YWJj\r\nZA") << QByteArray("abcd");
        QTest::newRow("one character over") << QByteArray("YWJjZ") << QByteArray("abc");
        QTest::newRow("nothing valid") << QByteArray("!!! ===") << QByteArray();
    }

    void base64Leniency()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(platform::fromBase64(text), bytes);
    }

    void strictBase64_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("padded") << QByteArray("YQ==") << true;
        QTest::newRow("padding left out") << QByteArray("YQ") << true;
        QTest::newRow("one pad of two") << QByteArray("YQ=") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("one character over") << QByteArray("YWJjZ") << false;
        QTest::newRow("outside the alphabet") << QByteArray("YW!j") << false;
        QTest::newRow("padding inside") << QByteArray("YQ==YQ==") << false;
        QTest::newRow("three pads") << QByteArray("Y===") << false;
    }

    void strictBase64()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(platform::isStrictBase64(text), valid);
    }

    void quotedPrintable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("escaped bytes") << QByteArray("=CE=91=ce=b8") << QByteArray("\xCE\x91\xCE\xB8");
        QTest::newRow("soft break CR LF") << QByteArray("soft=\r\nbreak") << QByteArray("softbreak");
        QTest::newRow("soft break LF") << QByteArray("soft=\nbreak") << QByteArray("softbreak");
        QTest::newRow("lone = at the end") << QByteArray("end =") << QByteArray("end =");
        QTest::newRow("= and one character") << QByteArray("a=4") << QByteArray("a=4");
        QTest::newRow("not hexadecimal") << QByteArray("=ZZ=+1") << QByteArray("=ZZ=+1");
        QTest::newRow("= before a lone CR") << QByteArray("a=\rb") << QByteArray("a=\rb");
        QTest::newRow("escape formed by a soft break") << QByteArray("=4=\n1") << QByteArray("A");
        QTest::newRow("hard breaks stay") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
    }

    void quotedPrintable()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(platform::fromQuotedPrintable(text), bytes);
    }
};

TESSARO_TEST_GUILESS_MAIN(TransferEncodingTest)
#include "test_transfer_encoding.moc"

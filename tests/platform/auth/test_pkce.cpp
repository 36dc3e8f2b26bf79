#include "platform/auth/pkce.h"
#include "tests/support/test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace platform;
using namespace Qt::StringLiterals;

class PkceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void challengeOfTheRfcExample()
    {
        // RFC 7636, appendix B.
        QCOMPARE(codeChallenge(u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s),
                 u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
    }

    void verifiers_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("length");
        QTest::newRow("default") << -1 << 64;
        QTest::newRow("shortest") << 43 << 43;
        QTest::newRow("longest") << 128 << 128;
        QTest::newRow("too short") << 32 << 43;
        QTest::newRow("too long") << 200 << 128;
    }

    void verifiers()
    {
        QFETCH(int, asked);
        QFETCH(int, length);
        static const QRegularExpression unreserved(u"^[A-Za-z0-9._~-]*$"_s);
        const QString first = asked < 0 ? newCodeVerifier() : newCodeVerifier(asked);
        QCOMPARE(first.size(), length);
        QVERIFY2(unreserved.match(first).hasMatch(), qPrintable(first));
        QVERIFY(newCodeVerifier(length) != first);
        QCOMPARE(codeChallenge(first).size(), 43);
    }

    void states_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("length");
        QTest::newRow("8 bytes") << 8 << 11;
        QTest::newRow("16 bytes") << 16 << 22;
    }

    void states()
    {
        QFETCH(int, bytes);
        QFETCH(int, length);
        static const QRegularExpression base64Url(u"^[A-Za-z0-9_-]*$"_s);
        const QString state = newState(bytes);
        QCOMPARE(state.size(), length);
        QVERIFY2(base64Url.match(state).hasMatch(), qPrintable(state));
        QVERIFY(newState(bytes) != state);
    }
};

TESSARO_TEST_GUILESS_MAIN(PkceTest)
#include "test_pkce.moc"

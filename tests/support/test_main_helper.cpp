// TESSARO_TEST_MAIN: a throwing test function fails alone, with the
// exception's message, and the functions after it still run.
#include "tests/support/test_main.h"

#include <QProcess>

class TestMainTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void throwsFailTheirOwnFunction()
    {
        QProcess run;
        run.start(qEnvironmentVariable("TESSARO_THROWING_FUNCTIONS"),
                  {QStringLiteral("-o"), QStringLiteral("-,txt")});
        QVERIFY(run.waitForFinished(60000));
        const QString log = QString::fromUtf8(run.readAllStandardOutput());
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 3); // QtTest's exit code: the number of failures
        for (const QString &line : {
                 QStringLiteral("FAIL!  : ThrowingFunctions::throwsAppError() Unhandled exception: Η σύνδεση χάθηκε"),
                 QStringLiteral("PASS   : ThrowingFunctions::throwsInTheSecondRow(quiet)"),
                 QStringLiteral("FAIL!  : ThrowingFunctions::throwsInTheSecondRow(loud) Unhandled exception: "
                                "index 7 past the end"),
                 QStringLiteral("FAIL!  : ThrowingFunctions::throwsSomethingElse() Unhandled exception of an "
                                "unknown type"),
                 QStringLiteral("PASS   : ThrowingFunctions::runsAfterwards()"),
                 QStringLiteral("PASS   : ThrowingFunctions::cleanupTestCase()"),
             })
            QVERIFY2(log.contains(line), qPrintable(log));
    }
};

TESSARO_TEST_GUILESS_MAIN(TestMainTest)
#include "test_main_helper.moc"

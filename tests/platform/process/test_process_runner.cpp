// The process runner against /bin/sh: output and error lines as UTF-8,
// exit codes, added environment, a program that does not exist; script
// files with their byte-order mark in a folder of their own.
#include "platform/process/process_runner.h"
#include "platform/process/script_folder.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace platform;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

class TestProcessRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runCollectsOutputAndExitCode_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("firstErrorLine");
        QTest::newRow("success") << u"printf '  [1,2]\\n'"_s << 0 << u"[1,2]"_s << QString();
        QTest::newRow("failure") << u"printf '\\n  Σφάλμα COM  \\nAt line:3\\n' >&2; exit 3"_s << 3 << QString()
                                 << u"Σφάλμα COM"_s;
        QTest::newRow("greek output") << u"printf 'Εισερχόμενα'"_s << 0 << u"Εισερχόμενα"_s << QString();
    }
    void runCollectsOutputAndExitCode()
    {
        QFETCH(QString, shell);
        ProcessRunner runner;
        const ProcessResult result = syncAwait(runner.run({u"/bin/sh"_s, {u"-c"_s, shell}, {}}));
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, firstErrorLine);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.succeeded(), exitCode == 0);
        QCOMPARE(result.output(), output);
        QCOMPARE(result.firstErrorLine(), firstErrorLine);
    }

    void argumentsPassWithoutShellAndEnvironmentIsAdded()
    {
        ProcessRunner runner;
        const QString tricky = u"a b'; echo \"$HOME\""_s;
        const ProcessResult result = syncAwait(runner.run(
            {u"/bin/sh"_s, {u"-c"_s, u"printf '%s|%s' \"$1\" \"$EXTRA\""_s, u"sh"_s, tricky}, {{u"EXTRA"_s, u"ναι"_s}}}));
        QCOMPARE(result.output(), tricky + u"|ναι"_s);
    }

    void missingProgramIsNotAvailable()
    {
        ProcessRunner runner;
        const ProcessCommand command{u"powershell-not-here"_s, {}, {}};
        try {
            syncAwait(runner.run(command));
            QFAIL("no failure");
        } catch (const ProcessStartError &error) {
            QCOMPARE(error.message(), u"Το πρόγραμμα «powershell-not-here» δεν είναι διαθέσιμο σε αυτό το σύστημα."_s);
        }
        QVERIFY_THROWS_EXCEPTION(ProcessStartError, runner.startDetached(command));
    }

    void scriptFolderWritesBomAndIsRemoved()
    {
        QString folder;
        {
            const ScriptFolder scripts(u"tessaro_test_"_s);
            folder = scripts.path();
            QVERIFY(QDir(folder).dirName().startsWith(u"tessaro_test_"_s));
            const QString path = scripts.write(u"run.ps1"_s, u"Write-Output 'Παραγγελία'"_s);
            QCOMPARE(path, folder + u"/run.ps1"_s);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF") + u"Write-Output 'Παραγγελία'"_s.toUtf8());
            QCOMPARE(powerShellFile(path, {u"-Op"_s, u"list"_s}),
                     (QStringList{u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"Bypass"_s, u"-File"_s,
                                  QDir::toNativeSeparators(path), u"-Op"_s, u"list"_s}));
        }
        QVERIFY(!QDir(folder).exists());
    }
};

TESSARO_TEST_GUILESS_MAIN(TestProcessRunner)
#include "test_process_runner.moc"

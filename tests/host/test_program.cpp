// The real program, started as a user would start it.
#include "host/host_window.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class ProgramTest : public QObject
{
    Q_OBJECT

private:
    static QString program() { return qEnvironmentVariable("TESSARO_PROGRAM"); }

    static QProcessEnvironment offscreen()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFile::exists(program()), qPrintable(program())); }

    void loadsTheLibraryAndQuitsOnRequest()
    {
        QProcess process;
        process.setProcessEnvironment(offscreen());
        process.start(program(), {QStringLiteral("--any"), QStringLiteral("argument")});
        QVERIFY(process.waitForStarted());
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += process.readAllStandardError()).contains("loaded"), 20000);
        const QString expected = QDir(QFileInfo(program()).absolutePath()).filePath(QStringLiteral("data/libapp.so"));
        QVERIFY2(log.contains(expected.toUtf8()), log.constData());

        process.terminate();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    void failsClearlyWithoutTheLibrary_data()
    {
        QTest::addColumn<bool>("withDataFolder");
        QTest::addColumn<QString>("message");
        QTest::newRow("no data folder") << false << QStringLiteral("project folder");
        QTest::newRow("empty data folder") << true << QStringLiteral("Cannot load the application library");
    }

    void failsClearlyWithoutTheLibrary()
    {
        QFETCH(bool, withDataFolder);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("corvana_tessaro"));
        QVERIFY(QFile::copy(program(), copy));
        if (withDataFolder)
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));

        QProcess process;
        process.setProcessEnvironment(offscreen());
        process.start(copy, {});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 1);
        const QString error = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void windowHasTitleAndSize()
    {
        host::HostWindow window(std::make_unique<QWidget>());
        QCOMPARE(window.windowTitle(), QStringLiteral("Corvana Tessaro"));
        QCOMPARE(window.size(), QSize(1280, 720));
        QCOMPARE(window.pos(), QPoint(10, 10));
    }
};

TESSARO_TEST_MAIN(ProgramTest)
#include "test_program.moc"

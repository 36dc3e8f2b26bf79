// The Outlook source against a stand-in that plays PowerShell: the command
// line and script of each operation, the JSON answers of list, read, pick and
// mark, a cancelled folder dialog, answers that are not JSON, a failing
// script, and the per-run folders that are gone afterwards.
#include "order_intake/mail/outlook_windows.h"
#include "tests/support/coro_wait.h"
#include "tests/support/powershell_standin.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::StandInRunner;
using test_support::syncAwait;

namespace {

const QString readFailed = u"Δεν ήταν δυνατή η ανάγνωση από τον Outlook. Είναι ανοιχτός ο κλασικός Outlook;\n"_s;

// Turns each attachment into one line "name=bytes".
class EchoAttachments : public AttachmentCollector
{
public:
    QCoro::Task<> add(std::optional<QString> name, QByteArray bytes) override
    {
        m_lines.append(name.value_or(u"(none)"_s) + u'=' + QString::fromUtf8(bytes));
        co_return;
    }
    QStringList lines() const override { return m_lines; }
    QStringList notes() const override { return {u"σημείωση"_s}; }

private:
    QStringList m_lines;
};

AttachmentsFactory echoAttachments()
{
    return [] { return std::make_unique<EchoAttachments>(); };
}

QStringList argumentsOf(const QJsonObject &run)
{
    QStringList result;
    for (const QJsonValue &value : run.value(u"arguments"_s).toArray())
        result.append(value.toString());
    return result;
}

} // namespace

class TestOutlookSource : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<StandInRunner> m_runner;

    // The arguments after the script's path, having checked what comes before
    // it and that the script was ours and is gone.
    QStringList operationArguments(const QJsonObject &run)
    {
        const QStringList arguments = argumentsOf(run);
        const QString scriptPath = arguments.value(4);
        if (arguments.mid(0, 4) != QStringList{u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"Bypass"_s, u"-File"_s}
            || QFileInfo(scriptPath).fileName() != u"tallibo_outlook.ps1"_s
            || !QFileInfo(scriptPath).absolutePath().startsWith(QDir::tempPath() + u"/tallibo_outlook_"_s)
            || QFileInfo::exists(scriptPath) || run.value(u"script"_s).toString() != outlookScript())
            return {u"bad command line or script"_s, arguments.join(u' ')};
        return arguments.mid(5);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath(u"log"_s));
        m_runner = std::make_shared<StandInRunner>(m_dir.filePath(u"log"_s));
    }

    void label_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("label");
        QTest::newRow("default inbox") << QString() << u"Outlook · Εισερχόμενα"_s;
        QTest::newRow("chosen folder") << u"a@b.gr/Inbox/Παραγγελίες"_s << u"Outlook · a@b.gr/Inbox/Παραγγελίες"_s;
    }
    void label()
    {
        QFETCH(QString, folder);
        QFETCH(QString, label);
        QCOMPARE(createOutlook(folder, echoAttachments(), m_runner)->label(), label);
    }

    void listReadsTheArrayInOrder()
    {
        m_runner->answer({{u"STDOUT"_s,
                           uR"(  [{"id":"00AB","date":"2025-06-02T09:15","email":"giorgos@shop.gr","name":"Γιώργος",)"
                           uR"("subject":"Παραγγελία","att":true},{"id":"00CD","date":"χθες"}]  )"_s}});
        // Quotes and PowerShell's own characters reach the script as one argument each.
        const QString folder = u"Store/O'Brien \"Δ\" $env:HOME; -Op"_s;
        const QList<MailHeader> headers = syncAwait(createOutlook(folder, echoAttachments(), m_runner)->list(5));

        QCOMPARE(headers.size(), 2);
        QCOMPARE(headers[0].id, u"00AB"_s);
        QCOMPARE(headers[0].date, QDateTime(QDate(2025, 6, 2), QTime(9, 15)));
        QCOMPARE(headers[0].from, u"giorgos@shop.gr"_s);
        QCOMPARE(headers[0].name, u"Γιώργος"_s);
        QCOMPARE(headers[0].subject, u"Παραγγελία"_s);
        QVERIFY(headers[0].hasAttachments);
        QCOMPARE(headers[1].id, u"00CD"_s);
        QVERIFY(qAbs(headers[1].date.secsTo(QDateTime::currentDateTime())) < 120);
        QVERIFY(headers[1].from.isEmpty() && headers[1].name.isEmpty() && headers[1].subject.isEmpty());
        QVERIFY(!headers[1].hasAttachments);

        const QList<QJsonObject> runs = m_runner->runs();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(operationArguments(runs[0]),
                 (QStringList{u"-Op"_s, u"list"_s, u"-Folder"_s, folder, u"-Days"_s, u"5"_s}));
    }

    void emptyListOutputIsNoMessages()
    {
        m_runner->answer({{u"STDOUT"_s, u"\r\n"_s}});
        QVERIFY(syncAwait(createOutlook({}, echoAttachments(), m_runner)->list(3)).isEmpty());
        QCOMPARE(operationArguments(m_runner->runs().value(0)),
                 (QStringList{u"-Op"_s, u"list"_s, u"-Folder"_s, QString(), u"-Days"_s, u"3"_s}));
    }

    void readHandsSavedAttachmentsToTheCollector()
    {
        m_runner->answer(
            {{u"FILES"_s, u"1_order.txt=10 φέτα|2_order.txt=5 γάλα"_s},
             {u"STDOUT"_s, uR"({"email":"a@b.gr","name":"Άννα","subject":"Θέμα","date":"2025-06-02T09:15",)"
                           uR"("body":"Καλημέρα\r\n3 ΚΙΒ λάδι","files":[{"name":"order.txt","path":"{Out}/1_order.txt"},)"
                           uR"({"name":"order.txt","path":"{Out}/2_order.txt"},{"name":"gone.txt","path":"{Out}/3_gone.txt"},)"
                           uR"({"name":"outside","path":"{Out}/../outside.txt"},{"path":"/etc/hostname"}]})"_s}});
        QFile outside(QDir::tempPath() + u"/outside.txt"_s);
        const MailRead mail = syncAwait(createOutlook({}, echoAttachments(), m_runner)->read(u"00AB"_s));

        QCOMPARE(mail.from, u"a@b.gr"_s);
        QCOMPARE(mail.name, u"Άννα"_s);
        QCOMPARE(mail.subject, u"Θέμα"_s);
        QCOMPARE(mail.content, u"Καλημέρα\r\n3 ΚΙΒ λάδι"_s);
        QCOMPARE(mail.lines,
                 (QStringList{u"Καλημέρα"_s, u"3 ΚΙΒ λάδι"_s, u"order.txt=10 φέτα"_s, u"order.txt=5 γάλα"_s}));
        QCOMPARE(mail.notes, QStringList{u"σημείωση"_s});

        const QStringList arguments = operationArguments(m_runner->runs().value(0));
        QCOMPARE(arguments.mid(0, 5), (QStringList{u"-Op"_s, u"read"_s, u"-Id"_s, u"00AB"_s, u"-Out"_s}));
        QVERIFY(QDir(arguments.value(5)).dirName().startsWith(u"tallibo_att_"_s));
        QVERIFY(!QFileInfo::exists(arguments.value(5)));
    }

    void markRunsTheMarkOperation()
    {
        m_runner->answer({{u"STDOUT"_s, u"{}"_s}});
        syncAwait(createOutlook({}, echoAttachments(), m_runner)->markOpened(u"00EF"_s));
        QCOMPARE(operationArguments(m_runner->runs().value(0)), (QStringList{u"-Op"_s, u"mark"_s, u"-Id"_s, u"00EF"_s}));
    }

    void pickFolder_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<std::optional<QString>>("path");
        QTest::newRow("chosen") << uR"({"path":"a@b.gr/Inbox/Παραγγελίες"})"_s
                                << std::optional<QString>(u"a@b.gr/Inbox/Παραγγελίες"_s);
        QTest::newRow("cancelled") << u"{}"_s << std::optional<QString>();
    }
    void pickFolder()
    {
        QFETCH(QString, output);
        QFETCH(std::optional<QString>, path);
        m_runner->answer({{u"STDOUT"_s, output}});
        QCOMPARE(syncAwait(pickOutlookFolder(m_runner)), path);
        QCOMPARE(operationArguments(m_runner->runs().value(0)), (QStringList{u"-Op"_s, u"pick"_s}));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString comError = u"\n  Retrieving the COM class factory for component failed  \nAt line:12 char:12\n"_s;
        const QString notReadable = u"Η απάντηση του Outlook δεν διαβάζεται: "_s;
        QTest::newRow("list, Outlook missing") << u"list"_s << QString() << comError << 1
                                               << readFailed + u"Retrieving the COM class factory for component failed"_s;
        QTest::newRow("read, unknown id") << u"read"_s << u"{}"_s << u"Could not open the item."_s << 2
                                          << readFailed + u"Could not open the item."_s;
        QTest::newRow("mark, no error text") << u"mark"_s << QString() << QString() << 1 << readFailed;
        QTest::newRow("list, not JSON") << u"list"_s << u"WARNING: something"_s << QString() << 0
                                        << notReadable + u"illegal value"_s;
        QTest::newRow("list, an object") << u"list"_s << u"{}"_s << QString() << 0
                                         << notReadable + u"δεν είναι πίνακας JSON."_s;
        QTest::newRow("read, an array") << u"read"_s << u"[]"_s << QString() << 0
                                        << notReadable + u"δεν είναι αντικείμενο JSON."_s;
        QTest::newRow("pick, cut short") << u"pick"_s << u"{\"path\":"_s << QString() << 0
                                         << notReadable + u"unterminated object"_s;
    }
    void failures()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        QFETCH(QString, output);
        QFETCH(QString, error);
        QFETCH(int, exitCode);
        m_runner->answer({{u"STDOUT"_s, output}, {u"STDERR"_s, error}, {u"EXIT"_s, QString::number(exitCode)}});
        const auto source = createOutlook({}, echoAttachments(), m_runner);
        try {
            if (operation == u"list"_s)
                syncAwait(source->list(3));
            else if (operation == u"read"_s)
                syncAwait(source->read(u"00AB"_s));
            else if (operation == u"mark"_s)
                syncAwait(source->markOpened(u"00AB"_s));
            else
                syncAwait(pickOutlookFolder(m_runner));
            QFAIL("no failure");
        } catch (const OutlookError &failure) {
            QCOMPARE(failure.message(), message);
        }
        if (operation == u"read"_s) {
            const QStringList arguments = argumentsOf(m_runner->runs().value(0));
            QVERIFY(!QFileInfo::exists(arguments.value(arguments.indexOf(u"-Out"_s) + 1)));
        }
    }

    void scriptTakesValuesOnlyAsParameters()
    {
        const QString script = outlookScript();
        QVERIFY(script.startsWith(u"param("_s));
        for (const QString &parameter : {u"$Op"_s, u"$Folder = ''"_s, u"$Days = 3"_s, u"$Id = ''"_s, u"$Out = ''"_s})
            QVERIFY2(script.contains(parameter), qPrintable(parameter));
        QVERIFY(!script.contains(u"Invoke-Expression"_s));
    }
};

TESSARO_TEST_GUILESS_MAIN(TestOutlookSource)
#include "test_outlook_source.moc"

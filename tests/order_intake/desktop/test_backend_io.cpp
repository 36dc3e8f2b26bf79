// The desktop services: their Linux paths for real where this system has the
// program (files, zips, the machine identifier, downloads from a local HTTP
// stand-in), and their Windows scripts and command lines through the stand-in
// that plays PowerShell.
#include "order_intake/desktop/backend_io.h"
#include "platform/storage/io_files.h"
#include "tests/support/coro_wait.h"
#include "tests/support/powershell_standin.h"
#include "tests/support/test_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::StandInRunner;
using test_support::failureOf;
using test_support::syncAwait;

namespace {

using Answer = QHash<QString, QString>;

// The one file handed on from the folder: in a folder of its own, both only
// this user's.
QString handedFile(const QString &folder, const QString &fileName)
{
    const QStringList own = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (own.size() != 1)
        return {};
    const QString file = folder + u'/' + own[0] + u'/' + fileName;
    const auto mode = [](const QString &path) {
        return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    if (mode(folder + u'/' + own[0]) != (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || mode(file) != (QFile::ReadOwner | QFile::WriteOwner) || QFileInfo(file).isSymLink())
        return {};
    return file;
}

// Answers each HTTP request with the next prepared response, then closes.
class HttpStandIn : public QObject
{
public:
    explicit HttpStandIn(QList<QByteArray> responses)
        : m_responses(std::move(responses))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    m_request.clear();
                    ++requests;
                    socket->write(m_responses.isEmpty() ? QByteArray("HTTP/1.1 500 No\r\nContent-Length: 0\r\n\r\n")
                                                        : m_responses.takeFirst());
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString &path) const
    {
        return QUrl(u"http://127.0.0.1:"_s + QString::number(m_server.serverPort()) + path);
    }

    int requests = 0;

private:
    QTcpServer m_server;
    QList<QByteArray> m_responses;
    QByteArray m_request;
};

QByteArray response(int status, const QByteArray &body, bool withLength = true, qint64 announced = -1)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n";
    if (withLength)
        head += "Content-Length: " + QByteArray::number(announced < 0 ? body.size() : announced) + "\r\n";
    return head + "\r\n" + body;
}

QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(u"z.zip"_s));
    int error = 0;
    zip_t *archive = zip_open(path.constData(), ZIP_CREATE, &error);
    for (const auto &[name, bytes] : entries)
        zip_file_add(archive, name.constData(), zip_source_buffer(archive, bytes.constData(), bytes.size(), 0), 0);
    zip_close(archive);
    QFile file(dir.filePath(u"z.zip"_s));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Entry name → content of a zip file.
QMap<QString, QByteArray> entriesOf(const QString &path)
{
    QMap<QString, QByteArray> result;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_file_t *file = zip_fopen_index(archive, i, 0);
        QByteArray bytes(4096, '\0');
        bytes.resize(zip_fread(file, bytes.data(), bytes.size()));
        zip_fclose(file);
        result.insert(QString::fromUtf8(zip_get_name(archive, i, 0)), bytes);
    }
    zip_discard(archive);
    return result;
}

QStringList argumentsOf(const QJsonObject &run)
{
    QStringList result;
    for (const QJsonValue &value : run.value(u"arguments"_s).toArray())
        result.append(value.toString());
    return result;
}

QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A release of the package at the address, as a verified manifest gives it.
AppUpdate releaseOf(const QUrl &address, const QString &sha256, qint64 size)
{
    AppUpdate update;
    update.url = address.toString();
    update.sha256 = sha256;
    update.size = size;
    return update;
}


} // namespace

class TestBackendIo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<StandInRunner> m_runner;

    Desktop on(DesktopPlatform platform) const { return Desktop{m_runner, platform}; }

private Q_SLOTS:
    void init()
    {
        QFile::remove(m_dir.filePath(u"log"_s));
        m_runner = std::make_shared<StandInRunner>(m_dir.filePath(u"log"_s));
    }

    void saveExportNumbersTakenNames_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("free") << QStringList() << u"order.xlsx"_s << u"order.xlsx"_s;
        QTest::newRow("taken twice") << QStringList{u"order.xlsx"_s, u"order (2).xlsx"_s} << u"order.xlsx"_s
                                     << u"order (3).xlsx"_s;
        QTest::newRow("two dots") << QStringList{u"Π.Α. 12.xlsx"_s} << u"Π.Α. 12.xlsx"_s << u"Π.Α. 12 (2).xlsx"_s;
        QTest::newRow("no extension") << QStringList{u"notes"_s} << u"notes"_s << u"notes (2)"_s;
        QTest::newRow("path in the name") << QStringList() << u"../../evil.xlsx"_s << u"evil.xlsx"_s;
    }
    void saveExportNumbersTakenNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, written);
        const QTemporaryDir dir;
        const QString folder = dir.filePath(u"a/b/Παραγγελίες"_s);
        QDir().mkpath(folder);
        for (const QString &file : existing) {
            QFile taken(folder + u'/' + file);
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
        const QString path = ExportFiles(on(DesktopPlatform::Linux)).saveExport(folder, name, "bytes");
        QCOMPARE(path, folder + u'/' + written);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("bytes"));
        QCOMPARE(m_runner->detached.size(), 1);
        QCOMPARE(m_runner->detached[0].program, u"xdg-open"_s);
        QCOMPARE(m_runner->detached[0].arguments, QStringList{path});
    }

    void saveExportCreatesTheFolderAndOpensWithExplorer()
    {
        const QTemporaryDir dir;
        const QString folder = dir.filePath(u"new/deeper"_s);
        const QString path = ExportFiles(on(DesktopPlatform::Windows)).saveExport(folder, u"a.csv"_s, "x");
        QVERIFY(QFileInfo(folder + u"/a.csv"_s).isFile());
        QCOMPARE(m_runner->detached.value(0).program, u"explorer"_s);
        QCOMPARE(m_runner->detached.value(0).arguments, QStringList{path});
        QCOMPARE(path, QString(folder + u"/a.csv"_s).replace(u'/', u'\\'));
    }

    void sendWithAttachment_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<bool>("shareOnly");
        QTest::addColumn<int>("composerExit");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("composerRuns");
        QTest::newRow("outlook opens") << int(DesktopPlatform::Windows) << false << 0 << u"email"_s << 1;
        QTest::newRow("outlook fails") << int(DesktopPlatform::Windows) << false << 1 << u"share"_s << 1;
        QTest::newRow("share only") << int(DesktopPlatform::Windows) << true << 0 << u"share"_s << 0;
    }
    void sendWithAttachment()
    {
        QFETCH(int, platform);
        QFETCH(bool, shareOnly);
        QFETCH(int, composerExit);
        QFETCH(QString, channel);
        QFETCH(int, composerRuns);
        m_runner->answer({{u"EXIT"_s, QString::number(composerExit)}, {u"STDERR"_s, u"no Outlook"_s}});
        const QTemporaryDir dir;
        const QString sent = syncAwait(ExportFiles(on(DesktopPlatform(platform)))
                                           .sendWithAttachment(dir.path(), u"Λίστα.xlsx"_s, "xlsx", u"Σώμα"_s,
                                                               shareOnly, u"Θέμα"_s, u"office@shop.gr"_s));
        QCOMPARE(sent, channel);
        const QString written = handedFile(dir.path(), u"Λίστα.xlsx"_s);
        QVERIFY(QFileInfo(written).isFile());
        const QString file = QString(written).replace(u'/', u'\\');
        const QList<QJsonObject> runs = m_runner->runs();
        QCOMPARE(runs.size(), composerRuns);
        if (composerRuns) {
            QCOMPARE(argumentsOf(runs[0]).mid(5), (QStringList{u"-To"_s, u"office@shop.gr"_s, u"-Subject"_s,
                                                               u"Θέμα"_s, u"-Body"_s, u"Σώμα"_s, u"-File"_s, file}));
            QVERIFY(runs[0].value(u"script"_s).toString().contains(u"$mail.Display($false)"_s));
        }
        if (channel == u"share"_s) {
            QCOMPARE(m_runner->detached.value(0).program, u"explorer"_s);
            QCOMPARE(m_runner->detached.value(0).arguments, QStringList{u"/select,"_s + file});
        }
    }

    void sendWithAttachmentOnLinuxWithoutMailClientShowsTheFile()
    {
        if (!QStandardPaths::findExecutable(u"xdg-email"_s).isEmpty())
            QSKIP("xdg-email is installed: it would open a mail client");
        const QTemporaryDir dir;
        const QString sent = syncAwait(ExportFiles(on(DesktopPlatform::Linux))
                                           .sendWithAttachment(dir.path(), u"a.csv"_s, "x", {}, false, {}, {}));
        QCOMPARE(sent, u"share"_s);
        QCOMPARE(m_runner->detached.value(0).program, u"xdg-open"_s);
        QCOMPARE(m_runner->detached.value(0).arguments, QStringList{QFileInfo(handedFile(dir.path(), u"a.csv"_s)).path()});
    }

    // A file handed on under a fixed name, in a folder where another user
    // planted a link of that name to the user's own file: the link is not
    // followed, the user's file stays, and the folder is made private.
    void handedFilesFollowNoPlantedLink()
    {
        const QTemporaryDir dir;
        const QString shared = dir.filePath(u"tmp"_s);
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(QFile::setPermissions(shared, QFile::Permissions(0x7777)));
        const QString precious = dir.filePath(u"settings.json"_s);
        platform::io_files::write(precious, QByteArray("the user's own"));
        QVERIFY(QFile::link(precious, shared + u"/Tallibo-history.csv"_s));

        const QString sent = syncAwait(ExportFiles(on(DesktopPlatform::Windows))
                                           .sendWithAttachment(shared, u"Tallibo-history.csv"_s, "date;customer\n",
                                                               {}, true, {}, {}));
        QCOMPARE(sent, u"share"_s);
        QCOMPARE(platform::io_files::read(precious), QByteArray("the user's own"));
        QCOMPARE(platform::io_files::read(handedFile(shared, u"Tallibo-history.csv"_s)), QByteArray("date;customer\n"));
        QCOMPARE(QFileInfo(shared).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
                 QFile::Permissions());
    }

    void makeReport_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("how");
        QTest::newRow("with message") << u"Δεν ανοίγει"_s << 0 << u"Δεν ανοίγει\n\n(Η αναφορά είναι συνημμένη.)"_s
                                      << u"outlook"_s;
        QTest::newRow("empty message, no Outlook") << QString() << 1 << u"(Η αναφορά είναι συνημμένη.)"_s << QString();
    }
    void makeReport()
    {
        QFETCH(QString, message);
        QFETCH(int, exitCode);
        QFETCH(QString, body);
        QFETCH(QString, how);
        const QTemporaryDir home;
        QDir().mkpath(home.filePath(u"Desktop"_s));
        qputenv("USERPROFILE", QFile::encodeName(home.path()));
        m_runner->answer({{u"EXIT"_s, QString::number(exitCode)}});

        const auto [zip, opened] = syncAwait(ExportFiles(on(DesktopPlatform::Windows))
                                                 .makeReport(u"Έκδοση 1.4"_s, u"{\"a\":1}"_s, message, u"AB12"_s,
                                                             u"support@example.gr"_s));
        QCOMPARE(opened, how);
        const QString zipPath = QString(zip).replace(u'\\', u'/');
        QCOMPARE(QFileInfo(zipPath).absolutePath(), home.filePath(u"Desktop"_s));
        QVERIFY(QRegularExpression(u"^Tallibo-αναφορά-\\d{8}-\\d{4}\\.zip$"_s).match(QFileInfo(zipPath).fileName()).hasMatch());
        const QMap<QString, QByteArray> entries = entriesOf(zipPath);
        QCOMPARE(entries.keys(), (QStringList{u"πληροφορίες.txt"_s, u"ρυθμίσεις.json"_s}));
        QCOMPARE(entries.value(u"πληροφορίες.txt"_s), u"Έκδοση 1.4"_s.toUtf8());
        QCOMPARE(entries.value(u"ρυθμίσεις.json"_s), QByteArray("{\"a\":1}"));
        QCOMPARE(argumentsOf(m_runner->runs().value(0)).mid(5),
                 (QStringList{u"-To"_s, u"support@example.gr"_s, u"-Subject"_s, u"Tallibo: αναφορά προβλήματος (AB12)"_s,
                              u"-Body"_s, body, u"-File"_s, zip}));
        if (how.isEmpty())
            QCOMPARE(m_runner->detached.value(0).arguments, QStringList{u"/select,"_s + zip});
        else
            QVERIFY(m_runner->detached.isEmpty());
        qunsetenv("USERPROFILE");
    }

    void linuxReportWithoutMailClientIsShownInItsFolder()
    {
        if (!QStandardPaths::findExecutable(u"xdg-email"_s).isEmpty())
            QSKIP("xdg-email is installed: it would open a mail client");
        const QTemporaryDir home;
        QDir().mkpath(home.filePath(u"Desktop"_s));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u"config"_s)));
        const auto [zip, opened] = syncAwait(
            ExportFiles(on(DesktopPlatform::Linux)).makeReport(u"a"_s, u"{}"_s, {}, u"C"_s, u"s@example.gr"_s));
        qputenv("HOME", oldHome);
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(opened, QString());
        QCOMPARE(QFileInfo(zip).absolutePath(), home.filePath(u"Desktop"_s));
        QCOMPARE(entriesOf(zip).size(), 2);
        QCOMPARE(m_runner->detached.value(0).program, u"xdg-open"_s);
        QCOMPARE(m_runner->detached.value(0).arguments, QStringList{home.filePath(u"Desktop"_s)});
    }

    void windowsScan_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("scanned") << Answer{{u"LAST"_s, u"JPEG"_s}, {u"STDOUT"_s, u"ok"_s}} << QString()
                                 << QByteArray("JPEG");
        QTest::newRow("cancelled") << Answer() << QString() << QByteArray();
        QTest::newRow("no scanner")
            << Answer{{u"EXIT"_s, u"2"_s}, {u"STDERR"_s, u"Exception 0x80210015\nmore"_s}}
            << u"Δεν βρέθηκε σαρωτής. Είναι συνδεδεμένος και ανοιχτός;"_s << QByteArray();
        QTest::newRow("no WIA") << Answer{{u"EXIT"_s, u"2"_s}, {u"STDERR"_s, u"No WIA device"_s}}
                                << u"Δεν βρέθηκε σαρωτής. Είναι συνδεδεμένος και ανοιχτός;"_s << QByteArray();
        QTest::newRow("other") << Answer{{u"EXIT"_s, u"2"_s}, {u"STDERR"_s, u"  Paper jam  \nat x"_s}}
                               << u"Η σάρωση δεν έγινε: Paper jam"_s << QByteArray();
    }
    void windowsScan()
    {
        QFETCH(Answer, answer);
        QFETCH(QString, failure);
        QFETCH(QByteArray, bytes);
        m_runner->answer(answer);
        const Scanner scanner(on(DesktopPlatform::Windows));
        if (!failure.isEmpty()) {
            QCOMPARE(failureOf(scanner.scan()), failure);
        } else {
            const std::optional<QByteArray> scanned = syncAwait(scanner.scan());
            QCOMPARE(scanned.has_value(), !bytes.isEmpty());
            QCOMPARE(scanned.value_or(QByteArray()), bytes);
        }
        const QStringList arguments = argumentsOf(m_runner->runs().value(0));
        QCOMPARE(arguments.mid(0, 5),
                 (QStringList{u"-NoProfile"_s, u"-STA"_s, u"-ExecutionPolicy"_s, u"Bypass"_s, u"-File"_s}));
        QVERIFY(arguments.value(5).endsWith(u"\\tallibo_scan.ps1"_s));
        QVERIFY(QRegularExpression(u"\\\\tallibo_scan_\\d+\\.jpg$"_s).match(arguments.value(6)).hasMatch());
        QVERIFY(!QFileInfo::exists(QString(arguments.value(6)).replace(u'\\', u'/')));
        QVERIFY(m_runner->runs().value(0).value(u"script"_s).toString().contains(
            u"ShowAcquireImage(1, 1, 0, '{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}', $false, $true, $false)"_s));
    }

    void linuxScanWithoutSaneIsNotAvailable()
    {
        if (!QStandardPaths::findExecutable(u"scanimage"_s).isEmpty())
            QSKIP("scanimage is installed");
        QCOMPARE(failureOf(Scanner(on(DesktopPlatform::Linux)).scan()),
                 u"Η σάρωση δεν είναι διαθέσιμη σε αυτό το σύστημα."_s);
    }

    void quickAssist()
    {
        FileOpener(on(DesktopPlatform::Windows)).openQuickAssist();
        QCOMPARE(m_runner->detached.value(0).program, u"explorer"_s);
        QCOMPARE(m_runner->detached.value(0).arguments, QStringList{u"ms-quick-assist:"_s});
        QVERIFY_THROWS_EXCEPTION(DesktopError, FileOpener(on(DesktopPlatform::Linux)).openQuickAssist());
    }

    void defaultExportFolder()
    {
        qputenv("USERPROFILE", "C:\\Users\\Άννα");
        QCOMPARE(defaultExportDir(DesktopPlatform::Windows), u"C:\\Users\\Άννα\\Documents\\Παραγγελίες Excel"_s);
        qunsetenv("USERPROFILE");
        QCOMPARE(defaultExportDir(DesktopPlatform::Linux),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/Παραγγελίες Excel"_s);
    }

    void ollamaStartsAndIsProbed()
    {
        HttpStandIn server({response(503, ""), response(404, ""), response(200, "{\"models\":[]}")});
        const QString program = m_dir.filePath(u"ollama"_s);
        QFile(program).open(QIODevice::WriteOnly);
        QVERIFY(syncAwait(OllamaStarter(on(DesktopPlatform::Linux), program, server.url(u"/api/tags"_s)).start()));
        QCOMPARE(server.requests, 3);
        QCOMPARE(m_runner->detached.size(), 1);
        QCOMPARE(m_runner->detached[0].program, program);
        QCOMPARE(m_runner->detached[0].arguments, QStringList{u"serve"_s});
        QCOMPARE(m_runner->detached[0].environment,
                 (Answer{{u"OLLAMA_VULKAN"_s, u"1"_s}, {u"OLLAMA_IGPU_ENABLE"_s, u"1"_s}}));

        QVERIFY(!syncAwait(OllamaStarter(on(DesktopPlatform::Linux), m_dir.filePath(u"missing"_s)).start()));
        QCOMPARE(m_runner->detached.size(), 1);
    }

    void machineCodeOnLinux()
    {
        QFile file(u"/etc/machine-id"_s);
        if (!file.open(QIODevice::ReadOnly) || file.readAll().trimmed().isEmpty())
            QSKIP("no machine id here");
        file.seek(0);
        const QByteArray id = file.readAll().trimmed();
        const std::optional<QString> code = machineCode(DesktopPlatform::Linux);
        QVERIFY(code);
        QCOMPARE(code->size(), 32);
        QVERIFY(!QString::fromLatin1(id).contains(*code) && !code->contains(QString::fromLatin1(id.left(8))));
        QCOMPARE(machineCode(DesktopPlatform::Linux), code);
        QCOMPARE(BackendDesktopServices(on(DesktopPlatform::Linux)).desktopMachineCode(), code);
    }

    void installUpdateChecksTheDownload_data()
    {
        const QByteArray package = zipOf({{"install_windows.ps1", "param([switch]$Quiet)"}, {"app/x.dll", "dll"}});
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("withProgress");
        const QString notHere = u"Η εγκατάσταση ενημερώσεων δεν είναι διαθέσιμη σε αυτό το σύστημα."_s;
        const QString bad = u"Το αρχείο της ενημέρωσης δεν κατέβηκε σωστά. Δοκιμάστε ξανά."_s;
        const qint64 size = package.size();
        QTest::newRow("intact, unpacked") << response(200, package) << sha256Of(package) << size << notHere << true;
        QTest::newRow("no length") << response(200, package, false) << sha256Of(package) << size << notHere << true;
        QTest::newRow("digest in upper case") << response(200, package) << sha256Of(package).toUpper() << size << bad
                                              << true;
        QTest::newRow("shorter than announced") << response(200, package.left(20), true, package.size())
                                                << sha256Of(package.left(20)) << size << bad << true;
        QTest::newRow("longer than the release") << response(200, package) << sha256Of(package) << size - 1 << bad
                                                 << false;
        QTest::newRow("not found") << response(404, "gone") << sha256Of(package) << size
                                   << u"Η λήψη της ενημέρωσης απέτυχε (404)."_s << false;
        const QByteArray noInstaller = zipOf({{"readme.txt", "x"}});
        QTest::newRow("no installer") << response(200, noInstaller) << sha256Of(noInstaller)
                                      << qint64(noInstaller.size()) << u"Το αρχείο της ενημέρωσης δεν ανοίγει."_s
                                      << true;
        const QByteArray escaping = zipOf({{"install_windows.ps1", "x"}, {"../../escape.txt", "x"}});
        QTest::newRow("entry outside the folder") << response(200, escaping) << sha256Of(escaping)
                                                  << qint64(escaping.size())
                                                  << u"Το αρχείο της ενημέρωσης δεν ανοίγει."_s << true;
    }
    void installUpdateChecksTheDownload()
    {
        QFETCH(QByteArray, served);
        QFETCH(QString, sha256);
        QFETCH(qint64, size);
        QFETCH(QString, failure);
        QFETCH(bool, withProgress);
        HttpStandIn server({served});
        const QStringList downloads{u"tallibo_update_*"_s};
        const QStringList before = QDir::temp().entryList(downloads, QDir::Dirs);
        QList<double> fractions;
        bool quit = false;
        const UpdateInstaller installer(on(DesktopPlatform::Linux), [&quit] { quit = true; });
        QCOMPARE(failureOf(installer.installUpdate(releaseOf(server.url(u"/Tallibo-windows.zip"_s), sha256, size),
                                                   [&fractions](double fraction) { fractions.append(fraction); })),
                 failure);
        QVERIFY(!quit);
        QCOMPARE(!fractions.isEmpty(), withProgress);
        if (withProgress) {
            QVERIFY(std::is_sorted(fractions.cbegin(), fractions.cend()));
            QVERIFY(fractions.last() <= 1.0);
        }
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + u"/escape.txt"_s));
        // A failed update leaves nothing behind.
        QCOMPARE(QDir::temp().entryList(downloads, QDir::Dirs), before);
    }

    void windowsUpdateIsExpandedAndItsInstallerStarted_data()
    {
        QTest::addColumn<bool>("withInstaller");
        QTest::newRow("installer unpacked") << true;
        QTest::newRow("no installer") << false;
    }
    void windowsUpdateIsExpandedAndItsInstallerStarted()
    {
        QFETCH(bool, withInstaller);
        // A temporary folder with a quote in its path: the command keeps it inside its literal.
        const QTemporaryDir dir;
        const QString temp = dir.filePath(u"O'Neil $x"_s);
        QDir().mkpath(temp);
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        if (withInstaller)
            m_runner->answer({{u"UNPACK"_s, u"install_windows.ps1"_s}});
        const QByteArray package = "zip bytes";
        HttpStandIn server({response(200, package)});
        bool quit = false;
        const UpdateInstaller installer(on(DesktopPlatform::Windows), [&quit] { quit = true; });
        const QString failure =
            failureOf(installer.installUpdate(releaseOf(server.url(u"/p.zip"_s), sha256Of(package), package.size()), {}));
        qputenv("TMPDIR", oldTemp);

        QCOMPARE(failure, withInstaller ? u"(no failure)"_s : u"Το αρχείο της ενημέρωσης δεν ανοίγει."_s);
        QCOMPARE(quit, withInstaller);
        const QStringList downloads = QDir(temp).entryList({u"tallibo_update_*"_s}, QDir::Dirs);
        QCOMPARE(downloads.size(), withInstaller ? 1 : 0);
        const QStringList arguments = argumentsOf(m_runner->runs().value(0));
        QCOMPARE(arguments.mid(0, 2), (QStringList{u"-NoProfile"_s, u"-Command"_s}));
        QVERIFY2(QRegularExpression(u"^Expand-Archive -LiteralPath '.*O''Neil \\$x\\\\tallibo_update_\\w+\\\\Tallibo-windows\\.zip' "
                                    u"-DestinationPath '.*O''Neil \\$x\\\\tallibo_update_\\w+\\\\Tallibo-windows' -Force$"_s)
                     .match(arguments.value(2))
                     .hasMatch(),
                 qPrintable(arguments.value(2)));
        if (!withInstaller) {
            QVERIFY(m_runner->detached.isEmpty());
            return;
        }
        const QString folder = QString(temp + u'/' + downloads[0] + u"/Tallibo-windows"_s).replace(u'/', u'\\');
        QCOMPARE(m_runner->detached.size(), 1);
        QCOMPARE(m_runner->detached[0].program, u"powershell"_s);
        QCOMPARE(m_runner->detached[0].arguments,
                 (QStringList{u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"Bypass"_s, u"-WindowStyle"_s, u"Hidden"_s,
                              u"-File"_s, folder + u"\\install_windows.ps1"_s, u"-Quiet"_s}));
    }
};

TESSARO_TEST_GUILESS_MAIN(TestBackendIo)
#include "test_backend_io.moc"

#include "order_intake/desktop/older_desktop_data.h"
#include "tests/support/coro_wait.h"
#include "tests/support/powershell_standin.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::StandInRunner;
using test_support::syncAwait;

namespace {

// Cannot start any program, like a computer without PowerShell.
class NoProgramRunner final : public platform::ProcessRunner
{
public:
    QCoro::Task<platform::ProcessResult> run(platform::ProcessCommand) override
    {
        throw platform::ProcessStartError(u"powershell is missing"_s);
        co_return platform::ProcessResult();
    }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class OlderDesktopDataTest : public QObject
{
    Q_OBJECT

private:
    QString old(const QString &name) const { return m_dir->filePath(u"Tallibo/"_s + name); }
    QString oldFolder() const { return m_dir->filePath(u"Tallibo"_s); }
    Desktop windows() const { return Desktop{m_runner, DesktopPlatform::Windows}; }

    void writeConfig(const QJsonObject &config)
    {
        writeFile(old(u"config.json"_s), QJsonDocument(config).toJson());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<StandInRunner> m_runner;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_runner = std::make_shared<StandInRunner>(m_dir->filePath(u"log"_s));
        m_runner->answer({{u"ECHO_IN"_s, u"1"_s}});
    }

    void gathersTheOldFolder()
    {
        const QString elsewhere = m_dir->filePath(u"ERP/items.xlsx"_s);
        writeFile(elsewhere, "items");
        writeFile(old(u"pelates.xlsx"_s), "customers");
        writeFile(old(u"branding/logo.png"_s), "logo");
        writeFile(old(u"learned.json"_s), R"({"A": {"code": "1"}})");
        writeFile(old(u"customers_by_email.json"_s), "not json");
        QJsonObject mail2;
        mail2.insert(u"imap_password"_s, u"cDI="_s);
        QJsonObject config;
        config.insert(u"items_file"_s, elsewhere);
        config.insert(u"boxes_file"_s, u"missing.xlsx"_s);
        config.insert(u"customers_file"_s, u"pelates.xlsx"_s);
        config.insert(u"imap_password"_s, u"cDE="_s);
        config.insert(u"ocr_api_key"_s, u"b2Ny"_s);
        config.insert(u"relay_key"_s, u""_s);
        config.insert(u"mail2"_s, mail2);
        writeConfig(config);

        const std::optional<DesktopImport> record = syncAwait(desktopImport(windows(), oldFolder()));

        QVERIFY(record);
        QCOMPARE(record->config, config);
        // The stand-in hands back what it was given: only the values that are there,
        // under the names of the new secrets; the old AI key stands in for Claude's.
        const QHash<QString, QString> expected{{u"imap_password"_s, u"cDE="_s},
                                               {u"imap2_password"_s, u"cDI="_s},
                                               {u"ai_key_claude"_s, u"b2Ny"_s}};
        QCOMPARE(record->secrets, expected);
        QCOMPARE(record->files.keys(), (QList<ErpFile>{ErpFile::items, ErpFile::customers}));
        QCOMPARE(record->files.value(ErpFile::items).bytes, QByteArray("items"));
        QCOMPARE(record->files.value(ErpFile::items).path, elsewhere);
        QVERIFY(record->files.value(ErpFile::items).modifiedMs > 0);
        QCOMPARE(record->files.value(ErpFile::customers).path, u"pelates.xlsx"_s);
        QCOMPARE(record->logo, QByteArray("logo"));
        QCOMPARE(record->learned.toObject().value(u"A"_s).toObject().value(u"code"_s).toString(), u"1"_s);
        QVERIFY(record->senders.isUndefined());

        // The values reach the script through a file of its private folder, which is gone.
        const QList<QJsonObject> runs = m_runner->runs();
        QCOMPARE(runs.size(), 1);
        const QJsonArray arguments = runs.first().value(u"arguments"_s).toArray();
        QVERIFY(runs.first().value(u"script"_s).toString().contains(u"DataProtectionScope]::CurrentUser"_s));
        const QString input = arguments.at(arguments.size() - 1).toString();
        QCOMPARE(arguments.at(arguments.size() - 2).toString(), u"-In"_s);
        QVERIFY(!QFile::exists(input));
    }

    void secretsAreLeftOutWhenTheAnswerIsNoObject()
    {
        QJsonObject config;
        config.insert(u"imap_password"_s, u"cDE="_s);
        writeConfig(config);
        m_runner->answer({{u"STDOUT"_s, u"Exception calling Unprotect"_s}, {u"EXIT"_s, u"1"_s}});

        const std::optional<DesktopImport> record = syncAwait(desktopImport(windows(), oldFolder()));

        QVERIFY(record);
        QVERIFY(record->secrets.isEmpty());
    }

    void noProtectedValuesStartNoProgram()
    {
        QJsonObject config;
        config.insert(u"days"_s, 3);
        writeConfig(config);
        const std::optional<DesktopImport> record = syncAwait(desktopImport(windows(), oldFolder()));
        QVERIFY(record && record->secrets.isEmpty());
        QVERIFY(m_runner->runs().isEmpty());
    }

    void nothingToImport_data()
    {
        QTest::addColumn<QByteArray>("config"); // empty: no file
        QTest::addColumn<bool>("onWindows");
        QTest::newRow("no old folder") << QByteArray() << true;
        QTest::newRow("configuration not an object") << QByteArray("[1, 2]") << true;
        QTest::newRow("configuration not JSON") << QByteArray("{") << true;
        QTest::newRow("not the Windows desktop") << QByteArray("{}") << false;
    }

    void nothingToImport()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, onWindows);
        if (!config.isEmpty())
            writeFile(old(u"config.json"_s), config);
        const Desktop desktop{m_runner, onWindows ? DesktopPlatform::Windows : DesktopPlatform::Linux};
        QVERIFY(!syncAwait(desktopImport(desktop, oldFolder())));
    }

    void powerShellThatDoesNotStartFailsTheImport()
    {
        QJsonObject config;
        config.insert(u"relay_key"_s, u"cjE="_s);
        writeConfig(config);
        const Desktop desktop{std::make_shared<NoProgramRunner>(), DesktopPlatform::Windows};
        QVERIFY_THROWS_EXCEPTION(platform::ProcessStartError, syncAwait(desktopImport(desktop, oldFolder())));
    }

    void oldFilesAreFoundByTheirPaths()
    {
        writeFile(old(u"branding/logo.png"_s), "logo");
        QCOMPARE(readOldFile(oldFolder(), u"branding\\logo.png"_s), QByteArray("logo"));
        QCOMPARE(readOldFile(oldFolder(), u"branding/logo.png"_s), QByteArray("logo"));
        QCOMPARE(readOldFile(oldFolder(), old(u"branding/logo.png"_s)), QByteArray("logo"));
        QVERIFY(!readOldFile(oldFolder(), u"branding\\none.png"_s));
        // A drive path is taken as it stands, never under the old folder.
        QVERIFY(!readOldFile(oldFolder(), u"C:\\Tallibo\\branding\\logo.png"_s));
    }
};

TESSARO_TEST_GUILESS_MAIN(OlderDesktopDataTest)
#include "test_older_desktop_data.moc"

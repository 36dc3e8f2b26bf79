#include "order_intake/app/storage.h"
#include "tests/order_intake/app/file_size_limit.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

const QString suiteA = u"suite_"_s + QString(64, u'a');
const QString suiteB = u"suite_"_s + QString(64, u'b');

} // namespace

class StorageTest : public QObject
{
    Q_OBJECT

private:
    StorageFolders folders() const { return {prefs(), support()}; }
    QString prefs() const { return m_root->path() + u"/prefs"_s; }
    QString support() const { return m_root->path() + u"/support"_s; }

    std::unique_ptr<Storage> started(const QString &storageNamespace,
                                     std::optional<StorageFolders> where = std::nullopt)
    {
        auto storage = std::make_unique<Storage>(storageNamespace, m_secrets, where ? where : folders());
        syncAwait(storage->init());
        return storage;
    }

    // Every file under the temporary root whose bytes contain the text.
    QStringList filesContaining(const QString &text) const
    {
        QStringList found;
        QDirIterator it(m_root->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
                found.append(file.fileName());
        }
        return found;
    }

    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<MemorySecretStore> m_secrets;

private Q_SLOTS:
    void initTestCase()
    {
        // The platform's folders, when a test asks for them, lie in the temporary home.
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + u"/config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + u"/data"_s).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_secrets = std::make_shared<MemorySecretStore>();
    }

    void namespaces_data()
    {
        QTest::addColumn<QString>("storageNamespace");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("suite account") << suiteA << true;
        QTest::newRow("all allowed characters") << u"aZ09_-"_s << true;
        QTest::newRow("space") << u"suite a"_s << false;
        QTest::newRow("colon") << u"suite:a"_s << false;
        QTest::newRow("path") << u"../other"_s << false;
        QTest::newRow("slash") << u"a/b"_s << false;
        QTest::newRow("final line feed") << u"suite_a\n"_s << false;
        QTest::newRow("greek letter") << u"suite_α"_s << false;
    }

    void namespaces()
    {
        QFETCH(QString, storageNamespace);
        QFETCH(bool, valid);
        if (valid) {
            QCOMPARE(Storage(storageNamespace, m_secrets).storageNamespace(), storageNamespace);
            return;
        }
        try {
            Storage storage(storageNamespace, m_secrets);
            QFAIL("the namespace was accepted");
        } catch (const InvalidStorageNamespace &error) {
            QCOMPARE(error.message(), u"Invalid storage namespace"_s);
        }
    }

    void keysAndFoldersOfANamespace_data()
    {
        QTest::addColumn<QString>("storageNamespace");
        QTest::addColumn<QString>("keyPrefix");
        QTest::addColumn<QString>("documentFile");
        QTest::addColumn<QString>("dataFolder");
        QTest::newRow("stand-alone") << QString() << QString() << u"settings.json"_s << QString();
        QTest::newRow("account") << suiteA << suiteA + u':' << suiteA + u"%3Asettings.json"_s
                                 << u"/"_s + suiteA;
    }

    void keysAndFoldersOfANamespace()
    {
        QFETCH(QString, storageNamespace);
        QFETCH(QString, keyPrefix);
        QFETCH(QString, documentFile);
        QFETCH(QString, dataFolder);
        const auto storage = started(storageNamespace);

        QCOMPARE(storage->scopedKey(u"settings"_s), keyPrefix + u"settings"_s);
        syncAwait(storage->writeJson(u"settings"_s, QJsonObject{{u"days"_s, 5}}));
        QCOMPARE(QDir(prefs()).entryList(QDir::Files), QStringList{documentFile});
        syncAwait(storage->setSecret(u"imap_password"_s, u"x"_s));
        QCOMPARE(m_secrets->secrets.keys(), QStringList{keyPrefix + u"imap_password"_s});

        QCOMPARE(storage->dataDir(), support() + dataFolder);
        QCOMPARE(storage->scanDir(), support() + dataFolder + u"/scans"_s);
        syncAwait(storage->writeFile(ErpFile::boxes, QByteArray("boxes")));
        syncAwait(storage->writeLogo(QByteArray("png")));
        QVERIFY(QFileInfo::exists(support() + dataFolder + u"/boxes.xlsx"_s));
        QVERIFY(QFileInfo::exists(support() + dataFolder + u"/logo.png"_s));
        syncAwait(storage->writeFile(ErpFile::boxes, std::nullopt));
        QVERIFY(!QFileInfo::exists(support() + dataFolder + u"/boxes.xlsx"_s));
        QCOMPARE(syncAwait(storage->readFile(ErpFile::boxes)), std::nullopt);
    }

    void namespacesKeepTheirOwnData()
    {
        // The stand-alone data folder is the parent of the accounts' folders.
        const auto a = started(suiteA);
        const auto b = started(suiteB);
        const auto alone = started(QString());
        const QString password = u"κωδικός-Α-9f3e"_s;

        syncAwait(a->writeJson(u"learned"_s, QJsonObject{{u"*"_s, QJsonObject{{u"ΦΕΤΑ"_s, u"100"_s}}}}));
        syncAwait(a->setSecret(u"imap_password"_s, password));
        syncAwait(a->writeFile(ErpFile::items, QByteArray("items of A")));
        syncAwait(a->writeLogo(QByteArray("logo of A")));
        syncAwait(a->writeScan(u"20250301_101500.txt"_s, QByteArray("scan of A")));

        for (const Storage *other : {b.get(), alone.get()}) {
            QCOMPARE(syncAwait(other->readJson(u"learned"_s)), QJsonObject());
            QCOMPARE(syncAwait(other->secret(u"imap_password"_s)), std::nullopt);
            QCOMPARE(syncAwait(other->readFile(ErpFile::items)), std::nullopt);
            QCOMPARE(syncAwait(other->readLogo()), std::nullopt);
            QCOMPARE(syncAwait(other->readScan(u"20250301_101500.txt"_s)), std::nullopt);
            QCOMPARE(syncAwait(other->listScans()).size(), 0);
        }

        syncAwait(b->writeJson(u"learned"_s, QJsonObject{{u"*"_s, QJsonObject()}}));
        syncAwait(b->setSecret(u"imap_password"_s, u"b"_s));
        syncAwait(b->writeFile(ErpFile::items, QByteArray("items of B")));
        syncAwait(alone->writeFile(ErpFile::items, QByteArray("items alone")));

        QCOMPARE(syncAwait(a->readJson(u"learned"_s)),
                 (QJsonObject{{u"*"_s, QJsonObject{{u"ΦΕΤΑ"_s, u"100"_s}}}}));
        QCOMPARE(syncAwait(a->secret(u"imap_password"_s)), password);
        QCOMPARE(syncAwait(a->readFile(ErpFile::items)), QByteArray("items of A"));
        QCOMPARE(syncAwait(b->readFile(ErpFile::items)), QByteArray("items of B"));
        QCOMPARE(syncAwait(alone->readFile(ErpFile::items)), QByteArray("items alone"));
        QCOMPARE(syncAwait(a->readLogo()), QByteArray("logo of A"));
        QCOMPARE(syncAwait(a->readScan(u"20250301_101500.txt"_s)), QByteArray("scan of A"));
        const auto scans = syncAwait(a->listScans());
        QCOMPARE(scans.size(), 1);
        QCOMPARE(scans.first().name, u"20250301_101500.txt"_s);

        // A new Storage of the same namespace finds everything again.
        const auto again = started(suiteA);
        QCOMPARE(syncAwait(again->readJson(u"learned"_s)), syncAwait(a->readJson(u"learned"_s)));
        QCOMPARE(syncAwait(again->secret(u"imap_password"_s)), password);

        QCOMPARE(filesContaining(password), QStringList());
    }

    void damagedDocumentsReadEmpty_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("object") << QByteArray(R"({"ids":["b","a"]})")
                                << QJsonObject{{u"ids"_s, QJsonArray{u"b"_s, u"a"_s}}};
        QTest::newRow("array") << QByteArray("[1,2]") << QJsonObject();
        QTest::newRow("text") << QByteArray(R"("settings")") << QJsonObject();
        QTest::newRow("number") << QByteArray("3") << QJsonObject();
        QTest::newRow("not json") << QByteArray("days=3") << QJsonObject();
        QTest::newRow("cut short") << QByteArray(R"({"ids":["b",)") << QJsonObject();
        QTest::newRow("trailing garbage") << QByteArray(R"({"a":1} x)") << QJsonObject();
        QTest::newRow("empty") << QByteArray() << QJsonObject();
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00{", 4) << QJsonObject();
    }

    void damagedDocumentsReadEmpty()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QJsonObject, expected);
        const auto storage = started(QString());
        QFile file(prefs() + u"/sent.json"_s);
        QVERIFY(QDir().mkpath(prefs()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
        file.close();
        QCOMPARE(syncAwait(storage->readJson(u"sent"_s)), expected);
        QCOMPARE(syncAwait(storage->readJson(u"absent"_s)), QJsonObject());
    }

    void unreadableDocumentReadsEmpty()
    {
        const auto storage = started(QString());
        QVERIFY(QDir().mkpath(prefs() + u"/read.json"_s));
        QCOMPARE(syncAwait(storage->readJson(u"read"_s)), QJsonObject());
        QVERIFY_THROWS_EXCEPTION(platform::io_files::FileError, syncAwait(storage->writeJson(u"read"_s, QJsonObject())));
    }

    void failedDocumentWriteKeepsTheOld()
    {
        const auto storage = started(suiteA);
        const QJsonObject old{{u"ids"_s, QJsonArray{u"a"_s}}};
        syncAwait(storage->writeJson(u"sent"_s, old));

        QJsonArray many;
        for (int i = 0; i < 500; ++i)
            many.append(u"imap:INBOX:%1"_s.arg(i));
        bool failed = false;
        {
            FileSizeLimit limit(256);
            try {
                syncAwait(storage->writeJson(u"sent"_s, QJsonObject{{u"ids"_s, many}}));
            } catch (const platform::io_files::FileError &) {
                failed = true;
            }
        }
        QVERIFY(failed);
        QCOMPARE(syncAwait(storage->readJson(u"sent"_s)), old);
    }

    void secretStoreFailuresAreSwallowed()
    {
        const auto storage = started(suiteA);
        syncAwait(storage->setSecret(u"relay_key"_s, std::nullopt)); // nothing to delete
        syncAwait(storage->setSecret(u"relay_key"_s, u"k1"_s));

        m_secrets->failing = true;
        QCOMPARE(syncAwait(storage->secret(u"relay_key"_s)), std::nullopt);
        syncAwait(storage->setSecret(u"relay_key"_s, u"k2"_s));
        syncAwait(storage->setSecret(u"relay_key"_s, std::nullopt));
        m_secrets->failing = false;
        QCOMPARE(syncAwait(storage->secret(u"relay_key"_s)), u"k1"_s);

        syncAwait(storage->setSecret(u"relay_key"_s, std::nullopt));
        QCOMPARE(syncAwait(storage->secret(u"relay_key"_s)), std::nullopt);
        QVERIFY(m_secrets->secrets.isEmpty());
    }

    void withoutApplicationSupportFolder()
    {
        const auto storage = started(suiteA, StorageFolders{prefs(), std::nullopt});
        QCOMPARE(storage->dataDir(), std::nullopt);
        QCOMPARE(storage->scanDir(), std::nullopt);

        syncAwait(storage->writeFile(ErpFile::customers, QByteArray("c")));
        syncAwait(storage->writeLogo(QByteArray("l")));
        syncAwait(storage->writeScan(u"x.txt"_s, QByteArray("s")));
        QCOMPARE(syncAwait(storage->readFile(ErpFile::customers)), std::nullopt);
        QCOMPARE(syncAwait(storage->readLogo()), std::nullopt);
        QCOMPARE(syncAwait(storage->readScan(u"x.txt"_s)), std::nullopt);
        QCOMPARE(syncAwait(storage->listScans()).size(), 0);
        QVERIFY(!QFileInfo::exists(support()));

        // Documents do not need the data folder.
        syncAwait(storage->writeJson(u"device"_s, QJsonObject{{u"code"_s, u"d1"_s}}));
        QCOMPARE(syncAwait(storage->readJson(u"device"_s)), (QJsonObject{{u"code"_s, u"d1"_s}}));
    }

    void scans()
    {
        const auto storage = started(suiteA);
        const QString scanDir = *storage->scanDir();
        QVERIFY(!QFileInfo::exists(scanDir));

        syncAwait(storage->writeScan(u"20250301_101500.jpg"_s, QByteArray("photo")));
        syncAwait(storage->writeScan(u"20250301_101600.txt"_s, QByteArray("text")));
        QVERIFY(QDir().mkpath(scanDir + u"/sub"_s));
        QStringList names;
        for (const auto &entry : syncAwait(storage->listScans()))
            names.append(entry.name);
        names.sort();
        QCOMPARE(names, (QStringList{u"20250301_101500.jpg"_s, u"20250301_101600.txt"_s}));

        syncAwait(storage->writeScan(u"20250301_101500.jpg"_s, std::nullopt));
        QCOMPARE(syncAwait(storage->readScan(u"20250301_101500.jpg"_s)), std::nullopt);
        QCOMPARE(syncAwait(storage->listScans()).size(), 1);
    }

    void scanNamesStayInTheScanFolder()
    {
        const auto storage = started(suiteA);
        syncAwait(storage->writeScan(u"../items.xlsx"_s, QByteArray("not a workbook")));
        QCOMPARE(syncAwait(storage->readFile(ErpFile::items)), std::nullopt);
        QVERIFY(QFileInfo::exists(*storage->scanDir() + u"/items.xlsx"_s));
        QCOMPARE(syncAwait(storage->readScan(u"..\\items.xlsx"_s)), QByteArray("not a workbook"));

        QVERIFY_THROWS_EXCEPTION(platform::io_files::FileError, syncAwait(storage->writeScan(u".."_s, QByteArray("x"))));
        QVERIFY_THROWS_EXCEPTION(platform::io_files::FileError, syncAwait(storage->readScan(u"/"_s)));
    }

    void platformFolders()
    {
        Storage storage(suiteA, m_secrets);
        syncAwait(storage.init());
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(appData.startsWith(m_home.path()));
        QCOMPARE(storage.dataDir(), appData + u'/' + suiteA);

        syncAwait(storage.writeJson(u"read"_s, QJsonObject{{u"ids"_s, QJsonArray()}}));
        const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(config.startsWith(m_home.path()));
        QVERIFY(QFileInfo::exists(config + u"/preferences/"_s + suiteA + u"%3Aread.json"_s));

        // Files handed to other programs go to a folder of the user's own, not the shared temporary one.
        const auto temp = syncAwait(storage.tempDir());
        QVERIFY(temp && QFileInfo(*temp).isDir());
        QCOMPARE(*temp, QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u"/Tallibo"_s);
        QCOMPARE(QFileInfo(*temp).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }
};

TESSARO_TEST_GUILESS_MAIN(StorageTest)
#include "test_storage.moc"

/*
 * Makes encrypted backups of one in-memory-secret account and restores them into others, checking
 * what is carried over, what is left alone and what is refused. One source account is filled and
 * backed up once, before the first test; the tests then share that file and its source without
 * changing either. Restores go to fresh accounts in a temporary folder that is replaced before
 * each test function or data row. Refusals are judged by comparing a snapshot of the target's
 * files and secrets from before the restore with one taken after it. The byte format is
 * cross-checked in both directions against a Node script, and those checks are skipped where node
 * is not found.
 */
#include "order_intake/app/backup.h"
#include "order_intake/app/storage.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/openssl_at_exit.h"
#include "tests/support/test_main.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

// Non-ASCII on purpose: both sides must turn the password into the same bytes before deriving the
// key, which an ASCII password would not show.
const QString password = u"κωδικός-1"_s;
// Expected both when authentication fails and when a file decrypts correctly but its content is
// malformed.
const QString alteredMessage = u"Λάθος κωδικός (ή το αρχείο έχει αλλοιωθεί)."_s;
// Expected when the leading magic does not match or the file is shorter than 51 bytes, whatever
// the password.
const QString notBackupMessage = u"Το αρχείο δεν είναι αντίγραφο ασφαλείας του Tallibo (.tldata)."_s;

// The order matters twice: fillSource stores each name's index as its content, so company, at
// index 8, holds {"doc": 8}, and the format test expects the documents in the file in this same
// order.
const QStringList documentNames = {u"settings"_s, u"learned"_s,  u"senders"_s,   u"sent"_s,   u"read"_s,
                                   u"per_box"_s,  u"not_items"_s, u"ocr_fixes"_s, u"company"_s};
// Also the order in which the file lists secrets. All nine names appear there even when the source
// has no value for one, in which case the entry is null.
const QStringList secretNames = {u"company_settings"_s, u"imap_password"_s, u"imap2_password"_s,
                                 u"ms_refresh"_s,       u"pylon_password"_s, u"relay_key"_s,
                                 u"ai_key_claude"_s,    u"ai_key_gemini"_s,  u"ai_key_openai"_s};
// Unlike secrets, a file missing from the source gets no entry in the backup, and a restore
// deletes the target's copy of it.
const QStringList dataFileNames = {u"items.xlsx"_s, u"boxes.xlsx"_s, u"customers.xlsx"_s, u"logo.png"_s,
                                   u"stats.json"_s};

// All 256 byte values, including NUL and invalid UTF-8, so that content treated as text anywhere
// between the source file and the restored one would come out different.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Every file under a folder with its bytes, and every secret: what a failed
// restore must leave as it was.
struct Snapshot
{
    // Keyed by the path the iterator gives, root folder included, so two snapshots are comparable
    // only when taken of the same account folder.
    QMap<QString, QByteArray> files;
    QHash<QString, QString> secrets;

    // Equality covers names as well as contents, so a file or secret that was added or removed
    // counts as a change too.
    bool operator==(const Snapshot &) const = default;
};

// One account's storage in a folder of its own, with its secrets in memory.
class Account
{
public:
    // With dataFolder false the storage gets no data folder at all, which is different from an
    // empty one. The members are initialised in declaration order, and m_storage takes m_secrets,
    // so m_secrets has to stay declared before it.
    Account(const QString &root, const QString &storageNamespace, bool dataFolder)
        : m_root(root)
        , m_secrets(std::make_shared<MemorySecretStore>())
        , m_storage(storageNamespace, m_secrets,
                    StorageFolders{root + u"/prefs"_s,
                                   dataFolder ? std::optional<QString>(root + u"/support"_s) : std::nullopt})
    {
        // The storage is initialised here, so tests can read and write as soon as an account is
        // constructed.
        syncAwait(m_storage.init());
    }

    Storage &storage() { return m_storage; }
    void lockSecrets(bool locked) { m_secrets->failing = locked; }
    // The secret store knows entries by their namespaced key, so the plain name is converted with
    // scopedKey first; a plain name would not match in an account such as suite_b.
    void refuseSecret(const QString &name) { m_secrets->refusedKey = m_storage.scopedKey(name); }

    QJsonObject document(const QString &name) const { return syncAwait(m_storage.readJson(name)); }
    void setDocument(const QString &name, const QJsonObject &value) { syncAwait(m_storage.writeJson(name, value)); }
    std::optional<QString> secret(const QString &name) const { return syncAwait(m_storage.secret(name)); }
    void setSecret(const QString &name, const QString &value) { syncAwait(m_storage.setSecret(name, value)); }

    // A file of the data folder ("scans/x.jpg" for a stored scan).
    std::optional<QByteArray> file(const QString &name) const
    {
        // Dereferences the data folder without a check, so file and setFile may be called only on
        // an account built with dataFolder true.
        QFile file(*m_storage.dataDir() + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    void setFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = *m_storage.dataDir() + u'/' + name;
        // Creates the parent folder first, since opening a file for writing does not create
        // missing folders; "scans/x.txt" needs this in a new account.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    Snapshot snapshot() const
    {
        Snapshot snapshot;
        // Hidden files are included so that a temporary or partly written file left behind by a
        // refused restore also makes the snapshots differ.
        QDirIterator it(m_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                snapshot.files.insert(file.fileName(), file.readAll());
        }
        snapshot.secrets = m_secrets->secrets;
        return snapshot;
    }

private:
    QString m_root;
    std::shared_ptr<MemorySecretStore> m_secrets;
    Storage m_storage;
};

// The keys of a JSON text in the order they are written.
QStringList keysInOrder(const QByteArray &json)
{
    // Matches a quoted run directly followed by a colon, so string values, which are followed by a
    // comma or a brace, are passed over. It does not understand escaped quotes, which is enough
    // for the texts used here. Nested keys are returned in the same flat list: {"a":{"b":1}} gives
    // a, b.
    static const QRegularExpression key(u"\"([^\"]*)\":"_s);
    QStringList keys;
    for (const auto &match : key.globalMatch(QString::fromUtf8(json)))
        keys.append(match.captured(1));
    return keys;
}

} // namespace

// Tests build accounts under path(), so the same folder name, such as "target", can be used in
// many of them without state leaking from one to the next.
class BackupTest : public QObject
{
    Q_OBJECT

public:
    // Backups encrypt on the thread pool.
    static void initMain() { test_support::keepOpenSslUntilExit(); }

private:
    QString path(const QString &name) const { return m_dir->path() + u'/' + name; }

    // Everything a backup holds, and what it must leave out.
    static void fillSource(Account &source)
    {
        // Gives each document different content, so a restore that mixed up two names would be
        // noticed.
        for (qsizetype i = 0; i < documentNames.size(); ++i)
            source.setDocument(documentNames[i], QJsonObject{{u"doc"_s, int(i)}});
        // The device document, the corvana_session secret, the scan and ai_log.json are the
        // entries a backup must leave out. Their values differ from those in fillTarget, so a
        // leaked one would overwrite something recognisable.
        source.setDocument(u"device"_s, QJsonObject{{u"code"_s, u"source-device"_s}});
        source.setSecret(u"company_settings"_s, u"company-7"_s);
        source.setSecret(u"imap_password"_s, u"pw-ΑΒΓ"_s);
        source.setSecret(u"ai_key_claude"_s, u"claude-key"_s);
        source.setSecret(u"corvana_session"_s, u"source-session"_s);
        source.setFile(u"items.xlsx"_s, everyByte());
        source.setFile(u"customers.xlsx"_s, "customers");
        source.setFile(u"stats.json"_s, "{\"records\":[]}");
        source.setFile(u"scans/20250301_101500.txt"_s, "scan of the source");
        source.setFile(u"ai_log.json"_s, "[]");
    }

    // A target with state of its own that a restore replaces or must keep.
    static void fillTarget(Account &target)
    {
        // Overlaps the source on some names and goes beyond it on others: settings and items.xlsx
        // must be replaced, while relay_key, boxes.xlsx and logo.png have no value in the source
        // and must disappear.
        target.setDocument(u"settings"_s, QJsonObject{{u"days"_s, 3}});
        target.setDocument(u"learned"_s, QJsonObject{{u"old"_s, true}});
        target.setDocument(u"device"_s, QJsonObject{{u"code"_s, u"target-device"_s}});
        target.setSecret(u"relay_key"_s, u"old-relay"_s);
        target.setSecret(u"imap_password"_s, u"old-pw"_s);
        target.setSecret(u"corvana_session"_s, u"target-session"_s);
        target.setFile(u"items.xlsx"_s, "old items");
        target.setFile(u"boxes.xlsx"_s, "old boxes");
        target.setFile(u"logo.png"_s, "old logo");
        target.setFile(u"scans/20250302_090000.txt"_s, "scan of the target");
        target.setFile(u"ai_log.json"_s, "[1]");
    }

    // Node's own crypto and zlib: the format as an independent implementation writes it.
    std::optional<QByteArray> reference(const QStringList &arguments, const QByteArray &input) const
    {
        QProcess node;
        node.start(m_node, QStringList{QString::fromUtf8(BACKUP_REFERENCE_SCRIPT)} + arguments);
        node.write(input);
        // Closing the channel gives the script end of input; without it, a script that reads
        // standard input to its end would wait until the 60 second limit.
        node.closeWriteChannel();
        // A timeout, a crash and a non-zero exit code all give nullopt, with the script's error
        // output logged, so callers check the optional before using it.
        if (!node.waitForFinished(60000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
            qWarning() << node.readAllStandardError();
            return std::nullopt;
        }
        return node.readAllStandardOutput();
    }

    // The restore fails with the message and leaves the target as it was.
    void expectRefused(const QByteArray &file, const QString &message, const QString &passwordUsed = password)
    {
        // The target's namespace differs from the source's empty one, and it is filled before the
        // snapshot so there is existing state that a partial restore could damage.
        Account target(path(u"target"_s), u"suite_b"_s, true);
        fillTarget(target);
        const Snapshot before = target.snapshot();
        try {
            syncAwait(restoreBackup(target.storage(), file, passwordUsed));
            QFAIL("the file was restored");
        } catch (const BackupError &error) {
            // The exact message is compared because it is what tells a foreign file from a wrong
            // password or altered content. Any other exception type is not caught here and fails
            // the test.
            QCOMPARE(error.message(), message);
        }
        QVERIFY(target.snapshot() == before);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives for the whole run, unlike m_dir. It is declared before m_source, so the source account
    // is destroyed before its folder is removed.
    QTemporaryDir m_fixtures;
    std::unique_ptr<Account> m_source;
    QByteArray m_backup; // of m_source, made once
    QDate m_madeFrom;    // the days it was made between
    QDate m_madeUntil;
    QString m_node;

private Q_SLOTS:
    void initTestCase()
    {
        // Switches the standard locations to test ones before any storage exists, so nothing
        // resolved through QStandardPaths points at the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_fixtures.isValid());
        m_source = std::make_unique<Account>(m_fixtures.path() + u"/source"_s, QString(), true);
        fillSource(*m_source);
        // The day is taken before and after the backup, because a run that crosses midnight may
        // stamp either one.
        m_madeFrom = QDate::currentDate();
        m_backup = syncAwait(makeBackup(m_source->storage(), password));
        m_madeUntil = QDate::currentDate();
        // Gives an empty string when node is not on the path; the tests that need the reference
        // check for that and skip.
        m_node = QStandardPaths::findExecutable(u"node"_s);
    }

    void init()
    {
        // Qt Test calls this before each test function and before each data row. Assigning the new
        // folder destroys the previous QTemporaryDir, which removes its contents.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void restoresIntoAnotherAccount()
    {
        const Account &source = *m_source;
        Account target(path(u"target"_s), u"suite_b"_s, true);
        fillTarget(target);
        // The stored password must not be readable in the file; the literal is compared as UTF-8
        // bytes.
        QVERIFY(!m_backup.contains(QByteArray("pw-ΑΒΓ")));

        const QString date = syncAwait(restoreBackup(target.storage(), m_backup, password));
        QVERIFY2(date == m_madeFrom.toString(u"dd/MM/yyyy"_s) || date == m_madeUntil.toString(u"dd/MM/yyyy"_s),
                 qPrintable(date));

        // Comparing with the source covers absent entries too: a secret or file the source lacks
        // reads as nullopt there, so the target must give nullopt as well.
        for (const QString &name : documentNames)
            QCOMPARE(target.document(name), source.document(name));
        for (const QString &name : secretNames)
            QCOMPARE(target.secret(name), source.secret(name));
        QCOMPARE(target.secret(u"relay_key"_s), std::nullopt); // null in the backup deletes it
        for (const QString &name : dataFileNames)
            QCOMPARE(target.file(name), source.file(name));
        QCOMPARE(target.file(u"boxes.xlsx"_s), std::nullopt);
        QCOMPARE(target.file(u"logo.png"_s), std::nullopt);

        // What a backup does not hold stays as it was.
        QCOMPARE(target.document(u"device"_s), (QJsonObject{{u"code"_s, u"target-device"_s}}));
        QCOMPARE(target.secret(u"corvana_session"_s), u"target-session"_s);
        QCOMPARE(target.file(u"scans/20250302_090000.txt"_s), QByteArray("scan of the target"));
        QCOMPARE(target.file(u"scans/20250301_101500.txt"_s), std::nullopt);
        QCOMPARE(target.file(u"ai_log.json"_s), QByteArray("[1]"));
    }

    // A secret that cannot be read is never saved as "none", which a restore
    // would turn into a deletion; a restore that cannot write secrets says so.
    void lockedSecureStoreFails()
    {
        Account account(path(u"locked"_s), u"suite_c"_s, true);
        account.lockSecrets(true);
        // The account is empty, so the failure has to come from being unable to read the store and
        // not from any stored value.
        QVERIFY_THROWS_EXCEPTION(BackupError, syncAwait(makeBackup(account.storage(), password)));
        QVERIFY_THROWS_EXCEPTION(BackupError, syncAwait(restoreBackup(account.storage(), m_backup, password)));
    }

    // A secure store that refuses one secret part-way: the secrets written
    // before it are put back, and no document or file is written.
    void secretRefusedPartWayChangesNothing()
    {
        Account target(path(u"target"_s), u"suite_b"_s, true);
        fillTarget(target);
        // relay_key is sixth in secretNames, after imap_password, whose old value differs from the
        // one in the backup. Its own entry in the backup is null, so the refused step is a
        // deletion. A rollback that forgot imap_password would leave "pw-ΑΒΓ" where the snapshot
        // has "old-pw".
        target.refuseSecret(u"relay_key"_s);
        const Snapshot before = target.snapshot();
        try {
            syncAwait(restoreBackup(target.storage(), m_backup, password));
            QFAIL("the file was restored");
        } catch (const BackupError &error) {
            QCOMPARE(error.message(),
                     u"Η ασφαλής αποθήκη κωδικών του συστήματος δεν απαντά· η επαναφορά δεν ολοκληρώθηκε."_s);
        }
        QVERIFY(target.snapshot() == before);
    }

    void fileFormatMatchesAnIndependentImplementation()
    {
        if (m_node.isEmpty())
            QSKIP("node is not installed");

        // Our file opened by the reference: layout, key derivation, AAD, gzip, key order.
        const auto content = reference({u"open"_s, password}, m_backup);
        QVERIFY(content);
        // The flat list mirrors the nesting: each document name is followed by the doc key inside
        // it, and files lists only the three that fillSource created, without boxes.xlsx and
        // logo.png.
        QStringList expectedKeys{u"v"_s, u"app"_s, u"date"_s, u"json"_s};
        for (const QString &name : documentNames)
            expectedKeys << name << u"doc"_s;
        expectedKeys << u"secrets"_s << secretNames << u"files"_s << u"items.xlsx"_s << u"customers.xlsx"_s
                     << u"stats.json"_s;
        // Order is checked on the raw text because QJsonObject sorts its keys, so once parsed the
        // written order is lost.
        QCOMPARE(keysInOrder(*content), expectedKeys);
        const QJsonObject object = QJsonDocument::fromJson(*content).object();
        QCOMPARE(object.value(u"v"_s), QJsonValue(1));
        QCOMPARE(object.value(u"app"_s), QJsonValue(u"1.4.11"_s));
        QVERIFY(QDateTime::fromString(object.value(u"date"_s).toString(), Qt::ISODateWithMs).isValid());
        const QJsonObject secrets = object.value(u"secrets"_s).toObject();
        QCOMPARE(secrets.value(u"imap_password"_s), QJsonValue(u"pw-ΑΒΓ"_s));
        // An explicit null is required, not a missing key: a missing key would read as Undefined
        // and fail this comparison.
        QCOMPARE(secrets.value(u"relay_key"_s), QJsonValue(QJsonValue::Null));
        QCOMPARE(object.value(u"files"_s).toObject().value(u"items.xlsx"_s).toString(),
                 QString::fromLatin1(everyByte().toBase64()));

        // A file of the reference restored by us.
        const QJsonObject written{
            {u"v"_s, 1},
            {u"date"_s, u"2025-03-05T10:20:30.123456"_s},
            {u"json"_s, QJsonObject{{u"learned"_s, QJsonObject{{u"*"_s, QJsonObject{{u"ΦΕΤΑ"_s, u"100"_s}}}}}}},
            {u"secrets"_s, QJsonObject{{u"ai_key_openai"_s, u"sk-1"_s}}},
            {u"files"_s, QJsonObject{{u"logo.png"_s, QString::fromLatin1(everyByte().toBase64())}}},
        };
        const auto file = reference({u"seal"_s, password}, QJsonDocument(written).toJson());
        QVERIFY(file);
        Account target(path(u"target"_s), QString(), true);
        // The reference's file has no app key and holds just one document, one secret and one
        // file, so this also shows that a restore accepts partial content. The date comes back day
        // first: 2025-03-05 becomes 05/03/2025.
        QCOMPARE(syncAwait(restoreBackup(target.storage(), *file, password)), u"05/03/2025"_s);
        QCOMPARE(target.document(u"learned"_s), written[u"json"_s][u"learned"_s].toObject());
        QCOMPARE(target.secret(u"ai_key_openai"_s), u"sk-1"_s);
        QCOMPARE(target.file(u"logo.png"_s), everyByte());
    }

    void refusesAlteredOrForeignFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("passwordUsed");
        QTest::addColumn<QString>("message");
        // Inverts the lowest bit of one byte in a copy, so the byte is certain to change and
        // m_backup stays intact for the other rows. Negative offsets count from the end: -1 is the
        // last byte and -16 the first byte of the tag.
        const auto flipped = [this](qsizetype offset) {
            QByteArray file = m_backup;
            const qsizetype at = offset < 0 ? file.size() + offset : offset;
            file[at] = char(file[at] ^ 0x01);
            return file;
        };
        // The offsets below follow the layout: magic in bytes 0 to 6, salt in 7 to 22, nonce in 23
        // to 34, ciphertext from 35, and a tag in the last 16 bytes. Each part is hit at both
        // ends, so an error of one in a boundary shows up.
        QTest::newRow("wrong password") << m_backup << u"κωδικός-2"_s << alteredMessage;
        QTest::newRow("magic, first byte") << flipped(0) << password << notBackupMessage;
        QTest::newRow("magic, last byte") << flipped(6) << password << notBackupMessage;
        QTest::newRow("salt, first byte") << flipped(7) << password << alteredMessage;
        QTest::newRow("salt, last byte") << flipped(22) << password << alteredMessage;
        QTest::newRow("nonce, first byte") << flipped(23) << password << alteredMessage;
        QTest::newRow("nonce, last byte") << flipped(34) << password << alteredMessage;
        QTest::newRow("ciphertext, first byte") << flipped(35) << password << alteredMessage;
        QTest::newRow("ciphertext, last byte") << flipped(-17) << password << alteredMessage;
        QTest::newRow("tag, first byte") << flipped(-16) << password << alteredMessage;
        QTest::newRow("tag, last byte") << flipped(-1) << password << alteredMessage;
        QTest::newRow("empty") << QByteArray() << password << notBackupMessage;
        QTest::newRow("magic cut short") << m_backup.left(6) << password << notBackupMessage;
        QTest::newRow("magic only") << m_backup.left(7) << password << notBackupMessage;
        QTest::newRow("header only") << m_backup.left(35) << password << notBackupMessage;
        // The smallest possible file is 35 bytes of header plus a 16-byte tag with no ciphertext,
        // 51 in all. At 50 the length alone rules it out; at 51 it is tried and fails
        // authentication, hence the different message in the next row.
        QTest::newRow("one byte below the smallest file") << m_backup.left(50) << password << notBackupMessage;
        QTest::newRow("smallest file length") << m_backup.left(51) << password << alteredMessage;
        // Cutting or adding a byte shifts which 16 bytes are taken as the tag, so authentication
        // fails although the header is untouched.
        QTest::newRow("last byte cut") << m_backup.chopped(1) << password << alteredMessage;
        QTest::newRow("a byte appended") << m_backup + '\0' << password << alteredMessage;
        // The whole backup follows four foreign bytes, so the magic is present but not at offset
        // 0, where it is required.
        QTest::newRow("another tool's file") << QByteArray("PK\x03\x04").append(m_backup) << password << notBackupMessage;
    }

    void refusesAlteredOrForeignFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, passwordUsed);
        QFETCH(QString, message);
        expectRefused(file, message, passwordUsed);
    }

    void refusesDamagedContentBeforeWritingAnything_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("gzipped");
        // A good first entry in each: nothing of it may be written either.
        const QByteArray good = "\"json\":{\"settings\":{\"days\":9}},\"secrets\":{\"imap_password\":\"new\"}";
        // Well-formed JSON that was sealed without compression, so the missing gzip layer is the
        // sole reason to refuse it.
        QTest::newRow("not gzip") << "{" + good + "}" << false;
        QTest::newRow("not JSON") << "{" + good << true;
        QTest::newRow("not an object") << QByteArray("[1]") << true;
        QTest::newRow("documents not an object") << QByteArray("{\"json\":[]}") << true;
        QTest::newRow("document not an object")
            << QByteArray("{\"json\":{\"settings\":{\"days\":9},\"learned\":\"x\"}}") << true;
        // good already carries a secrets object, so this text has two. The second repeats
        // imap_password so that a sound entry still comes before the bad one inside it.
        QTest::newRow("secret neither text nor null")
            << "{" + good + ",\"secrets\":{\"imap_password\":\"new\",\"relay_key\":5}}" << true;
        QTest::newRow("file not base64") << "{" + good + ",\"files\":{\"items.xlsx\":\"**\"}}" << true;
        QTest::newRow("file not text") << "{" + good + ",\"files\":{\"stats.json\":12}}" << true;
    }

    void refusesDamagedContentBeforeWritingAnything()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, gzipped);
        std::optional<QByteArray> file;
        if (gzipped) {
            // These files are sealed with the right password and pass authentication, so the
            // refusal has to come from checking the content. Uncompressed content has to be sealed
            // by the reference, in its raw mode.
            file = encryptBackup(content, password);
        } else {
            if (m_node.isEmpty())
                QSKIP("node is not installed");
            file = reference({u"seal"_s, password, u"raw"_s}, content);
        }
        QVERIFY(file);
        expectRefused(*file, alteredMessage);
    }

    void dataFolderOnOneSideOnly()
    {
        // Made where there is no data folder: no files, and a restore deletes them.
        Account bare(path(u"bare"_s), QString(), false);
        bare.setDocument(u"settings"_s, QJsonObject{{u"days"_s, 5}});
        const QByteArray bareBackup = syncAwait(makeBackup(bare.storage(), password));
        // files must be present as an empty object, not left out or null.
        QCOMPARE(decryptBackup(bareBackup, password).value(u"files"_s), QJsonValue(QJsonObject()));

        Account target(path(u"target"_s), QString(), true);
        // Creates all five files, so the restore has one of each to delete.
        for (const QString &name : dataFileNames)
            target.setFile(name, name.toUtf8());
        syncAwait(restoreBackup(target.storage(), bareBackup, password));
        QCOMPARE(target.document(u"settings"_s), (QJsonObject{{u"days"_s, 5}}));
        for (const QString &name : dataFileNames)
            QCOMPARE(target.file(name), std::nullopt);

        // Restored where there is none: the documents only.
        Account other(path(u"other"_s), QString(), false);
        syncAwait(restoreBackup(other.storage(), m_backup, password));
        QCOMPARE(other.document(u"company"_s), (QJsonObject{{u"doc"_s, 8}}));
        // The backup does hold files here, but a target without a data folder must ignore them and
        // not create the folder.
        QVERIFY(!QFileInfo::exists(path(u"other/support"_s)));
    }

    void ignoresEntriesItDoesNotBackUp()
    {
        // Known sections filled with names outside the three lists, apart from sent. The file
        // contents are valid base64, so the name is the only ground for ignoring them.
        const QJsonObject content{
            {u"json"_s, QJsonObject{{u"device"_s, QJsonObject{{u"code"_s, u"x"_s}}}, {u"sent"_s, QJsonObject()}}},
            {u"secrets"_s, QJsonObject{{u"corvana_session"_s, u"x"_s}, {u"suite_pending"_s, u"x"_s}}},
            {u"files"_s, QJsonObject{{u"ai_log.json"_s, u"eA=="_s}, {u"../escape.txt"_s, u"eA=="_s}}},
        };
        Account target(path(u"target"_s), QString(), true);
        fillTarget(target);
        syncAwait(restoreBackup(target.storage(), encryptBackup(QJsonDocument(content).toJson(), password), password));
        QCOMPARE(target.document(u"device"_s), (QJsonObject{{u"code"_s, u"target-device"_s}}));
        QCOMPARE(target.secret(u"corvana_session"_s), u"target-session"_s);
        // The target had no such secret before, so nullopt shows that it was not created.
        QCOMPARE(target.secret(u"suite_pending"_s), std::nullopt);
        QCOMPARE(target.file(u"ai_log.json"_s), QByteArray("[1]"));
        // The data folder is target/support, so "../escape.txt" joined to it would land in
        // target/escape.txt.
        QVERIFY(!QFileInfo::exists(path(u"target/escape.txt"_s)));
    }

    void restoreGivesTheBackupDate_data()
    {
        QTest::addColumn<QJsonValue>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with microseconds") << QJsonValue(u"2025-03-05T10:20:30.123456"_s) << u"05/03/2025"_s;
        QTest::newRow("with milliseconds") << QJsonValue(u"2025-12-31T23:59:59.999"_s) << u"31/12/2025"_s;
        QTest::newRow("date only") << QJsonValue(u"2025-03-05"_s) << u"05/03/2025"_s;
        // Undefined marks the row in which the date key is left out of the content altogether.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("not a date") << QJsonValue(u"yesterday"_s) << QString();
        // A number is not read as a date even when its digits look like one; the result is an
        // empty string and the restore still succeeds.
        QTest::newRow("a number") << QJsonValue(20250305) << QString();
    }

    void restoreGivesTheBackupDate()
    {
        QFETCH(QJsonValue, date);
        QFETCH(QString, expected);
        QJsonObject content{{u"v"_s, 1}};
        if (!date.isUndefined())
            content.insert(u"date"_s, date);
        // No data folder and no json, secrets or files section: the date is reported even when
        // there is nothing to restore.
        Account target(path(u"target"_s), QString(), false);
        const QByteArray file = encryptBackup(QJsonDocument(content).toJson(), password);
        QCOMPARE(syncAwait(restoreBackup(target.storage(), file, password)), expected);
    }

    void fileNameOfADay()
    {
        // Times at both ends of the day, 23:59 and 00:00, show that the name uses the date as
        // given, with no shift to another time zone, and that day and month are padded to two
        // digits.
        QCOMPARE(backupFileName(QDateTime(QDate(2025, 3, 5), QTime(23, 59))), u"Tallibo-αντίγραφο-05-03-2025.tldata"_s);
        QCOMPARE(backupFileName(QDateTime(QDate(2026, 12, 31), QTime(0, 0))), u"Tallibo-αντίγραφο-31-12-2026.tldata"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(BackupTest)
#include "test_backup.moc"

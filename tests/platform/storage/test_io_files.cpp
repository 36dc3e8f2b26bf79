#include "platform/storage/io_files.h"
#include "tests/order_intake/app/file_size_limit.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

// The permissions of owner, group and others (Qt's own flags of "this user" left out).
QFile::Permissions modeOf(const QString &path)
{
    return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

} // namespace

class IoFilesTest : public QObject
{
    Q_OBJECT

private:
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }

    QTemporaryDir m_dir;

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }

    void writeReadAndDelete()
    {
        const QString file = path(u"a/b/c/items.xlsx"_s);
        QCOMPARE(platform::io_files::read(file), std::nullopt);

        platform::io_files::write(file, QByteArray("first"));
        QCOMPARE(platform::io_files::read(file), QByteArray("first"));
        platform::io_files::write(file, QByteArray("second, longer"));
        QCOMPARE(platform::io_files::read(file), QByteArray("second, longer"));
        platform::io_files::write(file, QByteArray());
        QCOMPARE(platform::io_files::read(file), QByteArray());

        platform::io_files::write(file, std::nullopt);
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(platform::io_files::read(file), std::nullopt);
        platform::io_files::write(file, std::nullopt); // deleting a missing file is no error
        platform::io_files::write(path(u"missing/x.bin"_s), std::nullopt);
        QVERIFY(!QFileInfo::exists(path(u"missing"_s)));
    }

    void failedWriteKeepsTheOldContent()
    {
        const QString file = path(u"kept/stats.json"_s);
        platform::io_files::write(file, QByteArray("old"));

        QString message;
        {
            FileSizeLimit limit(64);
            try {
                platform::io_files::write(file, QByteArray(4096, 'x'));
            } catch (const platform::io_files::FileError &error) {
                message = error.message();
            }
        }
        QVERIFY2(message.startsWith(u"Το αρχείο δεν γράφτηκε: "_s + file), qPrintable(message));
        QCOMPARE(platform::io_files::read(file), QByteArray("old"));
        // No half-written temporary file is left beside it.
        QCOMPARE(QDir(path(u"kept"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"stats.json"_s});
    }

    void platformErrorsPropagate()
    {
        QVERIFY(QDir().mkpath(path(u"folder"_s)));
        QVERIFY_THROWS_EXCEPTION(platform::io_files::FileError, platform::io_files::read(path(u"folder"_s)));

        platform::io_files::write(path(u"plain"_s), QByteArray("x"));
        QVERIFY_THROWS_EXCEPTION(platform::io_files::FileError, platform::io_files::write(path(u"plain/child.txt"_s), QByteArray("y")));
        QVERIFY_THROWS_EXCEPTION(platform::io_files::FileError, platform::io_files::write(path(u"folder"_s), QByteArray("y")));
    }

    void listPlainFilesOnly()
    {
        const QString folder = path(u"scans"_s);
        QCOMPARE(platform::io_files::list(folder).size(), 0);

        platform::io_files::write(folder + u"/20250301_101500.txt"_s, QByteArray("a"));
        platform::io_files::write(folder + u"/.hidden.jpg"_s, QByteArray("b"));
        platform::io_files::write(folder + u"/inner/deep.pdf"_s, QByteArray("c"));
        QVERIFY(QFile::link(folder + u"/20250301_101500.txt"_s, folder + u"/link.txt"_s));
        const QDateTime when = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        QFile stamped(folder + u"/20250301_101500.txt"_s);
        QVERIFY(stamped.open(QIODevice::ReadWrite));
        QVERIFY(stamped.setFileTime(when, QFileDevice::FileModificationTime));
        stamped.close();

        QSet<QString> names;
        for (const platform::io_files::FileEntry &entry : platform::io_files::list(folder)) {
            names.insert(entry.name);
            QCOMPARE(entry.modified, QFileInfo(folder + u'/' + entry.name).lastModified());
        }
        QCOMPARE(names, (QSet<QString>{u"20250301_101500.txt"_s, u".hidden.jpg"_s}));
        QCOMPARE(platform::io_files::modified(folder + u"/20250301_101500.txt"_s), when);
        QCOMPARE(platform::io_files::modified(folder + u"/gone.txt"_s), std::nullopt);
    }

    // What another user planted at the name in a folder both can write is
    // never followed nor replaced; the file written is this user's alone.
    void writeNewFileMakesAFileOfItsOwn_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("written");
        QTest::newRow("free name") << QString() << u"Tallibo-history.csv"_s;
        QTest::newRow("a file") << u"file"_s << u"Tallibo-history (2).csv"_s;
        QTest::newRow("a link to the user's file") << u"link"_s << u"Tallibo-history (2).csv"_s;
        QTest::newRow("a link to no file yet") << u"dangling link"_s << u"Tallibo-history (2).csv"_s;
    }

    void writeNewFileMakesAFileOfItsOwn()
    {
        QFETCH(QString, planted);
        QFETCH(QString, written);
        const QTemporaryDir dir;
        const auto at = [&](const QString &relative) { return dir.filePath(relative); };
        const QString shared = at(u"shared"_s);
        QVERIFY(QDir().mkpath(shared));
        const QString precious = at(u"precious.json"_s);
        io_files::write(precious, QByteArray("the user's own"));
        const QString name = u"Tallibo-history.csv"_s;
        if (planted == u"file"_s)
            io_files::write(shared + u'/' + name, QByteArray("planted"));
        else if (planted == u"link"_s)
            QVERIFY(QFile::link(precious, shared + u'/' + name));
        else if (planted == u"dangling link"_s)
            QVERIFY(QFile::link(at(u"nowhere.json"_s), shared + u'/' + name));

        const QString file = io_files::writeNewFile(shared, name, "date;customer\n");
        QCOMPARE(file, shared + u'/' + written);
        QCOMPARE(io_files::read(file), QByteArray("date;customer\n"));
        QCOMPARE(modeOf(file), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(io_files::read(precious), QByteArray("the user's own"));
        QVERIFY(!QFileInfo::exists(at(u"nowhere.json"_s)));
    }

    // In a folder the user picked the file takes the usual permissions, but a
    // planted link is still not followed.
    void newFileWithTheFolderDefaults()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString precious = dir.filePath(u"precious.json"_s);
        io_files::write(precious, QByteArray("the user's own"));
        const QString folder = dir.filePath(u"picked"_s);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(precious, folder + u"/order.xlsx"_s));
        const mode_t old = umask(022);
        const QString file = io_files::writeNewFile(folder, u"order.xlsx"_s, "PK", io_files::NewFileAccess::folderDefault);
        umask(old);
        QCOMPARE(file, folder + u"/order (2).xlsx"_s);
        QCOMPARE(modeOf(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QCOMPARE(io_files::read(precious), QByteArray("the user's own"));
#else
        QSKIP("permission bits are Unix's");
#endif
    }

    void privateFolders_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("failure");
        QTest::newRow("missing, with its parent") << QString() << QString();
        QTest::newRow("open to all") << u"open folder"_s << QString();
        QTest::newRow("a link to a folder") << u"link"_s << u"Ο φάκελος δεν είναι ιδιωτικός: "_s;
        QTest::newRow("a file") << u"file"_s << u"Ο φάκελος δεν δημιουργήθηκε: "_s;
        QTest::newRow("another user's") << u"someone else's"_s << u"Ο φάκελος δεν είναι ιδιωτικός: "_s;
    }

    void privateFolders()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, existing);
        QFETCH(QString, failure);
        const QTemporaryDir dir;
        const auto at = [&](const QString &relative) { return dir.filePath(relative); };
        const QString folder = at(u"run/user/Tallibo"_s);
        const QString elsewhere = at(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(elsewhere));
        if (!existing.isEmpty())
            QVERIFY(QDir().mkpath(at(u"run/user"_s)));
        if (existing == u"open folder"_s || existing == u"someone else's"_s) {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7777)));
        } else if (existing == u"link"_s) {
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (existing == u"file"_s) {
            io_files::write(folder, QByteArray("x"));
        }
        if (existing == u"someone else's"_s && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)
            QSKIP("only root hands a folder to another user");

        const QFile::Permissions elsewhereMode = modeOf(elsewhere);
        QString message;
        try {
            io_files::makePrivateFolder(folder);
        } catch (const io_files::FileError &error) {
            message = error.message();
        }
        if (!failure.isEmpty()) {
            QCOMPARE(message, failure + folder);
            QCOMPARE(modeOf(elsewhere), elsewhereMode); // a link is not followed
            return;
        }
        QCOMPARE(message, QString());
        QVERIFY(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
        QCOMPARE(modeOf(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#else
        QSKIP("folders of others are kept out by their permissions only on Unix");
#endif
    }

    void safeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"20250301_101500.jpg"_s << u"20250301_101500.jpg"_s;
        QTest::newRow("greek") << u"Παραγγελία 1.pdf"_s << u"Παραγγελία 1.pdf"_s;
        QTest::newRow("hidden") << u".hidden"_s << u".hidden"_s;
        QTest::newRow("parent path") << u"../settings.json"_s << u"settings.json"_s;
        QTest::newRow("windows path") << u"..\\..\\Windows\\x.ini"_s << u"x.ini"_s;
        QTest::newRow("absolute") << u"/etc/passwd"_s << u"passwd"_s;
        QTest::newRow("dot dot") << u".."_s << QString();
        QTest::newRow("dot") << u"."_s << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("folder") << u"scans/"_s << QString();
        QTest::newRow("forbidden characters") << u"a:b*c?\"<d>|.txt"_s << u"a_b_c___d__.txt"_s;
        QTest::newRow("control characters") << u"tab\there\nx"_s << u"tab_here_x"_s;
        QTest::newRow("trailing dots and spaces") << u"name. . "_s << u"name"_s;
        QTest::newRow("device") << u"CON"_s << u"_CON"_s;
        QTest::newRow("device with extension") << u"nul.tar.gz"_s << u"_nul.tar.gz"_s;
        QTest::newRow("numbered device") << u"com1.log"_s << u"_com1.log"_s;
        QTest::newRow("not a device") << u"COM0"_s << u"COM0"_s;
        QTest::newRow("device prefix") << u"console.txt"_s << u"console.txt"_s;
    }

    void safeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString safe = platform::io_files::safeFileName(name);
        QCOMPARE(safe, expected);
        if (!safe.isEmpty())
            QCOMPARE(QFileInfo(m_dir.path() + u'/' + safe).absolutePath(), m_dir.path());
    }
};

TESSARO_TEST_GUILESS_MAIN(IoFilesTest)
#include "test_io_files.moc"

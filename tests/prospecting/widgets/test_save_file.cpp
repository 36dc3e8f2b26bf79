#include "platform/storage/io_files.h"
#include "prospecting/widgets/save_file.h"
#include "prospecting/widgets/system_open.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// Saving a generated file through the (stand-in) save dialog.
class SaveFileTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_suggested;
    QString m_filter;
    QString m_choice;
    QList<QUrl> m_opened;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        prospecting::setSaveDialog([this](QWidget *, const QString &name, const QString &filter) {
            m_suggested = name;
            m_filter = filter;
            return m_choice;
        });
        prospecting::setSystemOpener([this](const QUrl &address) {
            m_opened.append(address);
            return true;
        });
    }

    void init() { m_opened.clear(); }

    void saves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("saved");
        QTest::newRow("forbidden characters") << u" Πελάτες: Αθήνα/Κέντρο "_s << u"xlsx"_s << u"Excel"_s << u"a.xlsx"_s
                                              << u"Πελάτες  Αθήνα Κέντρο.xlsx"_s << u"Excel (*.xlsx)"_s << u"a.xlsx"_s;
        QTest::newRow("capital extension kept") << u"x"_s << u"xlsx"_s << u"Excel"_s << u"b.XLSX"_s << u"x.xlsx"_s
                                                << u"Excel (*.xlsx)"_s << u"b.XLSX"_s;
        QTest::newRow("extension added") << u"x"_s << u"csv"_s << u"CSV"_s << u"c"_s << u"x.csv"_s << u"CSV (*.csv)"_s
                                         << u"c.csv"_s;
        QTest::newRow("every forbidden one") << u"a\\b/c:d*e?f\"g<h>i|j"_s << u"ics"_s << QString() << u"d.ics"_s
                                             << u"a b c d e f g h i j.ics"_s << u"ICS (*.ics)"_s << u"d.ics"_s;
    }

    void saves()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, label);
        QFETCH(QString, chosen);
        m_choice = m_folder.filePath(chosen);
        const auto path = prospecting::saveOrShareFile(nullptr, "bytes", extension, name, label);
        QTEST(m_suggested, "suggested");
        QTEST(m_filter, "filter");
        QFETCH(QString, saved);
        QCOMPARE(path, m_folder.filePath(saved));
        QCOMPARE(platform::io_files::read(*path), QByteArray("bytes"));
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(*path)});
    }

    void cancelledWritesNothing()
    {
        m_choice.clear();
        QCOMPARE(prospecting::saveOrShareFile(nullptr, "bytes", u"xlsx"_s, u"x"_s, u"Excel"_s), std::nullopt);
        QVERIFY(m_opened.isEmpty());
    }

    void writeFailureReachesTheCaller()
    {
        QFile blocker(m_folder.filePath(u"blocker"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_choice = m_folder.filePath(u"blocker/inside.xlsx"_s);
        QVERIFY_THROWS_EXCEPTION(platform::io_files::FileError,
                                 prospecting::saveOrShareFile(nullptr, "bytes", u"xlsx"_s, u"x"_s, u"Excel"_s));
        QVERIFY(m_opened.isEmpty());
    }
};

TESSARO_TEST_MAIN(SaveFileTest)
#include "test_save_file.moc"

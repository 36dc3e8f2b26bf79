#include "order_intake/app/state.h"
#include "platform/errors/format_error.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"
#include "tests/support/xlsx_builder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

QByteArray workbook(const QStringList &header, const QList<QVariantList> &rows)
{
    QList<QVariantList> all{QVariantList(header.cbegin(), header.cend())};
    all += rows;
    return test_support::XlsxBuilder().addSheet(u"Φύλλο1"_s, all).build();
}

QByteArray itemsBook(const QList<QVariantList> &rows)
{
    return workbook({u"Κωδικός"_s, u"Περιγραφή"_s}, rows);
}

QByteArray boxesBook(const QList<QVariantList> &rows)
{
    return workbook({u"Κωδικός"_s, u"Τεμ/Κιβώτιο"_s}, rows);
}

QByteArray customersBook(const QList<QVariantList> &rows)
{
    return workbook({u"Κωδικός"_s, u"Επωνυμία"_s}, rows);
}

// Two of three items name their pieces per box.
const QList<QVariantList> threeItems = {
    {u"A1"_s, u"ΝΕΡΟ 500ML ΚΙΒ 24 ΤΜΧ"_s}, {u"A2"_s, u"ΧΥΜΟΣ ΠΟΡΤΟΚΑΛΙ"_s}, {u"A3"_s, u"ΓΑΛΑ 6x1LT"_s}};

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

QSize sizeOf(const QByteArray &bytes)
{
    return QImage::fromData(bytes).size();
}

} // namespace

class StateCatalogTest : public QObject
{
    Q_OBJECT

private:
    StorageFolders folders() const { return {m_root->path() + u"/prefs"_s, m_root->path() + u"/support"_s}; }

    std::unique_ptr<AppState> makeState()
    {
        AppState::Services services{m_secrets, folders(), {}, {}};
        return std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
    }

    std::unique_ptr<AppState> started()
    {
        auto state = makeState();
        syncAwait(state->init());
        return state;
    }

    // The stored data, as another Storage over the same stores sees it.
    std::unique_ptr<Storage> stored()
    {
        auto storage = std::make_unique<Storage>(QString(), m_secrets, folders());
        syncAwait(storage->init());
        return storage;
    }
    std::optional<QByteArray> copyOf(ErpFile kind) { return syncAwait(stored()->readFile(kind)); }
    Settings savedSettings() { return Settings::fromJson(syncAwait(stored()->readJson(u"settings"_s))); }

    // A source workbook in the user's folder with the given modification time.
    QString writeSource(const QString &name, const QByteArray &bytes, const QDateTime &time)
    {
        const QString path = m_root->path() + u"/ERP/"_s + name;
        QDir().mkpath(m_root->path() + u"/ERP"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            qFatal("cannot write %s", qPrintable(path));
        if (!file.setFileTime(time, QFileDevice::FileModificationTime))
            qFatal("cannot set the time of %s", qPrintable(path));
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<MemorySecretStore> m_secrets;
    const QDateTime m_monday = QDateTime::fromMSecsSinceEpoch(1'765'000'000'123, Qt::UTC);
    const QDateTime m_tuesday = m_monday.addDays(1);

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_secrets = std::make_shared<MemorySecretStore>();
    }

    void importsEachWorkbook_data()
    {
        QTest::addColumn<ErpFile>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("summary");
        QTest::newRow("items") << ErpFile::items << itemsBook(threeItems) << qint64(3)
                               << u"3 είδη, 2 με τεμάχια ανά κιβώτιο"_s;
        QTest::newRow("boxes") << ErpFile::boxes << boxesBook({{u"A1"_s, 24}, {u"A2"_s, 6}, {u"A3"_s, u""_s}})
                               << qint64(2) << u"2 είδη"_s;
        QTest::newRow("customers") << ErpFile::customers
                                   << customersBook({{u"10"_s, u"ΜΑΡΚΕΤ ΠΑΠΑΔΟΠΟΥΛΟΣ"_s}, {u"11"_s, u"ΚΑΦΕ ΩΜΕΓΑ"_s}})
                                   << qint64(2) << u"2 πελάτες"_s;
    }

    void importsEachWorkbook()
    {
        QFETCH(ErpFile, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, count);
        QFETCH(QString, summary);
        const auto state = started();
        QSignalSpy changed(state.get(), &AppState::changed);

        QCOMPARE(syncAwait(state->importFile(kind, u"Εξαγωγή.xlsx"_s, bytes)), summary);
        QCOMPARE(copyOf(kind), std::optional<QByteArray>(bytes));
        const QString name = erpName(kind);
        for (const Settings &settings : {state->settings, savedSettings()}) {
            QCOMPARE(settings.fileNames.value(name), u"Εξαγωγή.xlsx"_s);
            QCOMPARE(settings.fileCounts.value(name), count);
            QVERIFY(!settings.filePaths.contains(name));
        }
        QVERIFY(!changed.isEmpty());
        // Only an items workbook makes a catalogue.
        QCOMPARE(state->catalog.has_value(), kind == ErpFile::items);
        QVERIFY(!state->error);
    }

    void unreadableWorkbookChangesNothing_data()
    {
        QTest::addColumn<ErpFile>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a workbook") << ErpFile::items << QByteArray("Κωδικός;Περιγραφή\nA1;ΝΕΡΟ\n");
        QTest::newRow("items without a name column")
            << ErpFile::items << workbook({u"Κωδικός"_s, u"Τιμή"_s}, {{u"A1"_s, 1.5}});
        QTest::newRow("boxes without a count column")
            << ErpFile::boxes << workbook({u"Κωδικός"_s, u"Περιγραφή"_s}, {{u"A1"_s, u"ΝΕΡΟ"_s}});
        QTest::newRow("customers without a name column")
            << ErpFile::customers << workbook({u"Κωδικός"_s, u"ΑΦΜ"_s}, {{u"10"_s, u"099999999"_s}});
    }

    void unreadableWorkbookChangesNothing()
    {
        QFETCH(ErpFile, kind);
        QFETCH(QByteArray, bytes);
        const auto state = started();
        const QByteArray good = kind == ErpFile::items ? itemsBook(threeItems)
            : kind == ErpFile::boxes                   ? boxesBook({{u"A1"_s, 24}})
                                                       : customersBook({{u"10"_s, u"ΜΑΡΚΕΤ"_s}});
        syncAwait(state->importFile(kind, u"good.xlsx"_s, good));
        const Settings before = state->settings;

        QVERIFY_THROWS_EXCEPTION(platform::FormatError, syncAwait(state->importFile(kind, u"bad.xlsx"_s, bytes)));
        QCOMPARE(copyOf(kind), std::optional<QByteArray>(good));
        QCOMPARE(state->settings, before);
        QCOMPARE(savedSettings(), before);
    }

    void itemsDropTheBoxesList()
    {
        const auto state = started();
        const QString boxesPath = writeSource(u"boxes.xlsx"_s, boxesBook({{u"A2"_s, 12}}), m_monday);
        const QString itemsPath = writeSource(u"items.xlsx"_s, itemsBook(threeItems), m_monday);
        syncAwait(state->importFileAt(ErpFile::boxes, boxesPath));
        syncAwait(state->importFileAt(ErpFile::items, itemsPath));

        QVERIFY(!copyOf(ErpFile::boxes));
        for (const Settings &settings : {state->settings, savedSettings()}) {
            QVERIFY(!settings.fileNames.contains(u"boxes"_s));
            QVERIFY(!settings.fileCounts.contains(u"boxes"_s));
            QVERIFY(!settings.filePaths.contains(u"boxes"_s));
        }
        QVERIFY(!state->catalog->item(u"A2"_s)->perBox);

        // Imported again after the items, the boxes apply.
        syncAwait(state->importFileAt(ErpFile::boxes, boxesPath));
        QCOMPARE(state->catalog->item(u"A2"_s)->perBox, 12.0);
        QCOMPARE(state->catalog->item(u"A1"_s)->perBox, 24.0); // from its name
    }

    void importFromAPath()
    {
        const auto state = started();
        const QString missing = m_root->path() + u"/ERP/Είδη.xlsx"_s;
        try {
            syncAwait(state->importFileAt(ErpFile::items, missing));
            QFAIL("imported a missing file");
        } catch (const platform::AppError &e) {
            QCOMPARE(e.message(), u"Δεν βρέθηκε το αρχείο "_s + missing);
        }
        QVERIFY(state->settings.fileNames.isEmpty() && state->settings.filePaths.isEmpty());

        // A name with a Windows separator counts as a path of its own.
        const QString path = writeSource(u"Pylon\\Είδη 2026.xlsx"_s, itemsBook(threeItems), m_monday);
        QCOMPARE(syncAwait(state->importFileAt(ErpFile::items, path)), u"3 είδη, 2 με τεμάχια ανά κιβώτιο"_s);
        for (const Settings &settings : {state->settings, savedSettings()}) {
            QCOMPARE(settings.fileNames.value(u"items"_s), u"Είδη 2026.xlsx"_s);
            QCOMPARE(settings.filePaths.value(u"items"_s), path);
            QCOMPARE(settings.fileCounts.value(u"items_time"_s), m_monday.toMSecsSinceEpoch());
        }
    }

    void startUpReimportsChangedSources()
    {
        const QString itemsPath = writeSource(u"items.xlsx"_s, itemsBook(threeItems), m_monday);
        const QString boxesPath = writeSource(u"boxes.xlsx"_s, boxesBook({{u"A2"_s, 12}}), m_monday);
        const QString customersPath =
            writeSource(u"customers.xlsx"_s, customersBook({{u"10"_s, u"ΜΑΡΚΕΤ"_s}}), m_monday);
        {
            const auto state = started();
            for (const auto &[kind, path] : {std::pair(ErpFile::items, itemsPath), std::pair(ErpFile::boxes, boxesPath),
                                             std::pair(ErpFile::customers, customersPath)})
                syncAwait(state->importFileAt(kind, path));
        }
        const QList<QVariantList> fourItems = threeItems + QList<QVariantList>{{u"A4"_s, u"ΚΑΦΕΣ"_s}};

        // New content under the old time: nothing is imported.
        writeSource(u"items.xlsx"_s, itemsBook(fourItems), m_monday);
        auto state = started();
        QVERIFY(!state->catalog->item(u"A4"_s));
        QCOMPARE(copyOf(ErpFile::items), std::optional<QByteArray>(itemsBook(threeItems)));

        // Only the customers changed: every source comes in again, the boxes after the items.
        writeSource(u"customers.xlsx"_s, customersBook({{u"10"_s, u"ΜΑΡΚΕΤ"_s}, {u"11"_s, u"ΚΑΦΕ"_s}}), m_tuesday);
        state = started();
        QVERIFY(state->catalog->item(u"A4"_s));
        QCOMPARE(state->catalog->item(u"A2"_s)->perBox, 12.0);
        QCOMPARE(state->customers->list().size(), 2);
        QCOMPARE(savedSettings().fileCounts.value(u"customers_time"_s), m_tuesday.toMSecsSinceEpoch());
        QCOMPARE(savedSettings().fileCounts.value(u"boxes"_s), qint64(1));
        QVERIFY(!state->error);

        // A source that fails keeps its old time and is tried at the next start;
        // a source that is gone is passed over.
        const QDateTime wednesday = m_tuesday.addDays(1);
        writeSource(u"items.xlsx"_s, itemsBook(threeItems), wednesday);
        writeSource(u"customers.xlsx"_s, QByteArray("damaged"), wednesday);
        QVERIFY(QFile::remove(boxesPath));
        state = started();
        QVERIFY(!state->catalog->item(u"A4"_s));
        QCOMPARE(state->customers->list().size(), 2);
        const Settings saved = savedSettings();
        QCOMPARE(saved.fileCounts.value(u"items_time"_s), wednesday.toMSecsSinceEpoch());
        QCOMPARE(saved.fileCounts.value(u"customers_time"_s), m_tuesday.toMSecsSinceEpoch());
        QCOMPARE(saved.filePaths.value(u"boxes"_s), boxesPath);
        QVERIFY(!copyOf(ErpFile::boxes));
    }

    void catalogueErrorStaysUntilTheCatalogueLoads()
    {
        syncAwait(stored()->writeFile(ErpFile::items, QByteArray("damaged copy")));
        const auto state = started();
        QVERIFY(!state->catalog);
        QVERIFY(state->error && state->error->startsWith(u"Ο κατάλογος δεν διαβάστηκε: "_s));
        const QString failure = *state->error;

        // Other imports leave the catalogue unread and the error in place.
        syncAwait(state->importFile(ErpFile::customers, u"c.xlsx"_s, customersBook({{u"10"_s, u"ΜΑΡΚΕΤ"_s}})));
        QCOMPARE(state->error, std::optional<QString>(failure));

        syncAwait(state->importFile(ErpFile::items, u"i.xlsx"_s, itemsBook(threeItems)));
        QVERIFY(state->catalog && state->customers);
        QVERIFY(!state->error);

        // A successful load does not clear a failure of the mail.
        state->error = u"Δεν ήταν δυνατή η ανάγνωση των email (fake).\nτέλος χρόνου"_s;
        syncAwait(state->loadCatalog());
        QVERIFY(state->error && state->error->startsWith(u"Δεν ήταν δυνατή"_s));
    }

    void removingTheItemsKeepsTheCustomers()
    {
        const auto state = started();
        const QString path = writeSource(u"items.xlsx"_s, itemsBook(threeItems), m_monday);
        syncAwait(state->importFileAt(ErpFile::items, path));
        syncAwait(state->importFile(ErpFile::customers, u"c.xlsx"_s, customersBook({{u"10"_s, u"ΜΑΡΚΕΤ"_s}})));

        syncAwait(state->removeFile(ErpFile::items));
        QVERIFY(!state->catalog);
        QVERIFY(state->customers);
        QVERIFY(!copyOf(ErpFile::items));
        for (const Settings &settings : {state->settings, savedSettings()}) {
            QVERIFY(!settings.fileNames.contains(u"items"_s));
            QVERIFY(!settings.fileCounts.contains(u"items"_s));
            QVERIFY(!settings.filePaths.contains(u"items"_s));
            QVERIFY(settings.fileNames.contains(u"customers"_s));
        }
    }

    void logo()
    {
        const auto state = started();
        QSignalSpy changed(state.get(), &AppState::changed);
        syncAwait(state->setLogo(pngOf(1600, 400)));
        QVERIFY(state->logo);
        QCOMPARE(sizeOf(*state->logo), QSize(800, 200));
        QCOMPARE(syncAwait(stored()->readLogo()), state->logo);
        QCOMPARE(changed.size(), 1);

        // Bytes that are no picture change nothing.
        const std::optional<QByteArray> kept = state->logo;
        QVERIFY_THROWS_EXCEPTION(platform::FormatError, syncAwait(state->setLogo(QByteArray("no picture"))));
        QCOMPARE(state->logo, kept);
        QCOMPARE(started()->logo, kept);

        syncAwait(state->setLogo(std::nullopt));
        QVERIFY(!state->logo);
        QVERIFY(!QFile::exists(m_root->path() + u"/support/logo.png"_s));
        QVERIFY(!started()->logo);
    }
};

TESSARO_TEST_GUILESS_MAIN(StateCatalogTest)
#include "test_state_catalog.moc"

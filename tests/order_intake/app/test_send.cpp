/*
 * Checks how a finished order leaves the application (as a workbook on disk, a direct mail or a
 * hand-over to the mail client) and what each route leaves behind in storage. Tests that send an
 * order build their own Fixture, which puts an AppState on a temporary folder and gives it two
 * recording doubles, one for the desktop and one for the mail account. Each call is driven to its
 * end with syncAwait; the test then compares the returned channel with what the doubles recorded
 * and reads the stored documents back. The slots share no state, so they can run alone or in any
 * order.
 */
#include "order_intake/app/desktop_services.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "order_intake/desktop/backend_io.h"
#include "platform/xlsx/xlsx_reader.h"
#include "tests/support/memory_secret_store.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::failureOf;
using test_support::syncAwait;

namespace {

// Starts nothing: exported files are not opened in the tests.
class SilentRunner final : public platform::ProcessRunner
{
public:
    QCoro::Task<platform::ProcessResult> run(platform::ProcessCommand) override { co_return {}; }
    void startDetached(const platform::ProcessCommand &) override {}
};

// The desktop of the tests: files are saved for real (numbered when taken),
// mail-client hand-overs are recorded and answered as configured.
class RecordingDesktop final : public DesktopServices
{
public:
    // One accepted hand-over. The fields stand in the order in which sendWithAttachment fills them
    // by aggregate initialisation; several neighbours are strings, so a swapped pair would still
    // compile and only show up as a wrong comparison.
    struct Handover
    {
        QString folder;
        QString fileName;
        QByteArray bytes;
        QString body;
        bool shareOnly = false;
        QString subject;
        QString recipient;
    };

    // Fixture only composes this path and creates no folder there, so an export has to cope with a
    // folder that does not exist yet.
    QString exportDir;
    // Fixture copies this into the state once, while it is being built. Changing it afterwards
    // alters desktopMachineCode() but not state->desktop.
    bool machine = true;       // the desktop has a machine code
    bool mailClient = true;    // the mail client opens
    bool handoverFails = false;
    QList<Handover> handovers;

    std::optional<QString> desktopMachineCode() const override
    {
        return machine ? std::optional<QString>(u"test-machine"_s) : std::nullopt;
    }
    QString defaultExportDir() const override { return exportDir; }
    // Goes through the real ExportFiles, so the numbering of taken names is under test too. The
    // platform is fixed to Linux whatever the host is.
    QString saveExport(const QString &folder, const QString &fileName, const QByteArray &bytes) override
    {
        return ExportFiles(Desktop{std::make_shared<SilentRunner>(), DesktopPlatform::Linux})
            .saveExport(folder, fileName, bytes);
    }
    QCoro::Task<QString> sendWithAttachment(QString folder, QString fileName, QByteArray bytes, QString body,
                                            bool shareOnly, QString subject, QString recipient) override
    {
        // The throw comes before the append, so a failed hand-over leaves the list empty. Inside a
        // coroutine the exception is kept in the task and reaches the caller when it awaits.
        if (handoverFails)
            throw platform::AppError(u"Δεν ανοίγει το πρόγραμμα αλληλογραφίας."_s);
        handovers.append({folder, fileName, bytes, body, shareOnly, subject, recipient});
        // "email" needs both a mail client that opens and a request that is not share-only; the
        // other three combinations answer "share".
        co_return shareOnly || !mailClient ? u"share"_s : u"email"_s;
    }
};

// A mail account that sends directly, or fails with the given text.
class SendingSource final : public MailSource
{
public:
    struct Sent
    {
        QString to;
        QString subject;
        QString body;
        QString fileName;
        QByteArray bytes;
    };

    // When set, sendOrder throws this text and records nothing, so the size of the sent list
    // counts successful direct sends only.
    std::optional<QString> failure;
    QList<Sent> sent;

    QCoro::Task<QList<MailHeader>> list(int) override { co_return {}; }
    QCoro::Task<MailRead> read(QString) override
    {
        // The co_return after the throw is never reached, but it makes the function a coroutine.
        // Without it the exception would leave the call itself instead of travelling in the task.
        throw platform::AppError(u"Το μήνυμα δεν βρέθηκε."_s);
        co_return MailRead();
    }
    QCoro::Task<> sendOrder(QString to, QString subject, QString body, QString fileName, QByteArray bytes) override
    {
        if (failure)
            throw platform::AppError(*failure);
        sent.append({to, subject, body, fileName, bytes});
        // The only coroutine keyword in this body; removing it would turn the function into a
        // plain one that returns no task.
        co_return;
    }
    QString label() const override { return u"test"_s; }
};

// Builds one order line. The quantity stays text and is also joined into the source text: code
// S100 with quantity 2 gives "S100 2". The score decides whether the mail body counts the line as
// one to check.
Row rowOf(const QString &code, const QString &qty, int score)
{
    Row row;
    row.src = code + u' ' + qty;
    row.code = code;
    row.name = u"Είδος "_s + code;
    row.qty = qty;
    row.unit = u"ΚΙΒ"_s;
    row.score = score;
    row.how = u"κωδικός"_s;
    return row;
}

// Orders differ by id, while the sender address, date and two rows stay the same, so tests can
// tell repeats from new orders. Pass nullopt for an order without a customer; the sender name is
// then what is left to name it by. The mail date, 7 March 2025, is the one expected in file names
// as 07-03-2025.
Order orderOf(const QString &id, std::optional<Customer> customer = Customer{u"1024"_s, u"Μάρκετ Αλφα"_s},
              const QString &senderName = u"Αλφα"_s)
{
    Order order;
    order.header = {id, u"orders@alfa.gr"_s, senderName, u"Παραγγελία αρ. 12345"_s,
                    QDateTime(QDate(2025, 3, 7), QTime(10, 0)), false};
    order.mail = {u"orders@alfa.gr"_s, senderName, u"Παραγγελία αρ. 12345"_s, u"Καλημέρα\n2 κιβ σιρόπι"_s,
                  {u"2 κιβ σιρόπι"_s}, {}};
    order.customer = std::move(customer);
    order.customerSure = true;
    order.orderNo = u"12345"_s;
    order.rows = {rowOf(u"S100"_s, u"2"_s, 100), rowOf(u"W300"_s, u"1"_s, 95)};
    return order;
}

// A state with the test catalogue on its own storage in the folder.
struct Fixture
{
    // Declared first so that it is destroyed last: the state lets go of its storage before the
    // folder is deleted.
    QTemporaryDir dir;
    // The state shares ownership of both doubles, so a test can configure them before a call and
    // inspect them after it.
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::shared_ptr<SendingSource> source = std::make_shared<SendingSource>();
    std::unique_ptr<AppState> state;

    // With false the second storage folder is absent, which leaves no place for the statistics
    // file.
    explicit Fixture(bool withFilesFolder = true)
    {
        desktop->exportDir = dir.filePath(u"Παραγγελίες Excel"_s);
        AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = StorageFolders{dir.filePath(u"prefs"_s),
                                          withFilesFolder ? std::optional<QString>(dir.filePath(u"support"_s))
                                                          : std::nullopt};
        services.desktop = desktop;
        state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
        // Has to finish before the storage is used. The values below are put into the state after
        // it, so nothing init does can replace them.
        syncAwait(state->storage.init());
        state->source = source;
        state->catalog = testCatalog();
        state->customers = testCustomers();
        state->desktop = desktop->machine;
        state->settings.officeEmail = u"office@example.com"_s;
        state->settings.salesName = u"Νίκος"_s;
    }

    // Spells out where the statistics are expected on disk, so a test can plant a damaged file or
    // prove that none was written.
    QString statsPath() const { return dir.filePath(u"support/stats.json"_s); }
    // Reads the stored document, not state->sent, so it shows what would survive a restart. A
    // missing document gives an empty list, because a missing key converts to an empty array.
    QStringList sentIds() const
    {
        QStringList ids;
        const QJsonArray stored = syncAwait(state->storage.readJson(u"sent"_s)).value(u"ids"_s).toArray();
        for (const QJsonValue &id : stored)
            ids.append(id.toString());
        return ids;
    }
};

} // namespace

// Qt Test runs the private slots; one whose name ends in _data supplies the rows for the slot
// without that ending, and the column names must match the QFETCH names.
class SendTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Makes QStandardPaths answer with test locations, so code that asks for a standard folder
    // does not touch the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Asking for a file wins over autoSend: the setting is on, yet neither double records
    // anything. Both sends use one id, so two files exist but the id is stored once.
    void exportTwiceGivesTwoFiles()
    {
        Fixture f;
        f.state->settings.autoSend = true;
        QCOMPARE(syncAwait(f.state->send(orderOf(u"INBOX:1"_s), true)), SendChannel::exported);
        QCOMPARE(syncAwait(f.state->send(orderOf(u"INBOX:1"_s), true)), SendChannel::exported);
        const QDir folder(f.desktop->exportDir);
        // The numbered file was written second but sorts first, because the space before "(2)"
        // comes ahead of the dot in ".xlsx".
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
                 (QStringList{u"Μάρκετ Αλφα - 07-03-2025 (2).xlsx"_s, u"Μάρκετ Αλφα - 07-03-2025.xlsx"_s}));
        QCOMPARE(f.state->lastExport, folder.filePath(u"Μάρκετ Αλφα - 07-03-2025 (2).xlsx"_s));
        QVERIFY(f.source->sent.isEmpty());
        QVERIFY(f.desktop->handovers.isEmpty());
        QCOMPARE(f.sentIds(), QStringList{u"INBOX:1"_s});
    }

    // A direct send needs autoSend, an office address, no share request and a source that can
    // send. If one is missing, the order goes to the desktop instead. Only an attempt that was
    // made and failed leaves a sendError; rows that skip the attempt expect it empty.
    void channels_data()
    {
        QTest::addColumn<bool>("autoSend");
        QTest::addColumn<QString>("office");
        QTest::addColumn<bool>("share");
        QTest::addColumn<int>("source"); // 0 sends, 1 fails, 2 cannot send directly
        QTest::addColumn<bool>("mailClient");
        QTest::addColumn<SendChannel>("channel");
        QTest::addColumn<QString>("via"); // as the statistics record it
        QTest::addColumn<QString>("sendError");
        const QString office = u"office@example.com"_s;
        QTest::newRow("sent directly")
            << true << office << false << 0 << true << SendChannel::sent << u"sent"_s << QString();
        QTest::newRow("failed send goes to the mail client")
            << true << office << false << 1 << true << SendChannel::email << u"email"_s
            << u"Η σύνδεση SMTP απέτυχε."_s;
        QTest::newRow("failed send, no mail client")
            << true << office << false << 1 << false << SendChannel::share << u"share"_s
            << u"Η σύνδεση SMTP απέτυχε."_s;
        QTest::newRow("source that cannot send")
            << true << office << false << 2 << true << SendChannel::email << u"email"_s
            << u"Αυτός ο λογαριασμός δεν στέλνει απευθείας."_s;
        QTest::newRow("share skips the direct send")
            << true << office << true << 0 << true << SendChannel::share << u"share"_s << QString();
        QTest::newRow("autoSend off")
            << false << office << false << 0 << true << SendChannel::email << u"email"_s << QString();
        QTest::newRow("no office address")
            << true << QString() << false << 0 << true << SendChannel::email << u"email"_s << QString();
    }

    void channels()
    {
        QFETCH(bool, autoSend);
        QFETCH(QString, office);
        QFETCH(bool, share);
        QFETCH(int, source);
        QFETCH(bool, mailClient);
        QFETCH(SendChannel, channel);
        QFETCH(QString, via);
        QFETCH(QString, sendError);
        Fixture f;
        f.state->settings.autoSend = autoSend;
        f.state->settings.officeEmail = office;
        f.desktop->mailClient = mailClient;
        // The thrown text starts with "Exception: " and the expected sendError does not, so the
        // row also checks that the prefix is removed.
        if (source == 1)
            f.source->failure = u"Exception: Η σύνδεση SMTP απέτυχε."_s;
        // Only the state's source is replaced. f.source stays alive and unused, so its sent list
        // is still valid to check and must be empty.
        if (source == 2)
            f.state->source = std::make_shared<FakeMailSource>();
        // A leftover error is planted so that the rows expecting an empty text prove that send
        // clears it.
        f.state->sendError = u"παλιό σφάλμα"_s;
        int notified = 0;
        QObject::connect(f.state.get(), &AppState::changed, [&notified] { ++notified; });

        QCOMPARE(syncAwait(f.state->send(orderOf(u"INBOX:7"_s), false, share)), channel);
        QCOMPARE(f.state->sendError.value_or(QString()), sendError);
        // Together these two checks demand exactly one delivery: a failed direct send must not be
        // recorded as sent, and a successful one must not be handed over as well.
        QCOMPARE(f.source->sent.size(), channel == SendChannel::sent ? 1 : 0);
        QCOMPARE(f.desktop->handovers.size(), channel == SendChannel::sent ? 0 : 1);
        QVERIFY(notified > 0);
        if (channel == SendChannel::sent) {
            const SendingSource::Sent &mail = f.source->sent.first();
            QCOMPARE(mail.to, office);
            QCOMPARE(mail.fileName, u"Μάρκετ Αλφα - 07-03-2025.xlsx"_s);
            // An xlsx workbook is a ZIP archive, which starts with "PK"; this shows that a real
            // workbook was attached without parsing it.
            QVERIFY(mail.bytes.startsWith("PK"));
        } else {
            const RecordingDesktop::Handover &handover = f.desktop->handovers.first();
            // A hand-over uses the storage's temporary folder, not the export folder, so the
            // user's exports do not fill up with mail attachments.
            QCOMPARE(handover.folder, syncAwait(f.state->storage.tempDir()).value());
            QCOMPARE(handover.fileName, u"Μάρκετ Αλφα - 07-03-2025.xlsx"_s);
            QCOMPARE(handover.shareOnly, share);
            QCOMPARE(handover.recipient, office);
            QCOMPARE(handover.subject, u"Παραγγελία: Μάρκετ Αλφα (Νίκος)"_s);
            QVERIFY(handover.bytes.startsWith("PK"));
        }
        QVERIFY(f.state->sent.contains(u"INBOX:7"_s));
        QCOMPARE(f.sentIds(), QStringList{u"INBOX:7"_s});
        // The failed attempt leaves no record of its own: there is one record, and it names the
        // route that worked.
        const QList<OrderStat> records = syncAwait(f.state->loadStats());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().via, via);
        // Sending also teaches the program which customer belongs to the sender address, in memory
        // and in the stored senders document.
        QCOMPARE(f.state->store.customerFor(u"orders@alfa.gr"_s), (Customer{u"1024"_s, u"Μάρκετ Αλφα"_s}));
        QVERIFY(syncAwait(f.state->storage.readJson(u"senders"_s)).contains(u"orders@alfa.gr"_s));
    }

    void subjectAndBody_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<QString>("salesName");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");

        Order twelve = orderOf(u"INBOX:1"_s);
        twelve.rows.clear();
        // Tests the limit from both sides: the first three rows score 89 and are counted as
        // unchecked, the other nine score 90 and are not, hence 12 lines with 3 to check.
        for (int i = 0; i < 12; ++i)
            twelve.rows.append(rowOf(u"S100"_s, u"1"_s, i < 3 ? 89 : 90));
        QTest::newRow("lines to check") << twelve << u"Νίκος"_s << u"Παραγγελία: Μάρκετ Αλφα (Νίκος)"_s
                                        << u"Παραγγελία από Νίκος\nΠελάτης: Μάρκετ Αλφα (1024)\n"
                                           u"12 είδη, 3 χωρίς έλεγχο (κίτρινα στο Excel)\n\n"
                                           u"Από το email: Παραγγελία αρ. 12345"_s;
        // Every fallback at once: the placeholder customer, no brackets in the subject and a
        // general word for the seller in the body. The rows score 100 and 95, so no count of
        // unchecked lines appears.
        QTest::newRow("no customer, no sender name, no sales name")
            << orderOf(u"INBOX:2"_s, std::nullopt, QString()) << QString() << u"Παραγγελία: Άγνωστος πελάτης"_s
            << u"Παραγγελία από πωλητή\nΠελάτης: Άγνωστος πελάτης\n2 είδη\n\nΑπό το email: Παραγγελία αρ. 12345"_s;
        // A customer that is present but has an empty name is named by the sender, and the empty
        // code drops its brackets.
        QTest::newRow("customer without code, named by the sender")
            << orderOf(u"INBOX:3"_s, Customer{QString(), QString()}, u"Καφέ Μπλε"_s) << u"Νίκος"_s
            << u"Παραγγελία: Καφέ Μπλε (Νίκος)"_s
            << u"Παραγγελία από Νίκος\nΠελάτης: Καφέ Μπλε\n2 είδη\n\nΑπό το email: Παραγγελία αρ. 12345"_s;
        // The notes are expected one per line, between the customer and the line count.
        Order transferred = orderOf(u"scan:suite_h1.repeat"_s);
        transferred.mail.notes = QStringList{u"Τηλ. 2101234567"_s, u"Οδός Αθηνάς 1"_s};
        QTest::newRow("transferred order with the business's details")
            << transferred << u"Νίκος"_s << u"Παραγγελία: Μάρκετ Αλφα (Νίκος)"_s
            << u"Παραγγελία από Νίκος\nΠελάτης: Μάρκετ Αλφα (1024)\nΤηλ. 2101234567\nΟδός Αθηνάς 1\n2 είδη\n\n"
               u"Από το email: Παραγγελία αρ. 12345"_s;
    }

    void subjectAndBody()
    {
        QFETCH(Order, order);
        QFETCH(QString, salesName);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        Fixture f;
        f.state->settings.autoSend = true;
        f.state->settings.salesName = salesName;
        // The channel is compared first because QCOMPARE leaves the test on a mismatch; first() on
        // an empty list would not be valid.
        QCOMPARE(syncAwait(f.state->send(order)), SendChannel::sent);
        QCOMPARE(f.source->sent.first().subject, subject);
        QCOMPARE(f.source->sent.first().body, body);
    }

    void workbookLayouts()
    {
        Fixture f;
        Order order = orderOf(u"INBOX:1"_s);
        order.delivery = QDate(2025, 3, 10);
        f.state->settings.excelFormat = u"entersoft"_s;
        syncAwait(f.state->send(order, true));
        // Read by column name, as this layout is a table under one header row. The layout below is
        // read as a plain grid, where rows have to be found by their content.
        const platform::Sheet erp = platform::readXlsx(*platform::io_files::read(*f.state->lastExport));
        QVERIFY(erp.columns.contains(u"Παρατηρήσεις"_s));
        QCOMPARE(erp.rows.size(), 2);
        QCOMPARE(erp.cell(0, u"Παρατηρήσεις"_s), u"Παραγγελία αρ. 12345"_s);

        f.state->settings.excelFormat = u"general"_s;
        syncAwait(f.state->send(orderOf(u"INBOX:2"_s, std::nullopt, QString()), true));
        QVERIFY(f.state->lastExport->endsWith(u"/Άγνωστος πελάτης - 07-03-2025.xlsx"_s));
        const platform::Grid general = platform::readXlsxGrids(*platform::io_files::read(*f.state->lastExport)).first();
        const auto customerRow = std::find_if(general.cbegin(), general.cend(), [](const QStringList &row) {
            return !row.isEmpty() && row.first() == u"Πελάτης"_s;
        });
        QVERIFY(customerRow != general.cend());
        // The placeholder name is used for the file name only; in the workbook the customer stays
        // blank. value(1) gives an empty string for a row that is too short as well as for a blank
        // cell.
        QCOMPARE(customerRow->value(1), QString());
        QVERIFY(std::any_of(general.cbegin(), general.cend(),
                            [](const QStringList &row) { return row.value(0) == u"S100"_s; }));
    }

    void recordsTheOrder()
    {
        Fixture f;
        Order order = orderOf(u"scan:20250307_100000.voice"_s, std::nullopt, u"Αλφα"_s);
        // The name in this line, without its trailing spaces, is expected as the sales name in
        // place of the one in the settings.
        order.mail.content = u"Καλημέρα\nΠαραγγελία από Γιώργος  \nΠελάτης: Χ"_s;
        // A row without a code, marked as set by hand. It counts as a line and as fixed but not as
        // an item, so the record has 3 lines, 1 fixed and 2 items.
        order.rows.append(rowOf(QString(), u"3"_s, 50));
        order.rows.last().how = u"χειροκίνητα"_s;
        order.delivery = QDate(2025, 3, 10);
        QCOMPARE(syncAwait(f.state->send(order, true)), SendChannel::exported);
        const QList<OrderStat> records = syncAwait(f.state->loadStats());
        QCOMPARE(records.size(), 1);
        const OrderStat &stat = records.first();
        QCOMPARE(stat.id, order.header.id);
        QCOMPARE(stat.customer, u"Αλφα"_s);
        QCOMPARE(stat.customerCode, QString());
        QCOMPARE(stat.salesName, u"Γιώργος"_s);
        QCOMPARE(stat.source, u"Φωνή"_s);
        QCOMPARE(stat.lines, 3);
        QCOMPARE(stat.fixed, 1);
        QCOMPARE(stat.items.size(), 2);
        QCOMPARE(stat.items.first().pieces, 12.0); // 2 boxes of 6, from the catalogue
        QCOMPARE(stat.delivery, QDate(2025, 3, 10));
        // The record carries the time of sending, not the mail's date in 2025; ten minutes either
        // way leave room for a slow run.
        QVERIFY(qAbs(stat.time.secsTo(QDateTime::currentDateTime())) < 600);
        QVERIFY(!f.state->store.customerFor(u"orders@alfa.gr"_s)); // no customer to remember
    }

    // The third send repeats the first id by another route. Its record replaces the old one and
    // moves to the end, with the new route. The stored ids run newest first, and there the
    // repeated id keeps its place, so both lists read 2, 1 for different reasons.
    void sendingTwiceKeepsOneRecord()
    {
        Fixture f;
        syncAwait(f.state->send(orderOf(u"INBOX:1"_s), true));
        syncAwait(f.state->send(orderOf(u"INBOX:2"_s), true));
        syncAwait(f.state->send(orderOf(u"INBOX:1"_s)));
        const QList<OrderStat> records = syncAwait(f.state->loadStats());
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).id, u"INBOX:2"_s);
        QCOMPARE(records.at(1).id, u"INBOX:1"_s);
        QCOMPARE(records.at(1).via, u"email"_s);
        QCOMPARE(f.sentIds(), (QStringList{u"INBOX:2"_s, u"INBOX:1"_s}));
    }

    void sentDocumentKeepsTheNewest3000()
    {
        Fixture f;
        // Fills the list to its limit with old0 to old2999. The send makes 3001 ids, so the
        // oldest, old0, drops out and old1 becomes the last.
        for (int i = 0; i < 3000; ++i)
            f.state->sent.add(u"old"_s + QString::number(i));
        syncAwait(f.state->send(orderOf(u"new"_s), true));
        const QStringList ids = f.sentIds();
        QCOMPARE(ids.size(), 3000);
        QCOMPARE(ids.first(), u"new"_s);
        QCOMPARE(ids.at(1), u"old2999"_s);
        QCOMPARE(ids.last(), u"old1"_s);
    }

    // Nothing may be recorded until the hand-over has succeeded; otherwise an order that never
    // left would show as sent. The checks cover the id in memory, the statistics file, the stored
    // ids and the remembered customer.
    void failedHandoverRecordsNothing()
    {
        Fixture f;
        f.desktop->handoverFails = true;
        QCOMPARE(failureOf(f.state->send(orderOf(u"INBOX:1"_s))), u"Δεν ανοίγει το πρόγραμμα αλληλογραφίας."_s);
        QVERIFY(!f.state->sent.contains(u"INBOX:1"_s));
        QVERIFY(!QFile::exists(f.statsPath()));
        QVERIFY(syncAwait(f.state->storage.readJson(u"sent"_s)).isEmpty());
        QVERIFY(!f.state->store.customerFor(u"orders@alfa.gr"_s));
    }

    // Statistics are optional: without their folder the list is empty and no error is raised,
    // while the sent ids are still stored.
    void withoutFilesFolderSendingStillWorks()
    {
        Fixture f(false);
        f.state->settings.autoSend = true;
        QCOMPARE(syncAwait(f.state->send(orderOf(u"INBOX:1"_s))), SendChannel::sent);
        QVERIFY(syncAwait(f.state->loadStats()).isEmpty());
        QCOMPARE(f.sentIds(), QStringList{u"INBOX:1"_s});
    }

    void unreadableStatisticsAreKeptAside()
    {
        Fixture f;
        QVERIFY(QDir().mkpath(f.dir.filePath(u"support"_s)));
        // The closing bracket of the array is missing, so the text does not parse as JSON.
        const QByteArray damaged = "[{\"id\":\"a\",\"t\":\"2025-01-02\",\"n\":\"x\"}";
        QFile file(f.statsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        // Closing flushes the bytes to disk, so the send below finds the whole damaged text.
        file.close();

        syncAwait(f.state->send(orderOf(u"INBOX:1"_s), true));
        const QList<OrderStat> records = syncAwait(f.state->loadStats());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().id, u"INBOX:1"_s);
        const QStringList aside =
            QDir(f.dir.filePath(u"support"_s)).entryList({u"stats.unreadable-*.json"_s}, QDir::Files);
        // The damaged file is moved aside byte for byte and a new one starts with this order. The
        // pattern leaves the middle of the name open, as it varies.
        QCOMPARE(aside.size(), 1);
        QFile kept(f.dir.filePath(u"support/"_s + aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
    }

    // Only a direct mail reports "sent". A hand-over to the mail client reports "exported", the
    // same as a saved file.
    void transferredOrderReportsItsState_data()
    {
        QTest::addColumn<bool>("exportFile");
        QTest::addColumn<bool>("autoSend");
        QTest::addColumn<QString>("state");
        QTest::newRow("exported") << true << false << u"exported"_s;
        QTest::newRow("mailed directly") << false << true << u"sent"_s;
        QTest::newRow("through the mail client") << false << false << u"exported"_s;
    }

    void transferredOrderReportsItsState()
    {
        QFETCH(bool, exportFile);
        QFETCH(bool, autoSend);
        QFETCH(QString, state);
        Fixture f;
        f.state->settings.autoSend = autoSend;
        const QByteArray repeat = "{\"suite\":true,\"suite_id\":\"h1\",\"cc\":\"1024\",\"rows\":[]}";
        // The scan has to be stored before the send: the order id, without "scan:", is its name.
        // The suite_id h1 becomes the key of the report, and the 2 lines come from the order's
        // rows, as the scan's own list is empty.
        syncAwait(f.state->storage.writeScan(u"suite_h1.repeat"_s, repeat));
        syncAwait(f.state->send(orderOf(u"scan:suite_h1.repeat"_s), exportFile));
        const QJsonObject pending = syncAwait(f.state->storage.readJson(u"suite_pending"_s));
        QCOMPARE(pending, (QJsonObject{{u"h1"_s, QJsonObject{{u"state"_s, state}, {u"lines"_s, 2}}}}));
    }

    // Without the suite fields in the stored scan nothing is reported back, but the order still
    // enters the statistics.
    void repeatOutsideTheSuiteReportsNothing()
    {
        Fixture f;
        const QByteArray repeat = "{\"cc\":\"1024\",\"rows\":[]}";
        syncAwait(f.state->storage.writeScan(u"20250307_100000.repeat"_s, repeat));
        syncAwait(f.state->send(orderOf(u"scan:20250307_100000.repeat"_s), true));
        QVERIFY(syncAwait(f.state->storage.readJson(u"suite_pending"_s)).isEmpty());
        QCOMPARE(syncAwait(f.state->loadStats()).size(), 1);
    }

    // A duplicate is an earlier order with another id, the same customer and codes in common, here
    // S100 and W300, so shared is 2. The same id is a resend and not a duplicate, and equal rows
    // from another customer do not match.
    void duplicateFor()
    {
        Fixture f;
        syncAwait(f.state->send(orderOf(u"INBOX:1"_s), true));
        const auto duplicate = syncAwait(f.state->duplicateFor(orderOf(u"INBOX:2"_s)));
        QVERIFY(duplicate);
        QCOMPARE(duplicate->stat.id, u"INBOX:1"_s);
        QCOMPARE(duplicate->shared, 2);
        QVERIFY(!syncAwait(f.state->duplicateFor(orderOf(u"INBOX:1"_s))));
        QVERIFY(!syncAwait(f.state->duplicateFor(orderOf(u"INBOX:3"_s, Customer{u"2048"_s, u"Καφέ"_s}))));
    }

    // Each cell is quoted and inner quotes are doubled. A first character that a spreadsheet could
    // take as the start of a formula, or a leading tab or carriage return, gets an apostrophe in
    // front: +30 210 becomes "'+30 210".
    void historyCsvCells_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << u"Μάρκετ Αλφα"_s << u"\"Μάρκετ Αλφα\""_s;
        QTest::newRow("formula") << u"=HYPERLINK(\"x\")"_s << u"\"'=HYPERLINK(\"\"x\"\")\""_s;
        QTest::newRow("plus") << u"+30 210"_s << u"\"'+30 210\""_s;
        QTest::newRow("minus") << u"-1"_s << u"\"'-1\""_s;
        QTest::newRow("at sign") << u"@SUM(A1)"_s << u"\"'@SUM(A1)\""_s;
        QTest::newRow("tab") << u"\tx"_s << u"\"'\tx\""_s;
        QTest::newRow("carriage return") << u"\rx"_s << u"\"'\rx\""_s;
        QTest::newRow("quote inside") << u"Ο \"Καλός\" Φούρνος"_s << u"\"Ο \"\"Καλός\"\" Φούρνος\""_s;
        QTest::newRow("semicolon inside") << u"Α;Β"_s << u"\"Α;Β\""_s;
    }

    void historyCsvCells()
    {
        QFETCH(QString, customer);
        QFETCH(QString, cell);
        OrderStat stat;
        stat.time = QDateTime(QDate(2025, 3, 5), QTime(8, 7, 6));
        stat.customer = customer;
        stat.customerCode = u"1024"_s;
        stat.items = {{u"S100"_s, u"Σιρόπι"_s, u"2"_s, u"ΚΙΒ"_s, 12}, {u"K1"_s, u"Κύπελλα"_s, {}, {}, 2.5}};
        // An order without items adds no line, so the header and the two items of the first order
        // make three rows.
        OrderStat empty = stat;
        empty.items.clear();
        const QByteArray csv = historyCsv({stat, empty});
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!csv.endsWith("\r\n"));
        // The first three bytes are the UTF-8 byte order mark. Splitting on the full pair keeps
        // the cell with a lone carriage return in one piece, and the missing final line break
        // means no empty last row.
        const QStringList rows = QString::fromUtf8(csv.mid(3)).split(u"\r\n"_s);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0), u"\"Ημερομηνία\";\"Πελάτης\";\"Κωδικός πελάτη\";\"Είδος\";\"Περιγραφή\";"
                             u"\"Ποσότητα\";\"Μονάδα\";\"Τεμάχια\""_s);
        QCOMPARE(rows.at(1), u"\"2025-03-05T08:07:06.000\";"_s + cell
                                 + u";\"1024\";\"S100\";\"Σιρόπι\";\"2\";\"ΚΙΒ\";\"12\""_s);
        QCOMPARE(rows.at(2), u"\"2025-03-05T08:07:06.000\";"_s + cell + u";\"1024\";\"K1\";\"Κύπελλα\";\"\";\"\";\"2.5\""_s);
    }

    void exportHistory_data()
    {
        QTest::addColumn<bool>("onDesktop");
        QTest::newRow("desktop") << true;
        QTest::newRow("elsewhere") << false;
    }

    void exportHistory()
    {
        QFETCH(bool, onDesktop);
        Fixture f;
        // Set on the state itself, because the fixture has already copied the desktop's answer.
        f.state->desktop = onDesktop;
        syncAwait(f.state->send(orderOf(u"INBOX:1"_s), true));
        const QString result = syncAwait(f.state->exportHistory());
        QByteArray csv;
        if (onDesktop) {
            QCOMPARE(result, QDir(f.desktop->exportDir).filePath(u"Tallibo-history.csv"_s));
            // Read before the second export, which must take a numbered name and leave this file
            // alone.
            csv = *platform::io_files::read(result);
            QCOMPARE(syncAwait(f.state->exportHistory()),
                     QDir(f.desktop->exportDir).filePath(u"Tallibo-history (2).csv"_s));
        } else {
            QCOMPARE(result, u"share"_s);
            QCOMPARE(f.desktop->handovers.size(), 1);
            const RecordingDesktop::Handover &handover = f.desktop->handovers.first();
            QCOMPARE(handover.fileName, u"Tallibo-history.csv"_s);
            QCOMPARE(handover.body, u"Εξαγωγή καταχωρισμένου ιστορικού παραγγελιών."_s);
            QCOMPARE(handover.subject, u"Ιστορικό Tallibo"_s);
            QVERIFY(handover.shareOnly);
            QCOMPARE(handover.recipient, QString());
            csv = handover.bytes;
        }
        QCOMPARE(csv, historyCsv(syncAwait(f.state->loadStats())));
        // One order with two items gives a header and two lines, joined by two line breaks.
        QCOMPARE(QString::fromUtf8(csv).count(u"\r\n"_s), 2);
    }

};

TESSARO_TEST_GUILESS_MAIN(SendTest)
#include "test_send.moc"

// The order intake end to end, without screens: a real Dovecot mailbox holds
// a Greek order e-mail with a workbook attached; the state, with a catalogue
// and customer list imported from workbooks, connects, lists it, opens it into
// an order, learns a correction, and matches the next order by it.
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/dovecot_server.h"
#include "tests/support/test_main.h"
#include "tests/support/test_pki.h"
#include "tests/support/xlsx_builder.h"

#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

QByteArray workbook(const QList<QVariantList> &rows)
{
    return test_support::XlsxBuilder().addSheet(u"Φύλλο1"_s, rows).build();
}

QByteArray encodedWord(const QString &text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// A message from the customer's address with a text part and the order workbook attached.
QByteArray orderMail(const QString &subject, const QString &body, const QByteArray &attachment)
{
    QByteArray base64 = attachment.toBase64();
    QByteArray wrapped;
    for (qsizetype at = 0; at < base64.size(); at += 76)
        wrapped += base64.mid(at, 76) + "\r\n";
    return "From: " + encodedWord(u"Μάρκετ Άλφα"_s) + " <orders@alfa.gr>\r\n"
           "To: sales@example.gr\r\n"
           "Subject: " + encodedWord(subject) + "\r\n"
           "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"part\"\r\n\r\n"
           "--part\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
           + body.toUtf8().replace("\n", "\r\n") + "\r\n"
           "--part\r\nContent-Type: application/vnd.openxmlformats-officedocument.spreadsheetml.sheet; "
           "name=\"order.xlsx\"\r\nContent-Disposition: attachment; filename=\"order.xlsx\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n"
           + wrapped + "--part--\r\n";
}

const Row *rowFor(const QList<Row> &rows, const QString &source)
{
    const auto found = std::find_if(rows.cbegin(), rows.cend(), [&](const Row &row) { return row.src.contains(source); });
    return found == rows.cend() ? nullptr : &*found;
}

} // namespace

class OrderIntakeFlowTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<test_support::DovecotServer> m_dovecot;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_folder.isValid());
        const test_support::TestPki pki(m_folder.path());
        pki.trustForProcess();
        m_dovecot = std::make_unique<test_support::DovecotServer>(
            m_folder.path(), pki.issue(u"localhost"_s, {u"DNS:localhost"_s}));
        m_dovecot->addUser(u"eleni"_s, u"secret"_s);
        const QByteArray firstOrder = workbook({{u"Είδος"_s, u"Ποσότητα"_s},
                                                {u"Σιρόπι φράουλα 700ml"_s, u"2 κιβ"_s},
                                                {u"Νερό φυσικό 500ml"_s, 24},
                                                {u"Ποτήρια μιας χρήσης"_s, 5}});
        m_dovecot->addMessage(u"eleni"_s, {},
                              orderMail(u"Παραγγελία αρ. 4711"_s, u"Καλημέρα σας,\nη παραγγελία μας είναι συνημμένη."_s,
                                        firstOrder),
                              QDateTime::currentDateTime().addSecs(-3600));
        m_dovecot->start();
    }

    void anOrderMailBecomesAnOrderAndACorrectionIsLearned()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = StorageFolders{root.path() + u"/prefs"_s, root.path() + u"/support"_s};
        AppState state(AccountProvider(), QString(), std::move(services));
        syncAwait(state.init());

        syncAwait(state.importFile(ErpFile::items, u"items.xlsx"_s,
                                   workbook({{u"Κωδικός"_s, u"Περιγραφή"_s, u"Τεμ/Κιβώτιο"_s},
                                             {u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, 6},
                                             {u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s, 6},
                                             {u"W300"_s, u"Νερό φυσικό 500ml"_s, 24},
                                             {u"K400"_s, u"Κύπελλα χάρτινα"_s, 50}})));
        syncAwait(state.importFile(ErpFile::customers, u"customers.xlsx"_s,
                                   workbook({{u"Κωδικός"_s, u"Επωνυμία"_s, u"Email"_s},
                                             {u"1024"_s, u"Μάρκετ Αλφα"_s, u"orders@alfa.gr"_s},
                                             {u"2048"_s, u"Καφέ Μπλε Ουρανός"_s, u"info@ble.gr"_s}})));
        QVERIFY(state.catalog && state.customers);

        // The mailbox, its password kept in the secure store.
        state.settings.mailKind = u"imap"_s;
        state.settings.imapHost = u"localhost"_s;
        state.settings.imapPort = m_dovecot->imapsPort();
        state.settings.imapUser = u"eleni"_s;
        syncAwait(state.setImapPassword(u"secret"_s));
        syncAwait(state.saveSettings(true));
        QVERIFY2(!state.error, qPrintable(state.error.value_or(QString())));
        QCOMPARE(state.mails.size(), 1);
        const MailHeader header = state.mails.at(0);
        QCOMPARE(header.subject, u"Παραγγελία αρ. 4711"_s);
        QVERIFY(header.hasAttachments);
        QVERIFY(state.isOrder(header));
        QCOMPARE(state.newMails, 0);

        // The analysis waits for a worker while the event loop goes on.
        syncAwait(state.readMail(header.id));
        QThreadPool &pool = *QThreadPool::globalInstance();
        const int workers = pool.maxThreadCount();
        pool.setMaxThreadCount(1);
        QSemaphore gate;
        pool.start([&gate] { gate.acquire(); });
        QCoro::Task<std::shared_ptr<Order>> opening = state.open(header);
        bool loopTurned = false;
        QTimer::singleShot(0, [&loopTurned] { loopTurned = true; });
        QTRY_VERIFY(loopTurned);
        QVERIFY(!opening.isReady());
        gate.release();
        const std::shared_ptr<Order> order = syncAwait(std::move(opening));
        pool.setMaxThreadCount(workers);

        QCOMPARE(order->customer, (Customer{u"1024"_s, u"Μάρκετ Αλφα"_s}));
        QVERIFY(order->customerSure);
        QCOMPARE(order->orderNo, u"4711"_s);
        QVERIFY(state.read.contains(header.id));
        const Row *syrup = rowFor(order->rows, u"Σιρόπι φράουλα"_s);
        const Row *water = rowFor(order->rows, u"Νερό φυσικό"_s);
        QVERIFY(syrup && water);
        QCOMPARE((QStringList{syrup->code, syrup->qty, syrup->unit}), (QStringList{u"S100"_s, u"2"_s, u"ΚΙΒ"_s}));
        QCOMPARE(syrup->score, 100);
        QCOMPARE((QStringList{water->code, water->qty, water->unit}), (QStringList{u"W300"_s, u"24"_s, u"ΤΕΜ"_s}));
        QCOMPARE(water->score, 100);
        // The cups are no catalogue text: the line is left for the clerk.
        const QString cupsLine = u"Ποτήρια μιας χρήσης | 5"_s;
        QVERIFY(order->mail.lines.contains(cupsLine));
        QVERIFY(!rowFor(order->rows, cupsLine));
        QVERIFY(syncAwait(state.looksMissing(cupsLine)));

        // The clerk adds the line as the paper cups; the next order of the customer gets them for sure.
        Row added;
        added.src = cupsLine;
        added.code = u"K400"_s;
        added.name = u"Κύπελλα χάρτινα"_s;
        added.qty = u"5"_s;
        syncAwait(state.learn(*order, added));

        m_dovecot->addMessage(u"eleni"_s, {},
                              orderMail(u"Παραγγελία αρ. 4712"_s, u"Καλημέρα,\nνέα παραγγελία."_s,
                                        workbook({{u"Είδος"_s, u"Ποσότητα"_s}, {u"Ποτήρια μιας χρήσης"_s, 8}})),
                              QDateTime::currentDateTime().addSecs(-60));
        syncAwait(state.refresh());
        QCOMPARE(state.mails.size(), 2);
        QCOMPARE(state.newMails, 1);
        const auto listed = std::find_if(state.mails.cbegin(), state.mails.cend(),
                                         [](const MailHeader &mail) { return mail.subject.endsWith(u"4712"_s); });
        QVERIFY(listed != state.mails.cend());
        const MailHeader next = *listed;

        const std::shared_ptr<Order> second = syncAwait(state.open(next));
        QCOMPARE(second->orderNo, u"4712"_s);
        const Row *learned = rowFor(second->rows, u"Ποτήρια μιας χρήσης"_s);
        QVERIFY(learned);
        QCOMPARE((QStringList{learned->code, learned->qty, learned->how}),
                 (QStringList{u"K400"_s, u"8"_s, u"μάθηση"_s}));
        QCOMPARE(learned->score, 100);
        syncAwait(state.source->close());
    }
};

TESSARO_TEST_GUILESS_MAIN(OrderIntakeFlowTest)
#include "test_order_intake_flow.moc"

#include "order_intake/app/handoff_client.h"
#include "order_intake/app/state.h"
#include "order_intake/mail/service_call.h"
#include "platform/errors/format_error.h"
#include "tests/order_intake/app/account_fixture.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::failureOf;
using test_support::HttpStandIn;

// Lets a Reply be a column of a test table, where values are kept as QVariant. It has to stand at
// global scope, before the first use of the type in a table.
Q_DECLARE_METATYPE(HttpStandIn::Reply)
using test_support::syncAwait;

namespace {

const QByteArray claimPath = "/rest/v1/rpc/claim_suite_handoff_account";
const QByteArray updatePath = "/rest/v1/rpc/update_suite_order_account";
// Both codes have the accepted form of 64 lower-case hexadecimal digits. They differ so that a
// test can tell which of them was stored or sent.
const QString code = QString(64, u'a');
const QString otherCode = QString(64, u'b');
const QString handoffId = u"3f2a9c1e-0b7d-4c55-9e21-6a8f00c4d2b1"_s;
// Expected when the server refuses the claim, whatever reason it gives.
const QString notCompleted = u"Δεν ολοκληρώθηκε η μεταφορά. Ελέγξτε ότι είστε συνδεδεμένοι με λογαριασμό της ίδιας "
                             u"ομάδας και ότι ο κωδικός δεν έληξε."_s;
// Expected when the server answers with success but the JSON is not a usable claim.
const QString notAvailable = u"Η μεταφορά δεν είναι διαθέσιμη."_s;

// The name keeps its outer spaces and there is an extra key, so the tests notice if a claim is
// trimmed or filtered on the way. Passing an undefined value leaves handoff_id out altogether,
// because QJsonObject does not store undefined values.
QJsonObject claimOf(const QJsonValue &id = handoffId)
{
    return {{u"handoff_id"_s, id},
            {u"team_id"_s, u"team-9"_s},
            {u"customer"_s, QJsonObject{{u"business_id"_s, 4411}, {u"name"_s, u"  Καφέ Λιμάνι  "_s},
                                        {u"phone"_s, u"2101234567"_s}}},
            {u"extra"_s, true}};
}

QJsonObject reportOf(const QString &state, int lines)
{
    return {{u"state"_s, state}, {u"lines"_s, lines}};
}

} // namespace

class HandoffTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<HttpStandIn> m_server;
    std::unique_ptr<AccountFixture> m_account;

    AppState &state() { return *m_account->state; }
    // Goes past AppState, for tests of the bare request. The device name given here is the one
    // expected in the request bodies.
    TessaroClient client() const { return TessaroClient(standInService(*m_server), testSession(), u"device-7"_s); }

    // Writes straight to storage, so flush tests can start from reports that would otherwise need
    // a whole order to be worked through.
    void storePending(const QJsonObject &pending) { syncAwait(state().storage.writeJson(u"suite_pending"_s, pending)); }
    QJsonObject pending() { return syncAwait(state().storage.readJson(u"suite_pending"_s)); }
    // The code is kept apart from the report, as a secret named "suite_" plus the hand-off id. A
    // report without this secret cannot be sent.
    void storeCode(const QString &id, const QString &value)
    {
        syncAwait(state().storage.setSecret(u"suite_"_s + id, value));
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The order matters: the fixture is given both the folder path and a reference to the server,
    // so these have to exist first.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_server = std::make_unique<HttpStandIn>();
        m_account = std::make_unique<AccountFixture>(m_root->path(), *m_server);
    }

    // The fixture goes before the server it refers to. The folder is left until the next init()
    // replaces it or the test object ends.
    void cleanup()
    {
        m_account.reset();
        m_server.reset();
    }

    void codesAreCheckedBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("valid");
        QTest::newRow("64 lower-case digits") << u"0123456789abcdef"_s.repeated(4) << true;
        QTest::newRow("capital letters") << u"0123456789ABCDEF"_s.repeated(4) << false;
        QTest::newRow("63 digits") << QString(63, u'a') << false;
        QTest::newRow("65 digits") << QString(65, u'a') << false;
        QTest::newRow("not hexadecimal") << QString(63, u'a') + u'g' << false;
        // A regular expression that ends in $ can also match before a final line feed, so this row
        // demands that the complete text is checked.
        QTest::newRow("trailing line feed") << QString(64, u'a') + u'\n' << false;
        QTest::newRow("empty") << QString() << false;
    }

    // A bad code must fail in both forms of request(), the claim and the report with state and
    // lines. The empty request list shows that the check comes before any network traffic.
    void codesAreCheckedBeforeAnyRequest()
    {
        QFETCH(QString, candidate);
        QFETCH(bool, valid);
        QCOMPARE(TessaroClient::validCode(candidate), valid);
        if (valid)
            return;
        QCOMPARE(failureOf(client().request(candidate)), u"Ο κωδικός μεταφοράς δεν είναι έγκυρος."_s);
        const std::optional<QString> state = u"sent"_s;
        QCOMPARE(failureOf(client().request(candidate, state, 3)), u"Ο κωδικός μεταφοράς δεν είναι έγκυρος."_s);
        QVERIFY(m_server->requests().isEmpty());
    }

    // The claim has to come back with its unknown key and untrimmed name, since later steps take
    // their data from it. The body is compared byte by byte, which also fixes the order of the
    // keys and the compact form.
    void claimSendsTheCodeAndReturnsTheWholeClaim()
    {
        m_server->on("POST", claimPath, HttpStandIn::Reply::json(QJsonDocument(claimOf())));
        const QJsonObject claim = syncAwait(state().claimTessaro(code));
        QCOMPARE(claim, claimOf());

        const QList<HttpStandIn::Request> calls = m_server->requestsTo("POST", claimPath);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].header("apikey"), QByteArray("anon-key"));
        QCOMPARE(calls[0].header("authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(calls[0].header("content-type"), QByteArray("application/json"));
        QCOMPARE(calls[0].body, "{\"p_code\":\"" + code.toLatin1() + "\",\"p_device\":\"device-7\"}");
        // A successful claim leaves the signed-in session as it was.
        QCOMPARE(state().session, std::optional<AccountSession>(testSession()));
    }

    // Two groups of failures: an error status gives the "not completed" message even if the body
    // explains more, while status 200 with unfit content gives "not available". A hand-off id must
    // be text, so 42 is refused, and null is valid JSON but no object.
    void refusedClaims_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const auto json = [](const QJsonObject &object) { return QJsonDocument(object).toJson(); };
        QTest::newRow("used code") << 400 << QByteArray(R"({"message":"code already used"})") << notCompleted;
        QTest::newRow("other team") << 403 << QByteArray() << notCompleted;
        QTest::newRow("numeric hand-off id") << 200 << json(claimOf(42)) << notAvailable;
        QJsonObject noCustomer = claimOf();
        noCustomer.remove(u"customer"_s);
        QTest::newRow("no customer") << 200 << json(noCustomer) << notAvailable;
        QTest::newRow("JSON null") << 200 << QByteArray("null") << notAvailable;
    }

    void refusedClaims()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        HttpStandIn::Reply reply;
        reply.status = status;
        reply.body = body;
        m_server->on("POST", claimPath, reply);
        QCOMPARE(failureOf(state().claimTessaro(code)), message);
    }

    // A gateway page with status 200 is a different case from a well-formed but unfit claim: the
    // parser's own FormatError has to reach the caller and not be replaced by the "not available"
    // message.
    void aClaimThatIsNoJsonFailsWithTheParsersError()
    {
        m_server->on("POST", claimPath, HttpStandIn::Reply::text(200, "<html>gateway</html>"));
        try {
            syncAwait(state().claimTessaro(code));
            QFAIL("the claim was accepted");
        } catch (const platform::FormatError &error) {
            QVERIFY(!error.message().isEmpty());
            QVERIFY(error.message() != notAvailable);
        }
    }

    // The session is taken away after the fixture has been set up, so the code is valid and the
    // missing account is the sole reason to refuse.
    void withoutAnAccountNothingIsRequested()
    {
        m_account->session->reset();
        QCOMPARE(failureOf(state().claimTessaro(code)),
                 u"Συνδεθείτε με τον λογαριασμό Corvana για τη μεταφορά πελατών."_s);
        QVERIFY(m_server->requests().isEmpty());
    }

    // Giving a state turns the request into a report, which goes to the update path. An empty 204
    // answer has no JSON to return, so the client returns {"ok": true} in its place. The expected
    // body has p_state before p_lines, which is not the sorted order a QJsonObject would write.
    void reportsSendStateAndLines()
    {
        HttpStandIn::Reply noContent;
        noContent.status = 204;
        m_server->on("POST", updatePath, noContent);
        const std::optional<QString> sent = u"sent"_s;
        QCOMPARE(syncAwait(client().request(code, sent, 12)), (QJsonObject{{u"ok"_s, true}}));
        const QList<HttpStandIn::Request> calls = m_server->requestsTo("POST", updatePath);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].body, "{\"p_code\":\"" + code.toLatin1()
                                    + "\",\"p_device\":\"device-7\",\"p_state\":\"sent\",\"p_lines\":12}");
    }

    // The whole answer must come within the time-out, however it trickles.
    void aTimedOutRequestIsTheHttpLayersError_data()
    {
        QTest::addColumn<HttpStandIn::Reply>("reply");
        QTest::newRow("silent") << HttpStandIn::Reply::silence();
        // The compact claim is well over 100 bytes long, so at this pace it takes more than five
        // seconds. The gaps of 50 ms stay below the limit of 200 ms, so a timer restarted by every
        // byte would never fire.
        QTest::newRow("one byte every 50 ms")
            << HttpStandIn::Reply::trickle(QJsonDocument(claimOf()).toJson(QJsonDocument::Compact), 50);
    }

    void aTimedOutRequestIsTheHttpLayersError()
    {
        QFETCH(HttpStandIn::Reply, reply);
        m_server->on("POST", claimPath, reply);
        AccountService service = standInService(*m_server);
        // The shorter limit is set on a copy of the service, before the client is built from it.
        service.timeout = std::chrono::milliseconds(200);
        const TessaroClient impatient(service, testSession(), u"device-7"_s);
        try {
            syncAwait(impatient.request(code), test_support::timeOutEndsWithin);
            QFAIL("the claim came");
        } catch (const TimedOutError &error) {
            QCOMPARE(error.message(), u"Η Corvana άργησε να απαντήσει. Δοκιμάστε ξανά σε λίγο."_s);
        }
    }

    void anOversizedClaimIsRefused()
    {
        QJsonObject claim = claimOf();
        // 2 << 20 is 2,097,152 characters, one byte each, so the body is a little over 2 MiB. It
        // is otherwise a valid claim, which leaves its size as the reason for the refusal.
        claim.insert(u"customer"_s, QJsonObject{{u"name"_s, QString(2 << 20, u'x')}});
        m_server->on("POST", claimPath, HttpStandIn::Reply::json(QJsonDocument(claim)));
        QCOMPARE(failureOf(client().request(code)), platform::answerTooLargeMessage());
    }

    // The file name is made from the hand-off id, and the returned id is "scan:" plus that name.
    // This is what makes a repeated transfer recognisable: the second call finds the first order
    // and returns its id without touching the file or the stored code.
    void theTransferredOrderIsKeptOnce()
    {
        const Customer customer{u"1024"_s, u"Μάρκετ Αλφα"_s};
        const QString id = syncAwait(state().addTessaroOrder(code, claimOf(), customer));
        const QString fileName = u"suite_"_s + handoffId + u".repeat"_s;
        QCOMPARE(id, u"scan:"_s + fileName);

        const std::optional<QByteArray> file = syncAwait(state().storage.readScan(fileName));
        QVERIFY(file);
        // The bytes are compared, so the order of the outer keys counts too. The chosen customer
        // goes into c and cc, while the claim's customer is kept unchanged as suite_contact,
        // spaces included. The code is not part of the file.
        QCOMPARE(*file, QByteArray(R"({"c":"Μάρκετ Αλφα","cc":"1024","rows":[],"suite":true,)"
                                   R"("suite_contact":{"business_id":4411,"name":"  Καφέ Λιμάνι  ","phone":"2101234567"},)"
                                   R"("suite_id":"3f2a9c1e-0b7d-4c55-9e21-6a8f00c4d2b1","suite_team":"team-9",)"
                                   R"("suite_business":4411})"));
        QCOMPARE(syncAwait(state().storage.secret(u"suite_"_s + handoffId)), std::optional<QString>(code));
        QVERIFY(std::any_of(state().scans.cbegin(), state().scans.cend(),
                            [&id](const MailHeader &header) { return header.id == id; }));

        // The same hand-off again, with another customer and code: the first stays.
        const QString again = syncAwait(state().addTessaroOrder(otherCode, claimOf(), Customer{{}, u"Άλλος"_s}));
        QCOMPARE(again, id);
        QCOMPARE(syncAwait(state().storage.readScan(fileName)), file);
        QCOMPARE(syncAwait(state().storage.secret(u"suite_"_s + handoffId)), std::optional<QString>(code));
    }

    // The id becomes part of a file name and of a secret's name, so anything but the strict
    // lower-case form is refused. A path with "../" could otherwise lead out of the scan folder.
    void invalidHandoffIdsAreRefused_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::newRow("path") << QJsonValue(u"../../settings-0000000000000000000000"_s);
        QTest::newRow("35 characters") << QJsonValue(handoffId.left(35));
        QTest::newRow("capital letters") << QJsonValue(handoffId.toUpper());
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
    }

    void invalidHandoffIdsAreRefused()
    {
        QFETCH(QJsonValue, id);
        QCOMPARE(failureOf(state().addTessaroOrder(code, claimOf(id), Customer{{}, u"Χ"_s})), u"Μη έγκυρη μεταφορά."_s);
        // The refusal has to come before the first write, so no scan may be left behind.
        QVERIFY(syncAwait(state().storage.listScans()).isEmpty());
    }

    // QJsonObject keeps its keys sorted, so the reports are tried in the order a, b, c. The one
    // without a code is passed over and stays, and the two delivered ones are removed, which
    // leaves a alone in the document.
    void flushDeliversPendingReportsInOrder()
    {
        m_server->on("POST", updatePath, HttpStandIn::Reply::json(QJsonDocument(QJsonObject{})));
        const QString a = u"aaaaaaaa-0000-0000-0000-000000000000"_s;
        const QString b = u"bbbbbbbb-0000-0000-0000-000000000000"_s;
        const QString c = u"cccccccc-0000-0000-0000-000000000000"_s;
        storePending({{a, reportOf(u"erp"_s, 2)}, {b, reportOf(u"sent"_s, 5)}, {c, reportOf(u"exported"_s, 1)}});
        // a has no stored code: it stays, and the others are still tried.
        storeCode(b, code);
        storeCode(c, otherCode);

        syncAwait(state().flushSuiteStatus());

        const QList<HttpStandIn::Request> calls = m_server->requestsTo("POST", updatePath);
        QCOMPARE(calls.size(), 2);
        QVERIFY(calls[0].body.contains("\"p_code\":\"" + code.toLatin1() + "\""));
        QVERIFY(calls[0].body.endsWith("\"p_state\":\"sent\",\"p_lines\":5}"));
        QVERIFY(calls[1].body.contains("\"p_code\":\"" + otherCode.toLatin1() + "\""));
        QVERIFY(calls[1].body.endsWith("\"p_state\":\"exported\",\"p_lines\":1}"));
        QCOMPARE(pending(), (QJsonObject{{a, reportOf(u"erp"_s, 2)}}));
    }

    // A failing index of 9 is never reached by three reports, so in those rows the server accepts
    // everything and the malformed second report is what stops the flush. It costs no request: the
    // first report is sent and removed, giving 1 request and 2 left. When the server refuses the
    // second report, that attempt counts, giving 2 requests and 2 left.
    void aFailedReportKeepsItAndEveryLaterOne_data()
    {
        QTest::addColumn<int>("failing"); // index of the first report that fails
        QTest::addColumn<QJsonValue>("secondReport");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("left");
        QTest::newRow("backend refuses") << 0 << QJsonValue(reportOf(u"sent"_s, 1)) << 1 << 3;
        QTest::newRow("second refused") << 1 << QJsonValue(reportOf(u"sent"_s, 1)) << 2 << 2;
        QTest::newRow("lines not a number") << 9 << QJsonValue(QJsonObject{{u"state"_s, u"sent"_s}, {u"lines"_s, u"x"_s}})
                                            << 1 << 2;
        QTest::newRow("report not an object") << 9 << QJsonValue(u"sent"_s) << 1 << 2;
    }

    void aFailedReportKeepsItAndEveryLaterOne()
    {
        QFETCH(int, failing);
        QFETCH(QJsonValue, secondReport);
        QFETCH(int, requests);
        QFETCH(int, left);
        // The server keeps the handler until cleanup(), after this function has returned, so the
        // counter is shared and not a captured local.
        auto count = std::make_shared<int>(0);
        m_server->on("POST", updatePath, [count, failing](const HttpStandIn::Request &) {
            return HttpStandIn::Reply::text((*count)++ >= failing ? 500 : 200, "");
        });
        const QStringList ids = {u"10000000-0000-0000-0000-000000000000"_s, u"20000000-0000-0000-0000-000000000000"_s,
                                 u"30000000-0000-0000-0000-000000000000"_s};
        const QJsonObject before{{ids[0], reportOf(u"erp"_s, 3)}, {ids[1], secondReport}, {ids[2], reportOf(u"sent"_s, 4)}};
        storePending(before);
        for (const QString &id : ids)
            storeCode(id, code);

        syncAwait(state().flushSuiteStatus());

        QCOMPARE(m_server->requestsTo("POST", updatePath).size(), requests);
        const QJsonObject after = pending();
        QCOMPARE(after.size(), left);
        // What is left must be unchanged, including a malformed report, which is neither repaired
        // nor dropped.
        for (auto it = after.constBegin(); it != after.constEnd(); ++it)
            QCOMPARE(it.value(), before.value(it.key()));
    }

    void flushWithoutAnAccountKeepsEverything()
    {
        m_account->session->reset();
        const QJsonObject before{{handoffId, reportOf(u"sent"_s, 2)}};
        storePending(before);
        storeCode(handoffId, code);
        syncAwait(state().flushSuiteStatus());
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(pending(), before);
    }

    // The handler stores the newer report before it answers, so it is already in place when the
    // flush deals with the reply. What was delivered is "exported" with 2 lines, what is stored is
    // now "sent" with 3. Removing the entry by its id alone, or writing back the list read at the
    // start, would lose the newer report.
    void aReportRecordedDuringTheFlushStays()
    {
        storePending({{handoffId, reportOf(u"exported"_s, 2)}});
        storeCode(handoffId, code);
        // While the first report is on its way, the order is sent again with more lines.
        AppState *target = &state();
        m_server->on("POST", updatePath, [target](const HttpStandIn::Request &) {
            const QJsonObject newer{{handoffId, reportOf(u"sent"_s, 3)}};
            syncAwait(target->storage.writeJson(u"suite_pending"_s, newer));
            return HttpStandIn::Reply::text(200, "");
        });
        syncAwait(state().flushSuiteStatus());
        QCOMPARE(pending(), (QJsonObject{{handoffId, reportOf(u"sent"_s, 3)}}));
    }

    // Two customers share the code "7", so neither is chosen. An empty code finds nobody either,
    // even though the list holds exactly one customer whose code is empty.
    void suiteCustomerNeedsExactlyOneMatch_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected"); // name of the customer found, "" for none
        QTest::newRow("unique code") << u"1024"_s << u"Μάρκετ Αλφα"_s;
        QTest::newRow("shared code") << u"7"_s << QString();
        QTest::newRow("unknown code") << u"9999"_s << QString();
        QTest::newRow("empty code") << QString() << QString();
    }

    void suiteCustomerNeedsExactlyOneMatch()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        const QList<Customer> customers = {{u"1024"_s, u"Μάρκετ Αλφα"_s}, {u"7"_s, u"Πρώτος"_s}, {u"7"_s, u"Δεύτερος"_s},
                                           {QString(), u"Χωρίς κωδικό"_s}};
        const std::optional<Customer> found = suiteCustomer(customers, code);
        QCOMPARE(found ? found->name : QString(), expected);

        // Without a unique match the claim's own customer is used, with the name trimmed and the
        // code left empty. With a match the listed customer wins and the claim's name is ignored.
        const QJsonObject claimCustomer{{u"name"_s, u"  Καφέ Λιμάνι "_s}};
        const Customer transferred = transferredSuiteCustomer(customers, claimCustomer, code);
        const Customer expectedCustomer = found ? *found : Customer{QString(), u"Καφέ Λιμάνι"_s};
        QCOMPARE(transferred, expectedCustomer);
    }

    // A name of spaces is empty after trimming and counts as missing. The customer list is empty
    // in both calls, so there is no match that could supply a name.
    void aTransferredCustomerNeedsAName()
    {
        QVERIFY_THROWS_EXCEPTION(platform::FormatError, transferredSuiteCustomer({}, QJsonObject{{u"name"_s, u"  "_s}}, u"1"_s));
        try {
            transferredSuiteCustomer({}, QJsonObject{}, QString());
            QFAIL("a customer without a name was made");
        } catch (const platform::FormatError &error) {
            QCOMPARE(error.message(), u"Λείπει η επωνυμία πελάτη."_s);
        }
    }

    // The order already has one line and one row, which must stay in front of the new ones. The
    // first call fails for want of a catalogue and must add nothing, or the exact counts further
    // down would not hold.
    void typedProductsAreMatchedAndAppended()
    {
        auto order = std::make_shared<Order>();
        order->mail.lines = {u"από τη μεταφορά"_s};
        Row first;
        first.src = u"υπάρχουσα"_s;
        order->rows = {first};
        QCOMPARE(failureOf(state().addWrittenSuiteProducts(order, u"2 κιβ σιρόπι φράουλα"_s)),
                 u"Φόρτωσε πρώτα τον κατάλογο ειδών."_s);

        state().catalog = testCatalog();
        syncAwait(state().addWrittenSuiteProducts(order, u"2 κιβ σιρόπι φράουλα\n\n   12 νερό φυσικό  \n"_s));
        // Empty lines are dropped and outer spaces removed before a line is recorded, so the four
        // pieces of the text give two lines.
        QCOMPARE(order->mail.lines, (QStringList{u"από τη μεταφορά"_s, u"2 κιβ σιρόπι φράουλα"_s, u"12 νερό φυσικό"_s}));
        QCOMPARE(order->rows.size(), 3);
        QCOMPARE(order->rows[1].code, u"S100"_s);
        QCOMPARE(order->rows[1].unit, u"ΚΙΒ"_s);
        // Two boxes come to 12 pieces, so the test catalogue counts 6 pieces to a box of this
        // item.
        QCOMPARE(order->rows[1].pieces, std::optional<double>(12));
        QCOMPARE(order->rows[2].code, u"W300"_s);

        // Text made up of blank lines is no error and adds no rows.
        syncAwait(state().addWrittenSuiteProducts(order, u" \n  \n"_s));
        QCOMPARE(order->rows.size(), 3);
    }
};

TESSARO_TEST_GUILESS_MAIN(HandoffTest)
#include "test_handoff.moc"

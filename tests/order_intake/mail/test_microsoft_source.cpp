// The Microsoft Graph source against a stand-in identity platform and Graph:
// paged listing, the access token's reuse and refresh, new refresh tokens,
// failures mid-list and time-outs, reading with attachments, the folder tree,
// the sign-in and sending the order workbook.
#include "order_intake/mail/microsoft_source.h"
#include "platform/errors/app_error.h"
#include "tests/order_intake/mail/recording_attachments.h"
#include "tests/order_intake/mail/test_browser.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/network.h"
#include "tests/support/test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::HttpStandIn;
using test_support::failureOf;
using test_support::syncAwait;

namespace {

// The handler in init and the counting in tokenRequests share this path, so the number of
// refreshes a test sees is the number of POSTs that arrived here.
const QByteArray tokenPath = "/common/oauth2/v2.0/token";
// Holds the path without a query. Requests carrying $skiptoken reach the same handler, which has
// to tell pages apart by the query.
const QByteArray inboxPath = "/v1.0/me/mailFolders/inbox/messages";
// Expected both when the refresh is refused and when it goes unanswered, so a time-out at the
// token endpoint also tells the user to sign in again.
const QString expired = u"Η σύνδεση με τη Microsoft έληξε. Ρυθμίσεις → «Σύνδεση με Microsoft»."_s;


// Reads a form-encoded body as if it were a URL query. Full decoding turns %20 into a space, but
// QUrlQuery leaves "+" alone, so a body that wrote spaces as "+" would fail the scope comparisons.
// A name that is absent gives an empty string, the same as an empty value.
QString formValue(const QByteArray &form, const QString &name)
{
    return QUrlQuery(QString::fromLatin1(form)).queryItemValue(name, QUrl::FullyDecoded);
}

// The sender is nested two objects deep, under from and then emailAddress, and is the same in each
// message built here. Tests that need missing fields build their object by hand.
QJsonObject graphMessage(const QString &id, const QString &received, const QString &subject)
{
    return {{u"id"_s, id},
            {u"receivedDateTime"_s, received},
            {u"subject"_s, subject},
            {u"hasAttachments"_s, false},
            {u"from"_s, QJsonObject{{u"emailAddress"_s, QJsonObject{{u"address"_s, u"orders@shop.gr"_s},
                                                                    {u"name"_s, u"Κατάστημα"_s}}}}}};
}

// Wraps items in the "value" array that Graph lists use; the folder tests use it for folders too.
// With no link given, the "@odata.nextLink" key is left out altogether, which is how the last page
// is recognised.
HttpStandIn::Reply page(const QJsonArray &messages, const QString &nextLink = {})
{
    QJsonObject answer{{u"value"_s, messages}};
    if (!nextLink.isEmpty())
        answer.insert(u"@odata.nextLink"_s, nextLink);
    return HttpStandIn::Reply::json(QJsonDocument(answer));
}

} // namespace

// QTest keeps data columns as meta-type values, so these types are declared for use with addColumn
// and QFETCH.
Q_DECLARE_METATYPE(HttpStandIn::Reply)
Q_DECLARE_METATYPE(std::optional<QString>)

class MicrosoftSourceTest : public QObject
{
    Q_OBJECT

private:
    // One server plays both the identity platform and Graph. init replaces it, so its request log
    // and handlers belong to a single test run.
    std::unique_ptr<HttpStandIn> m_ms;
    // Refresh tokens handed to the save callback, in order of arrival. An empty list means the
    // callback was not called.
    QStringList m_saved;
    // Filled through the pointer given to RecordingAttachments::factory, with the attachment bytes
    // in the second half of each entry.
    RecordingAttachments::Added m_added;
    // What the token endpoint answers.
    int m_expiresIn = 3599;
    // Empty means the answer has no refresh_token key, which is a different case from repeating
    // the token already in use.
    QString m_nextRefresh;

    // Points both base addresses at m_ms. Tests that need their own server take this copy and
    // override identity or graph before building the source.
    MicrosoftService service(UrlLauncher launcher = {}) const
    {
        MicrosoftService service;
        service.identity = m_ms->url();
        service.graph = m_ms->url(u"/v1.0"_s);
        // Kept short because the time-out rows really wait for it to run out.
        service.requestTimeout = std::chrono::milliseconds(300);
        service.signInWait = std::chrono::milliseconds(5000);
        // An empty launcher must not overwrite openUrl, so the default set by MicrosoftService
        // stays in place.
        if (launcher)
            service.openUrl = std::move(launcher);
        return service;
    }

    // Each call builds a new source, which holds no access token yet. Tests about token reuse must
    // therefore keep one source in a variable. Passing std::nullopt as the refresh token means the
    // user has never signed in. The save callback captures the fixture, so the source must not
    // outlive it.
    std::unique_ptr<MicrosoftSource> source(std::optional<QString> refreshToken = u"R0"_s, MicrosoftMailbox mailbox = {},
                                            UrlLauncher launcher = {})
    {
        return createMicrosoft(
            u"client-1"_s, std::move(refreshToken), [this](const QString &token) { m_saved.append(token); },
            RecordingAttachments::factory(&m_added), std::move(mailbox), service(std::move(launcher)));
    }

    // Looks only at m_ms. Tests that send token requests to a server of their own must query that
    // server's log instead.
    QList<HttpStandIn::Request> tokenRequests() const { return m_ms->requestsTo("POST", tokenPath); }

private Q_SLOTS:
    // QTest runs this before each test function and again before each data row, so nothing
    // recorded in one row shows up in the next.
    void init()
    {
        m_saved.clear();
        m_added.clear();
        m_expiresIn = 3599;
        m_nextRefresh.clear();
        m_ms = std::make_unique<HttpStandIn>();
        // The handler reads m_expiresIn and m_nextRefresh when a request arrives, so a test can
        // set them after init has run and still affect the answer.
        m_ms->on("POST", tokenPath, [this](const HttpStandIn::Request &) {
            // The request being answered is already in the log, so the first token is "A1" and the
            // second "A2". The number in a Bearer header therefore tells which refresh supplied
            // it.
            QJsonObject tokens{{u"access_token"_s, u"A"_s + QString::number(tokenRequests().size())},
                               {u"expires_in"_s, m_expiresIn}};
            if (!m_nextRefresh.isEmpty())
                tokens.insert(u"refresh_token"_s, m_nextRefresh);
            return HttpStandIn::Reply::json(QJsonDocument(tokens));
        });
    }

    void listsEveryPageWithOneRefresh()
    {
        // One handler serves three pages: no $skiptoken gives the first, p2 the second and
        // anything else the last. Each of the first two answers links to the page after it.
        m_ms->on("GET", inboxPath, [this](const HttpStandIn::Request &request) {
            const QString token = request.query.queryItemValue(u"$skiptoken"_s);
            if (token.isEmpty())
                return page({graphMessage(u"m1"_s, u"2025-06-02T09:15:59Z"_s, u"Παραγγελία 1"_s),
                             graphMessage(u"m2"_s, u"2025-06-02T08:00:00Z"_s, u"Παραγγελία 2"_s)},
                            m_ms->url(QString::fromLatin1(inboxPath) + u"?$skiptoken=p2"_s).toString());
            // This message has no from and no subject. It must still be listed, with empty strings
            // in their place, rather than be dropped or fail the list.
            if (token == u"p2"_s)
                return page({QJsonObject{{u"id"_s, u"m3"_s}, {u"receivedDateTime"_s, u"2025-06-01T07:30:10Z"_s},
                                         {u"hasAttachments"_s, true}}},
                            m_ms->url(QString::fromLatin1(inboxPath) + u"?$skiptoken=p3"_s).toString());
            return page({graphMessage(u"m4"_s, u"2025-05-31T23:59:59Z"_s, u"Τελευταία"_s)});
        });
        // The temporary source lives until the end of this full expression, so it outlasts the
        // wait for its own coroutine.
        const QList<MailHeader> headers = syncAwait(source()->list(3));

        QStringList ids;
        for (const MailHeader &header : headers)
            ids.append(header.id);
        QCOMPARE(ids, (QStringList{u"m1"_s, u"m2"_s, u"m3"_s, u"m4"_s}));
        QCOMPARE(headers[0].from, u"orders@shop.gr"_s);
        QCOMPARE(headers[0].name, u"Κατάστημα"_s);
        QCOMPARE(headers[0].subject, u"Παραγγελία 1"_s);
        // Seconds are cut off, not rounded: 09:15:59 UTC becomes 09:15:00, and the result is then
        // given in local time.
        QCOMPARE(headers[0].date, QDateTime(QDate(2025, 6, 2), QTime(9, 15), Qt::UTC).toLocalTime());
        QVERIFY(!headers[0].hasAttachments);
        QCOMPARE(headers[2].from, QString());
        QCOMPARE(headers[2].name, QString());
        QCOMPARE(headers[2].subject, QString());
        QVERIFY(headers[2].hasAttachments);

        const QList<HttpStandIn::Request> tokens = tokenRequests();
        QCOMPARE(tokens.size(), 1);
        QCOMPARE(formValue(tokens[0].body, u"grant_type"_s), u"refresh_token"_s);
        QCOMPARE(formValue(tokens[0].body, u"refresh_token"_s), u"R0"_s);
        // Listing asks for read scopes without Mail.Send. Sign-in asks for both, and sending asks
        // for Mail.Send alone.
        QCOMPARE(formValue(tokens[0].body, u"scope"_s), u"openid profile offline_access User.Read Mail.Read"_s);

        const QList<HttpStandIn::Request> pages = m_ms->requestsTo("GET", inboxPath);
        QCOMPARE(pages.size(), 3);
        for (const HttpStandIn::Request &request : pages)
            QCOMPARE(request.header("authorization"), QByteArray("Bearer A1"));
        const QUrlQuery first = pages[0].query;
        QCOMPARE(first.queryItemValue(u"$select"_s, QUrl::FullyDecoded), u"id,receivedDateTime,from,subject,hasAttachments"_s);
        QCOMPARE(first.queryItemValue(u"$orderby"_s, QUrl::FullyDecoded), u"receivedDateTime desc"_s);
        QCOMPARE(first.queryItemValue(u"$top"_s), u"100"_s);
        const QString filter = first.queryItemValue(u"$filter"_s, QUrl::FullyDecoded);
        // Pins the time format to whole seconds with a Z suffix, so fractions or a numeric offset
        // would fail here.
        QVERIFY2(QRegularExpression(u"^receivedDateTime ge \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_s).match(filter).hasMatch(),
                 qPrintable(filter));
        // "receivedDateTime ge " is 16 + 1 + 2 + 1 = 20 characters, so the rest from position 20
        // is the bare time stamp.
        const QDateTime cutOff = QDateTime::fromString(filter.mid(20), Qt::ISODate);
        // The cut-off is computed when the list starts and checked later, hence the five seconds
        // of slack. It lies three days before the current moment, not at a midnight.
        QVERIFY(qAbs(cutOff.secsTo(QDateTime::currentDateTimeUtc().addDays(-3))) <= 5);
        // The next link is requested exactly as received. Adding $select or $filter to it again
        // would change this target.
        QCOMPARE(pages[2].target, QByteArray(inboxPath + "?$skiptoken=p3"));
    }

    // Each page links onward, so nothing but the cap can end this listing: 20 pages of 100 headers
    // give 2000. Reaching the cap is a normal result, not a failure.
    void stopsAtTwoThousandHeaders()
    {
        int served = 0;
        m_ms->on("GET", inboxPath, [this, &served](const HttpStandIn::Request &) {
            QJsonArray messages;
            for (int i = 0; i < 100; ++i)
                messages.append(graphMessage(QString::number(served++), u"2025-06-02T09:00:00Z"_s, u"s"_s));
            return page(messages, m_ms->url(QString::fromLatin1(inboxPath) + u"?$skiptoken=more"_s).toString());
        });
        QCOMPARE(syncAwait(source()->list(30)).size(), 2000);
        // Proves the cap is checked before the next page is fetched, as a 21st request would
        // otherwise show up here.
        QCOMPARE(m_ms->requestsTo("GET", inboxPath).size(), 20);
    }

    // The rows leave the Graph address by host, port or scheme. Such a link ends the listing
    // quietly: the headers gathered so far are returned and no error is raised.
    void foreignNextLinksAreNotFollowed_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("other host") << u"https://graph.example.net/v1.0/me/messages?$skiptoken=x"_s;
        QTest::newRow("other port") << u"http://127.0.0.1:"_s + QString::number(test_support::closedPort)
                                           + u"/v1.0/me/messages"_s;
        QTest::newRow("other scheme") << u"ftp://127.0.0.1/v1.0/me/messages"_s;
    }

    void foreignNextLinksAreNotFollowed()
    {
        QFETCH(QString, link);
        m_ms->on("GET", inboxPath, page({graphMessage(u"m1"_s, u"2025-06-02T09:00:00Z"_s, u"s"_s)}, link));
        QCOMPARE(syncAwait(source()->list(1)).size(), 1);
        QCOMPARE(m_ms->requests().size(), 2); // the refresh and one page
    }

    // A token counts as usable until 120 seconds before it expires. One with 119 seconds left is
    // already inside that margin, so both lists refresh; one with 150 seconds has about 30 usable
    // seconds, enough for the second list to reuse it.
    void accessTokenIsReusedUntilTwoMinutesBeforeExpiry_data()
    {
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("expires in 119 s") << 119 << 2;
        QTest::newRow("expires in 150 s") << 150 << 1;
    }

    void accessTokenIsReusedUntilTwoMinutesBeforeExpiry()
    {
        QFETCH(int, expiresIn);
        QFETCH(int, refreshes);
        m_expiresIn = expiresIn;
        m_ms->on("GET", inboxPath, page({}));
        // The access token is held by the source itself, so both lists must go through the same
        // object.
        const auto microsoft = source();
        syncAwait(microsoft->list(1));
        syncAwait(microsoft->list(1));
        QCOMPARE(tokenRequests().size(), refreshes);
        const QList<HttpStandIn::Request> pages = m_ms->requestsTo("GET", inboxPath);
        // With two refreshes the last page must carry "A2", which shows that the newer token is
        // used and not merely fetched.
        QCOMPARE(pages.last().header("authorization"), "Bearer A" + QByteArray::number(refreshes));
    }

    // The callback runs for a changed token alone. A repeated "R0" is not saved again, and an
    // answer without a refresh token leaves "R0" in use.
    void newRefreshTokensReachTheCallback_data()
    {
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QString>("sentNext");
        QTest::newRow("same token") << u"R0"_s << QStringList() << u"R0"_s;
        QTest::newRow("new token") << u"R1"_s << QStringList{u"R1"_s} << u"R1"_s;
        QTest::newRow("none") << QString() << QStringList() << u"R0"_s;
    }

    void newRefreshTokensReachTheCallback()
    {
        QFETCH(QString, returned);
        QFETCH(QStringList, saved);
        QFETCH(QString, sentNext);
        m_nextRefresh = returned;
        // A lifetime of zero makes the second list refresh again, and that second request reveals
        // which refresh token the source kept.
        m_expiresIn = 0;
        m_ms->on("GET", inboxPath, page({}));
        const auto microsoft = source();
        syncAwait(microsoft->list(1));
        syncAwait(microsoft->list(1));
        QCOMPARE(m_saved, saved);
        // value(1) gives an empty request if there was no second refresh, so the comparison fails
        // cleanly instead of reading out of range.
        QCOMPARE(formValue(tokenRequests().value(1).body, u"refresh_token"_s), sentNext);
    }

    void graphFailuresMidList_data()
    {
        QTest::addColumn<HttpStandIn::Reply>("second");
        QTest::addColumn<QString>("failure");
        // Well over 1000 characters long, so that the limit of 300 characters of body quoted in
        // the failure text is visible.
        const QByteArray longBody = "{\"error\":{\"code\":\"InvalidAuthenticationToken\",\"message\":\""
                                    + QByteArray(1000, 'x') + "\"}}";
        QTest::newRow("401 with a long body")
            << HttpStandIn::Reply::text(401, longBody) << u"Microsoft: 401 "_s + QString::fromLatin1(longBody.left(300));
        QTest::newRow("short body") << HttpStandIn::Reply::text(429, "{\"error\":\"slow down\"}")
                                    << u"Microsoft: 429 {\"error\":\"slow down\"}"_s;
        QTest::newRow("time-out") << HttpStandIn::Reply::silence() << u"Η Microsoft άργησε πολύ να απαντήσει."_s;
        // Expects the same text as silence. The time limit covers the whole answer, so data that
        // keeps arriving does not extend it.
        QTest::newRow("an answer that trickles past the time-out")
            << HttpStandIn::Reply::trickle(R"({"value":[]})", 50) << u"Η Microsoft άργησε πολύ να απαντήσει."_s;
        // A successful status is not enough: a body that isn't JSON is reported in the same form
        // as an error status, with code and body.
        QTest::newRow("not json") << HttpStandIn::Reply::text(200, "<html/>") << u"Microsoft: 200 <html/>"_s;
    }

    // The first page succeeds and the second does not. The list must then fail as a whole, without
    // returning the header it already had.
    void graphFailuresMidList()
    {
        QFETCH(HttpStandIn::Reply, second);
        QFETCH(QString, failure);
        int served = 0;
        // served picks the answer: the first request gets a good page, later ones the failure.
        // Setting it back to 0 between the two lists makes the second fail at the same point.
        m_ms->on("GET", inboxPath, [&](const HttpStandIn::Request &) {
            if (served++ == 0)
                return page({graphMessage(u"m1"_s, u"2025-06-02T09:00:00Z"_s, u"s"_s)},
                            m_ms->url(QString::fromLatin1(inboxPath) + u"?$skiptoken=p2"_s).toString());
            return second;
        });
        const auto microsoft = source();
        QCOMPARE(failureOf(microsoft->list(1), test_support::timeOutEndsWithin), failure);
        // The held access token is kept: the next list does not refresh.
        served = 0;
        QCOMPARE(failureOf(microsoft->list(1), test_support::timeOutEndsWithin), failure);
        // One refresh covers both lists in each row, including the one where Graph answered 401.
        QCOMPARE(tokenRequests().size(), 1);
    }

    void tokenProblems_data()
    {
        QTest::addColumn<std::optional<QString>>("refreshToken");
        QTest::addColumn<HttpStandIn::Reply>("tokenAnswer");
        QTest::addColumn<QString>("failure");
        // The token answer in this row is a mere filler, since without a refresh token no request
        // is sent.
        QTest::newRow("never signed in") << std::optional<QString>() << HttpStandIn::Reply()
                                         << u"Χρειάζεται σύνδεση: Ρυθμίσεις → «Σύνδεση με Microsoft»."_s;
        QTest::newRow("refresh refused")
            << std::optional<QString>(u"R0"_s)
            << HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"error"_s, u"invalid_grant"_s}}), 400) << expired;
        QTest::newRow("refresh unanswered")
            << std::optional<QString>(u"R0"_s) << HttpStandIn::Reply::silence() << expired;
    }

    void tokenProblems()
    {
        QFETCH(std::optional<QString>, refreshToken);
        QFETCH(HttpStandIn::Reply, tokenAnswer);
        QFETCH(QString, failure);
        // A separate identity server gives the row's answer, because m_ms already answers the
        // token path with success. m_ms remains the Graph server, which lets the test prove that
        // it was not contacted.
        HttpStandIn identity;
        identity.on("POST", tokenPath, tokenAnswer);
        // The local variable hides the method of the same name, even within its own initialiser,
        // so the call needs this->.
        MicrosoftService service = this->service();
        service.identity = identity.url();
        MicrosoftSource microsoft(u"client-1"_s, refreshToken, {}, RecordingAttachments::factory(&m_added), {},
                                  service);
        QCOMPARE(failureOf(microsoft.list(1), test_support::timeOutEndsWithin), failure);
        // One request at most: a refused or unanswered refresh is not tried again.
        QCOMPARE(identity.requests().size(), refreshToken ? 1 : 0);
        QVERIFY(m_ms->requests().isEmpty());
    }

    void readsTheBodyAndFileAttachments()
    {
        // The id "AAMk/x+y=" must travel as one path segment, so "/" becomes %2F, "+" becomes %2B
        // and "=" becomes %3D. Left unescaped, the slash would split it into two segments.
        const QByteArray messagePath = "/v1.0/me/messages/AAMk%2Fx%2By%3D";
        m_ms->on("GET", messagePath,
                 HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
                     {u"subject"_s, u"Παραγγελία"_s},
                     {u"hasAttachments"_s, true},
                     {u"body"_s, QJsonObject{{u"contentType"_s, u"html"_s},
                                             {u"content"_s, u"<p>2 κιβ. φέτα</p><p>3 λάδι</p>"_s}}},
                     {u"from"_s, QJsonObject{{u"emailAddress"_s, QJsonObject{{u"address"_s, u"a@b.gr"_s},
                                                                             {u"name"_s, u"Άννα"_s}}}}}})));
        // Of the four entries just the two fileAttachment ones are kept; attached items and links
        // are skipped. empty.txt has no contentBytes and must still be added, with empty data.
        m_ms->on("GET", messagePath + "/attachments",
                 HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"value"_s, QJsonArray{
                     QJsonObject{{u"@odata.type"_s, u"#microsoft.graph.itemAttachment"_s}, {u"name"_s, u"Fwd"_s}},
                     QJsonObject{{u"@odata.type"_s, u"#microsoft.graph.fileAttachment"_s},
                                 {u"name"_s, u"order.pdf"_s},
                                 {u"contentBytes"_s, QString::fromLatin1(QByteArray("%PDF-1.4").toBase64())}},
                     QJsonObject{{u"@odata.type"_s, u"#microsoft.graph.referenceAttachment"_s}, {u"name"_s, u"link"_s}},
                     QJsonObject{{u"@odata.type"_s, u"#microsoft.graph.fileAttachment"_s}, {u"name"_s, u"empty.txt"_s}},
                 }}})));
        const MailRead read = syncAwait(source()->read(u"AAMk/x+y="_s));

        QCOMPARE(read.from, u"a@b.gr"_s);
        QCOMPARE(read.name, u"Άννα"_s);
        QCOMPARE(read.subject, u"Παραγγελία"_s);
        // The answer is HTML although the request prefers text, so the body has to be converted
        // here, with each paragraph becoming a line.
        QCOMPARE(read.content, u"2 κιβ. φέτα\n3 λάδι"_s);
        // The body's lines come first, then those of the attachments in the order Graph listed
        // them.
        QCOMPARE(read.lines, (QStringList{u"2 κιβ. φέτα"_s, u"3 λάδι"_s, u"order.pdf: %PDF-1.4"_s, u"empty.txt: "_s}));
        QCOMPARE(m_added.size(), 2);
        QCOMPARE(m_added[0].second, QByteArray("%PDF-1.4"));
        QVERIFY(m_added[1].second.isEmpty());

        const HttpStandIn::Request message = m_ms->requestsTo("GET", messagePath).value(0);
        QCOMPARE(message.header("prefer"), QByteArray("outlook.body-content-type=\"text\""));
        QCOMPARE(message.query.queryItemValue(u"$select"_s, QUrl::FullyDecoded),
                 u"subject,from,receivedDateTime,body,hasAttachments"_s);
        // The body preference belongs to the message request alone and must not be sent when
        // fetching attachments.
        QVERIFY(m_ms->requestsTo("GET", messagePath + "/attachments").value(0).header("prefer").isEmpty());
    }

    // With contentType "text" the markup is ordinary content and stays as it is; stripping tags
    // here would alter what the customer wrote. hasAttachments is false, so the attachment list is
    // not requested.
    void readsATextBodyWithoutAttachments()
    {
        m_ms->on("GET", "/v1.0/me/messages/m1",
                 HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
                     {u"hasAttachments"_s, false},
                     {u"body"_s, QJsonObject{{u"contentType"_s, u"text"_s}, {u"content"_s, u"<b>2 φέτα</b>"_s}}}})));
        const MailRead read = syncAwait(source()->read(u"m1"_s));
        QCOMPARE(read.content, u"<b>2 φέτα</b>"_s);
        QCOMPARE(read.from, QString());
        QCOMPARE(read.subject, QString());
        QCOMPARE(m_ms->requests().size(), 2); // the refresh and the message
    }

    void listsTheFolderTreeDepthFirst()
    {
        // Passing std::nullopt leaves childFolderCount out, which differs from a count of zero in
        // the JSON but must lead to the same result.
        const auto folder = [](const QString &id, const QString &name, std::optional<int> children) {
            QJsonObject object{{u"id"_s, id}, {u"displayName"_s, name}};
            if (children)
                object.insert(u"childFolderCount"_s, *children);
            return object;
        };
        m_ms->on("GET", "/v1.0/me/mailFolders",
                 page({folder(u"in/1"_s, u"Inbox"_s, 1), folder(u"s"_s, u"Sent Items"_s, 0)}));
        // The id is escaped in the path, yet the returned folder must keep the plain "in/1".
        m_ms->on("GET", "/v1.0/me/mailFolders/in%2F1/childFolders", page({folder(u"o1"_s, u"Orders"_s, 1)}));
        m_ms->on("GET", "/v1.0/me/mailFolders/o1/childFolders", page({folder(u"y"_s, u"2025"_s, std::nullopt)}));

        const QList<std::pair<QString, QString>> folders = syncAwait(source()->folders());
        const QList<std::pair<QString, QString>> expected{{u"in/1"_s, u"Inbox"_s},
                                                          {u"o1"_s, u"Inbox/Orders"_s},
                                                          {u"y"_s, u"Inbox/Orders/2025"_s},
                                                          {u"s"_s, u"Sent Items"_s}};
        // A folder's descendants come before its next sibling, and names are joined with "/" from
        // the top: Inbox, then Orders, gives "Inbox/Orders".
        QCOMPARE(folders, expected);
        const QUrlQuery query = m_ms->requestsTo("GET", "/v1.0/me/mailFolders").value(0).query;
        QCOMPARE(query.queryItemValue(u"$top"_s), u"200"_s);
        QCOMPARE(query.queryItemValue(u"$select"_s, QUrl::FullyDecoded), u"id,displayName,childFolderCount"_s);
        // One refresh, the top level and two child lists. Sent Items has a count of 0 and "2025"
        // has none, so neither is asked for children.
        QCOMPARE(m_ms->requests().size(), 4);
    }

    // mail is preferred and userPrincipalName is used when mail is null. With neither, sign-in
    // still succeeds and the account is empty.
    void signInFindsTheAccount_data()
    {
        QTest::addColumn<QJsonObject>("me");
        QTest::addColumn<QString>("account");
        QTest::newRow("mail") << QJsonObject{{u"mail"_s, u"eleni@contoso.gr"_s}, {u"userPrincipalName"_s, u"e@c.onmicrosoft.com"_s}}
                              << u"eleni@contoso.gr"_s;
        QTest::newRow("principal name") << QJsonObject{{u"mail"_s, QJsonValue::Null}, {u"userPrincipalName"_s, u"e@c.onmicrosoft.com"_s}}
                                        << u"e@c.onmicrosoft.com"_s;
        QTest::newRow("neither") << QJsonObject{} << QString();
    }

    void signInFindsTheAccount()
    {
        QFETCH(QJsonObject, me);
        QFETCH(QString, account);
        m_nextRefresh = u"R-new"_s;
        m_ms->on("GET", "/v1.0/me", HttpStandIn::Reply::json(QJsonDocument(me)));
        // The favicon request arrives before the redirect with the code. Sign-in must answer it
        // and keep waiting, not treat it as the result.
        TestBrowser browser({u"/favicon.ico"_s, u"/?code=abc&state={state}"_s});
        const auto microsoft = source(std::nullopt, {}, browser.launcher());

        QCOMPARE(syncAwait(microsoft->signIn()), account);
        QCOMPARE(microsoft->account(), account);
        QCOMPARE(msSignInStep().value(), u"Στοιχεία λογαριασμού…"_s);
        // The step text is shared beyond this source, so it is emptied here to keep it out of
        // later tests.
        msSignInStep().setValue({});
        QCOMPARE(m_saved, QStringList{u"R-new"_s});
        QCOMPARE(browser.parameter(u"client_id"_s), u"client-1"_s);
        QCOMPARE(browser.parameter(u"scope"_s), u"openid profile offline_access User.Read Mail.Read Mail.Send"_s);
        const HttpStandIn::Request meRequest = m_ms->requestsTo("GET", "/v1.0/me").value(0);
        QCOMPARE(meRequest.header("authorization"), QByteArray("Bearer A1"));
        QCOMPARE(meRequest.query.queryItemValue(u"$select"_s, QUrl::FullyDecoded), u"mail,userPrincipalName"_s);
        // The single token request is the exchange of the code. Reading the profile reuses that
        // access token without a refresh.
        QCOMPARE(tokenRequests().size(), 1);
        // Retries because the browser's second page may still be arriving when signIn has
        // finished.
        QTRY_COMPARE(browser.pages.size(), 2);
    }

    // An empty client id must stop the sign-in before the browser is opened.
    void signInNeedsAClientId()
    {
        bool opened = false;
        MicrosoftSource microsoft({}, std::nullopt, {}, RecordingAttachments::factory(&m_added), {},
                                  service([&opened](const QUrl &) { return opened = true; }));
        QCOMPARE(failureOf(microsoft.signIn()), u"Λείπει το Application (client) ID της εφαρμογής στη Microsoft."_s);
        QVERIFY(!opened);
    }

    void sendsTheWorkbook()
    {
        // The token answer does carry a new refresh token, so the empty m_saved checked below
        // shows that sending does not pass it on.
        m_nextRefresh = u"R-send"_s;
        m_ms->on("POST", "/v1.0/me/sendMail", HttpStandIn::Reply::text(202, {}));
        // The length counts each byte: "PK", two control bytes, a space and "workbook" make 2 + 2
        // + 1 + 8 = 13.
        const QByteArray workbook("PK\x03\x04 workbook", 13);
        syncAwait(source()->sendOrder(u"office@shop.gr"_s, u"Παραγγελία 12"_s, u"Συνημμένη η παραγγελία."_s,
                                      u"Παραγγελία 12.xlsx"_s, workbook));

        const QList<HttpStandIn::Request> tokens = tokenRequests();
        QCOMPARE(tokens.size(), 1);
        // Sending fetches its own token limited to Mail.Send instead of using the scopes of the
        // listing.
        QCOMPARE(formValue(tokens[0].body, u"scope"_s), u"Mail.Send"_s);
        QCOMPARE(formValue(tokens[0].body, u"refresh_token"_s), u"R0"_s);
        QVERIFY(m_saved.isEmpty());

        const HttpStandIn::Request sent = m_ms->requestsTo("POST", "/v1.0/me/sendMail").value(0);
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer A1"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
        const QJsonObject expected{
            {u"message"_s,
             QJsonObject{
                 {u"subject"_s, u"Παραγγελία 12"_s},
                 {u"body"_s, QJsonObject{{u"contentType"_s, u"Text"_s}, {u"content"_s, u"Συνημμένη η παραγγελία."_s}}},
                 {u"toRecipients"_s,
                  QJsonArray{QJsonObject{{u"emailAddress"_s, QJsonObject{{u"address"_s, u"office@shop.gr"_s}}}}}},
                 {u"attachments"_s, QJsonArray{QJsonObject{
                                        {u"@odata.type"_s, u"#microsoft.graph.fileAttachment"_s},
                                        {u"name"_s, u"Παραγγελία 12.xlsx"_s},
                                        {u"contentBytes"_s, QString::fromLatin1(workbook.toBase64())}}}}}},
            {u"saveToSentItems"_s, true}};
        // Compares parsed objects, so key order and spacing don't matter, but an extra or absent
        // field fails the test.
        QCOMPARE(QJsonDocument::fromJson(sent.body).object(), expected);
    }

    void sendingFailures_data()
    {
        QTest::addColumn<std::optional<QString>>("refreshToken");
        QTest::addColumn<HttpStandIn::Reply>("tokenAnswer");
        QTest::addColumn<HttpStandIn::Reply>("sendAnswer");
        QTest::addColumn<QString>("failure");
        // Has no expires_in, and sending must still accept it: the "sendMail refused" row gets as
        // far as the 403 with this token.
        const HttpStandIn::Reply tokens = HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"access_token"_s, u"A"_s}}));
        QTest::newRow("never signed in") << std::optional<QString>() << tokens << HttpStandIn::Reply::text(202, {})
                                         << u"Χρειάζεται σύνδεση με Microsoft."_s;
        // Sending shows the server's error_description, where listing replaces a refused refresh
        // with the fixed text about an expired connection.
        QTest::newRow("token refused")
            << std::optional<QString>(u"R0"_s)
            << HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"error"_s, u"invalid_grant"_s},
                                                                  {u"error_description"_s, u"AADSTS50173"_s}}),
                                        400)
            << HttpStandIn::Reply::text(202, {}) << u"Microsoft: AADSTS50173"_s;
        // Just the status is reported here; the body is left out, unlike in a failed listing.
        QTest::newRow("sendMail refused") << std::optional<QString>(u"R0"_s) << tokens
                                          << HttpStandIn::Reply::text(403, "{\"error\":\"denied\"}") << u"Microsoft: 403"_s;
    }

    void sendingFailures()
    {
        QFETCH(std::optional<QString>, refreshToken);
        QFETCH(HttpStandIn::Reply, tokenAnswer);
        QFETCH(HttpStandIn::Reply, sendAnswer);
        QFETCH(QString, failure);
        // One server takes both roles, so both addresses in the service must be redirected to it,
        // or a request would go to m_ms.
        HttpStandIn ms;
        ms.on("POST", tokenPath, tokenAnswer);
        ms.on("POST", "/v1.0/me/sendMail", sendAnswer);
        MicrosoftService service = this->service();
        service.identity = ms.url();
        service.graph = ms.url(u"/v1.0"_s);
        MicrosoftSource microsoft(u"client-1"_s, refreshToken, {}, RecordingAttachments::factory(&m_added), {},
                                  service);
        QCOMPARE(failureOf(microsoft.sendOrder(u"o@s.gr"_s, u"s"_s, u"b"_s, u"f.xlsx"_s, QByteArray("x"))), failure);
    }

    void labelNamesAccountAndFolder()
    {
        // Without a mailbox the label falls back to "Microsoft" for the account and to the Greek
        // word for the inbox.
        QCOMPARE(source()->label(), u"Microsoft · Εισερχόμενα"_s);
        // The label shows the account and the folder's path. The folder id "AQMk" doesn't appear
        // in it.
        QCOMPARE(source(u"R0"_s, MicrosoftMailbox{u"eleni@contoso.gr"_s, u"AQMk"_s, u"Inbox/Orders"_s})->label(),
                 u"eleni@contoso.gr · Inbox/Orders"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(MicrosoftSourceTest)
#include "test_microsoft_source.moc"

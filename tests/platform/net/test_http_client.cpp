#include "platform/net/http_client.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/network.h"
#include "tests/support/test_main.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

using namespace platform;
using namespace test_support;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Reply = HttpStandIn::Reply;

Q_DECLARE_METATYPE(platform::HttpFailure::Reason)

namespace {

// How the exchange failed; nothing when it gave an answer.
std::optional<HttpFailure::Reason> failureOf(HttpRequest request)
{
    // Only HttpFailure is turned into a result; another exception passes through and is not
    // mistaken for an expected failure.
    try {
        syncAwait(httpExchange(std::move(request)), test_support::timeOutEndsWithin);
    } catch (const HttpFailure &failure) {
        return failure.reason();
    }
    return std::nullopt;
}

// A chunked body: the pieces, each this many milliseconds after the one before.
Reply trickle(int pieces, int everyMs)
{
    // The pieces are the numbers from 0 on, so the joined body shows both loss and disorder:
    // trickle(3, 150) gives "012" over about 450 ms.
    Reply reply;
    reply.contentType = "text/plain";
    for (int i = 0; i < pieces; ++i)
        reply.pieces.append({everyMs, QByteArray::number(i)});
    return reply;
}

} // namespace

class HttpClientTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpStandIn> m_server;

    HttpRequest get(const QString &path) const
    {
        // Limits stay at the defaults of HttpRequest; a test sets just the ones it is about. The
        // server must exist, so this works only after init().
        HttpRequest request;
        request.url = m_server->url(path);
        return request;
    }

private Q_SLOTS:
    // failOnWarning() lasts until the current test function ends and so has to be called again
    // before each one.
    void init()
    {
        // Above all: no complaint of a manager used or deleted on the wrong thread.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        m_server = std::make_unique<HttpStandIn>();
    }
    void cleanup() { m_server.reset(); }

    void safeAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
        // Lets plain http reach the local network as well. It opens neither public hosts nor other
        // schemes, and https does not need it.
        QTest::addColumn<bool>("localNetwork");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https anywhere") << QUrl(u"https://api.example.com/v1"_s) << false << true;
        QTest::newRow("http to 127.0.0.1") << QUrl(u"http://127.0.0.1:8080"_s) << false << true;
        QTest::newRow("http to localhost") << QUrl(u"http://localhost:11434"_s) << false << true;
        QTest::newRow("http to ::1") << QUrl(u"http://[::1]:80"_s) << false << true;
        QTest::newRow("http elsewhere") << QUrl(u"http://api.example.com"_s) << true << false;
        QTest::newRow("office address, not allowed") << QUrl(u"http://192.168.1.10"_s) << false << false;
        QTest::newRow("office address") << QUrl(u"http://192.168.1.10"_s) << true << true;
        QTest::newRow("office 10/8") << QUrl(u"http://10.1.2.3:8080"_s) << true << true;
        QTest::newRow("link-local") << QUrl(u"http://169.254.3.4"_s) << true << true;
        // A name without a dot counts as a machine nearby, unlike api.example.com above, which is
        // refused with the same setting.
        QTest::newRow("machine name") << QUrl(u"http://pylon-server:8080"_s) << true << true;
        QTest::newRow("public address") << QUrl(u"http://8.8.8.8"_s) << true << false;
        // Loopback does not help when the scheme is not a web one.
        QTest::newRow("other scheme") << QUrl(u"ftp://127.0.0.1"_s) << true << false;
        QTest::newRow("no host") << QUrl(u"https:///path"_s) << false << false;
    }

    void safeAddresses()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, localNetwork);
        QFETCH(bool, safe);
        QCOMPARE(isSafeAddress(url, localNetwork), safe);
    }

    void queryEncoding()
    {
        // Inside a value & must become %26, or it would start another parameter. A space becomes
        // %20 and not a plus, the Greek letter its two UTF-8 bytes CE AC, while the $ of a name
        // stays as it is. The pairs keep their order.
        QCOMPARE(encodedQuery({{u"$filter"_s, u"a eq 'b&c'"_s}, {u"ά"_s, u"x/y"_s}}),
                 u"$filter=a%20eq%20%27b%26c%27&%CE%AC=x%2Fy"_s);
    }

    void answersWhateverTheStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("ok") << 200 << QByteArray(R"({"ok":true})");
        QTest::newRow("not found") << 404 << QByteArray("missing");
        QTest::newRow("server error without body") << 500 << QByteArray();
    }

    void answersWhateverTheStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Reply reply = Reply::text(status, body);
        reply.headers = {{"Cache-Control", "max-age=60"}};
        // Registered by path alone; the query of the request below still shows up in the target
        // the server records.
        m_server->on("PUT", "/item", reply);
        HttpRequest request = get(u"/item?id=7"_s);
        request.method = "PUT";
        request.headers = {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}};
        // Holds a letter of two bytes in UTF-8, so a change of encoding on the way would show in
        // the comparison with the body seen.
        request.body = R"({"name":"Ά"})";
        const HttpAnswer answer = syncAwait(httpExchange(request));
        // For 404 and 500 too this line is reached: an error status is returned and not thrown.
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.body, body);
        // The answer's header lines come with it.
        QVERIFY(answer.headers.contains(std::pair<QByteArray, QByteArray>("Cache-Control", "max-age=60")));
        QVERIFY(answer.headers.contains(std::pair<QByteArray, QByteArray>("Content-Type", "text/plain; charset=utf-8")));

        QCOMPARE(m_server->requests().size(), 1);
        const HttpStandIn::Request &seen = m_server->requests().first();
        QCOMPARE(seen.target, QByteArray("/item?id=7"));
        // Sent with a capital letter and looked up without one, as header names do not depend on
        // case.
        QCOMPARE(seen.header("authorization"), QByteArray("Bearer t"));
        QCOMPARE(seen.body, request.body);
    }

    void failures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QUrl>("url"); // empty: the stand-in's "/answer"
        // In this column and the next 0 switches the limit off, so each row meets one limit alone.
        // The trickling row would take about 1000 ms and never pauses for more than 100, so only
        // the 300 ms deadline can end it.
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("silenceMs");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<HttpFailure::Reason>("reason");
        const Reply ok = Reply::text(200, "ok");
        QTest::newRow("plain http to another machine")
            << ok << QUrl(u"http://api.example.com/answer"_s) << 0 << 0 << maxAnswerBytes
            << HttpFailure::Reason::NoAnswer;
        QTest::newRow("closed port") << ok << QUrl(u"http://127.0.0.1:"_s + QString::number(closedPort))
                                     << 0 << 0 << maxAnswerBytes << HttpFailure::Reason::NoAnswer;
        // Progress does not stretch a deadline.
        QTest::newRow("deadline over a trickling answer")
            << trickle(10, 100) << QUrl() << 300 << 0 << maxAnswerBytes << HttpFailure::Reason::TimedOut;
        QTest::newRow("silence") << Reply::silence() << QUrl() << 0 << 300 << maxAnswerBytes
                                 << HttpFailure::Reason::TimedOut;
        // 5000 bytes against a cap of 1000, from a server that answers promptly, so that no time
        // limit is involved.
        QTest::newRow("larger than the cap") << Reply::text(200, QByteArray(5000, 'x')) << QUrl() << 0 << 0
                                             << qint64(1000) << HttpFailure::Reason::TooLarge;
    }

    void failures()
    {
        QFETCH(Reply, reply);
        QFETCH(QUrl, url);
        QFETCH(int, deadlineMs);
        QFETCH(int, silenceMs);
        QFETCH(qint64, maxBytes);
        QFETCH(HttpFailure::Reason, reason);
        m_server->on("GET", "/answer", reply);
        HttpRequest request = get(u"/answer"_s);
        if (!url.isEmpty())
            request.url = url;
        request.deadline = std::chrono::milliseconds(deadlineMs);
        request.silence = std::chrono::milliseconds(silenceMs);
        request.maxBytes = maxBytes;
        QCOMPARE(failureOf(request), reason);
    }

    void silenceStartsAgainWithProgress()
    {
        // Nearly twice the silence in all, never the silence between two pieces
        // (the margins hold on a loaded machine under the sanitizers).
        m_server->on("GET", "/slow", trickle(12, 150));
        HttpRequest request = get(u"/slow"_s);
        // Twelve pieces at 150 ms make about 1800 ms. A limit counted from the start would end the
        // exchange at 1000; counted from the last piece it is never near.
        request.silence = 1000ms;
        QCOMPARE(syncAwait(httpExchange(request)).body, QByteArray("01234567891011"));
    }

    void redirectsStayWithinTheOrigin()
    {
        Reply moved = Reply::text(302, {});
        // A path without a host stays on the same server, so this redirect is followed.
        moved.headers = {{"Location", "/new"}};
        m_server->on("GET", "/old", moved);
        m_server->on("GET", "/new", Reply::text(200, "here"));
        QCOMPARE(syncAwait(httpExchange(get(u"/old"_s))).body, QByteArray("here"));

        // Two servers alive at once cannot share an address and port, so this one is another
        // origin even if the host is the same.
        HttpStandIn elsewhere;
        elsewhere.on("GET", "/new", Reply::text(200, "elsewhere"));
        Reply away = Reply::text(302, {});
        away.headers = {{"Location", elsewhere.url(u"/new"_s).toEncoded()}};
        m_server->on("GET", "/away", away);
        QCOMPARE(failureOf(get(u"/away"_s)), HttpFailure::Reason::NoAnswer);
        // The redirect was not followed at all. The failure above alone could also mean that the
        // other server was asked and its answer thrown away.
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void connectionsAreKeptButNotCookies()
    {
        Reply cookie = Reply::text(200, "one");
        // With Path=/ the cookie would also belong to /two, so a client that kept cookies would
        // send it there.
        cookie.headers = {{"Set-Cookie", "session=abc; Path=/"}};
        m_server->on("GET", "/one", cookie);
        m_server->on("GET", "/two", Reply::text(200, "two"));
        // One after another, each awaited before the next: requests at the same time could need
        // more than one connection.
        syncAwait(httpExchange(get(u"/one"_s)));
        syncAwait(httpExchange(get(u"/two"_s)));
        syncAwait(httpExchange(get(u"/two"_s)));
        QCOMPARE(m_server->requests().size(), 3);
        QCOMPARE(m_server->connectionCount(), 1);
        QVERIFY(m_server->requests().last().header("cookie").isEmpty());
    }

    void eachThreadHasItsOwnManager()
    {
        m_server->on("GET", "/hello", Reply::text(200, "hi"));
        syncAwait(httpExchange(get(u"/hello"_s)));
        QCOMPARE(m_server->connectionCount(), 1);

        // The worker's manager is made and deleted on the worker thread.
        QByteArray heard;
        // Built here and copied into the lambda, so the worker touches neither the test object nor
        // the server.
        const HttpRequest request = get(u"/hello"_s);
        std::unique_ptr<QThread> worker(
            QThread::create([&heard, request] { heard = syncAwait(httpExchange(request)).body; }));
        worker->start();
        // Waits with this thread's events still running, which the server made on this thread may
        // need to answer; a blocking wait() would stop them. The result is read only after the
        // worker has finished, so it needs no lock.
        QTRY_VERIFY(worker->isFinished());
        QCOMPARE(heard, QByteArray("hi"));
        // The worker could not borrow the connection of this thread and opened its own.
        QCOMPARE(m_server->connectionCount(), 2);

        // This thread's connection is still there to reuse.
        syncAwait(httpExchange(get(u"/hello"_s)));
        QCOMPARE(m_server->connectionCount(), 2);
    }

    void streamGivesThePiecesAsTheyArrive()
    {
        Reply reply = trickle(3, 150);
        reply.status = 500;
        m_server->on("POST", "/chat", reply);
        HttpRequest request = get(u"/chat"_s);
        request.method = "POST";
        request.body = "{}";
        // The deadline ends once the answer has begun.
        request.deadline = 100ms;
        // Returns once the answer has begun, before there is a body: the first piece comes after
        // 150 ms, later than the 100 ms deadline allows. The status 500 is again no failure.
        const std::unique_ptr<HttpStream> stream = syncAwait(HttpStream::open(request));
        QCOMPARE(stream->status(), 500);
        QByteArray body;
        int pieces = 0;
        // An empty optional marks the end of the body, not an empty piece, so the loop tests the
        // optional itself.
        while (const std::optional<QByteArray> piece = syncAwait(stream->next())) {
            body += *piece;
            ++pieces;
        }
        QCOMPARE(body, QByteArray("012"));
        // The pauses between the pieces keep them apart; the stream must hand out each one and not
        // gather them.
        QCOMPARE(pieces, 3);
    }

    void streamFailures_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<HttpFailure::Reason>("reason");
        Reply stalls = trickle(1, 0);
        // After its one piece the answer neither goes on nor ends, so only the silence limit can
        // stop the reader.
        stalls.silent = true;
        Reply large = trickle(4, 50);
        // Four pieces of one byte pass first, then 3000 bytes bring the sum to 3004, over the cap
        // of 2000. The failure therefore comes in the middle of a stream that has already given
        // data.
        large.pieces.append({50, QByteArray(3000, 'x')});
        QTest::newRow("silence after a piece") << stalls << maxAnswerBytes << HttpFailure::Reason::TimedOut;
        QTest::newRow("larger than the cap") << large << qint64(2000) << HttpFailure::Reason::TooLarge;
    }

    void streamFailures()
    {
        QFETCH(Reply, reply);
        QFETCH(qint64, maxBytes);
        QFETCH(HttpFailure::Reason, reason);
        m_server->on("GET", "/stream", reply);
        HttpRequest request = get(u"/stream"_s);
        request.silence = 300ms;
        request.maxBytes = maxBytes;
        // Outside the try block on purpose of the check: opening must succeed in both rows, and
        // the failure has to come from next().
        const std::unique_ptr<HttpStream> stream = syncAwait(HttpStream::open(request));
        std::optional<HttpFailure::Reason> failure;
        try {
            // The pieces are dropped; reading on is what brings the failure out.
            while (syncAwait(stream->next())) {
            }
        } catch (const HttpFailure &error) {
            failure = error.reason();
        }
        // A stream that ended normally leaves the optional empty, which equals no reason and fails
        // here.
        QCOMPARE(failure, reason);
    }

    void streamThatNeverBeginsTimesOut()
    {
        m_server->on("GET", "/never", Reply::silence());
        HttpRequest request = get(u"/never"_s);
        // Until the answer begins the deadline does apply to a stream, and here it never begins.
        request.deadline = 300ms;
        try {
            syncAwait(HttpStream::open(request), test_support::timeOutEndsWithin);
            QFAIL("a silent server opened a stream");
        } catch (const HttpFailure &failure) {
            // QFAIL above returns from the test, so this line is reached only through the
            // exception.
            QVERIFY(failure.timedOut());
        }
    }
};

TESSARO_TEST_GUILESS_MAIN(HttpClientTest)
#include "test_http_client.moc"

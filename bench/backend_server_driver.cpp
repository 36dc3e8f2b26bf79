// Times tessaro-backend on the demo seed (200,000 businesses): 1,000
// business_pins requests through the program against the same call as SQL
// alone (one transaction with the caller's role and claims), and 200 realtime
// subscribers of one team's channel receiving one status change.
//
//   backend_server_driver DIR [REQUESTS] [SUBSCRIBERS]
//
// DIR holds a private PostgreSQL (the one of backend_sql_driver can be
// shared): created, migrated and seeded on first use, stopped at the end.

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The box and limit are repeated in the direct SQL calls in main; change them together, or the two
// timings no longer describe the same query.
const char *const pinsArguments = R"({"p_min_lat":39.62,"p_min_lng":22.39,"p_max_lat":39.66,"p_max_lng":22.45,"p_limit":3000})";

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "backend_server_driver: %s\n", what.c_str());
    std::exit(1);
}

// Runs one statement with text parameters and returns the first column of the first row. No row
// gives an empty string, and so does a NULL; a failed statement ends the program.
std::string sqlValue(PGconn *connection, const char *sql, const std::vector<std::string> &params = {})
{
    std::vector<const char *> values;
    for (const std::string &param : params)
        values.push_back(param.c_str());
    PGresult *result = PQexecParams(connection, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    // Statements without rows, such as begin, commit and the updates, report PGRES_COMMAND_OK.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(std::string(sql) + ": " + PQerrorMessage(connection));
    // Copied into a string first, because PQclear frees the memory PQgetvalue points into.
    std::string value = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    return value;
}

struct Figures
{
    double median;
    double p99;
};

// Takes its own copy to sort and needs at least one value, which the minimum of ten requests
// provides. With 1,000 values the median is the one at index 500 and the p99 the one at index 990.
Figures figuresOf(std::vector<double> millis)
{
    std::sort(millis.begin(), millis.end());
    return {millis[millis.size() / 2], millis[std::min(millis.size() - 1, millis.size() * 99 / 100)]};
}

// One kept-alive HTTP/1.1 connection, answers read by their Content-Length.
class HttpConnection
{
public:
    // Connecting and reading use the blocking waitFor calls, so this class needs no running event
    // loop.
    HttpConnection(quint16 port)
    {
        m_socket.connectToHost(u"127.0.0.1"_s, port);
        if (!m_socket.waitForConnected(5000))
            fail("no connection to the program");
    }

    // Sends one request and blocks until its whole answer is in, returning the status and the
    // body. Only one request may be under way at a time, since the buffer is local and bytes past
    // the body are not carried over to the next call.
    std::pair<int, QByteArray> post(const QByteArray &path, const QByteArray &body, const QByteArray &apiKey,
                                    const QByteArray &bearer)
    {
        m_socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + apiKey
                       + "\r\nAuthorization: Bearer " + bearer + "\r\nContent-Type: application/json\r\nContent-Length: "
                       + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray buffer;
        qsizetype headEnd = -1;
        qsizetype length = -1;
        // The 4 is the blank line that ends the header. With the header ending at 100 and a length
        // of 50, reading goes on until 154 bytes are there; while headEnd is negative the length
        // is not looked at.
        while (headEnd < 0 || buffer.size() < headEnd + 4 + length) {
            if (!m_socket.waitForReadyRead(10000))
                fail("no answer from the program");
            buffer += m_socket.readAll();
            // Runs once, when the header is complete. An answer without a Content-Length gives a
            // length of 0 and so an empty body.
            if (headEnd < 0 && (headEnd = buffer.indexOf("\r\n\r\n")) >= 0) {
                const QRegularExpression contentLength(u"(?i)content-length: *(\\d+)"_s);
                length = contentLength.match(QString::fromLatin1(buffer.left(headEnd))).captured(1).toLongLong();
            }
        }
        // In a status line such as "HTTP/1.1 200 OK" the three digits start at index 9.
        return {buffer.mid(9, 3).toInt(), buffer.mid(headEnd + 4, length)};
    }

private:
    QTcpSocket m_socket;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [REQUESTS] [SUBSCRIBERS]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // The floor of ten also catches text that is not a number, which atoi reads as 0.
    const int requests = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1000;
    const int subscribers = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;
    const std::string script = std::string("bash ") + TESSARO_LOCAL_PG;
    if (std::system((script + " start '" + dir + "'").c_str()) != 0)
        return 1;
    // The mark is made last, after both migrating and seeding have succeeded, so a setup that
    // failed halfway is tried again on the next run.
    const std::string seeded = dir + "/seeded";
    if (std::FILE *mark = std::fopen(seeded.c_str(), "r")) {
        std::fclose(mark);
    } else if (std::system((script + " migrate '" + dir + "'").c_str()) != 0
               || std::system((script + " seed '" + dir + "' 200000").c_str()) != 0
               || std::system(("touch '" + seeded + "'").c_str()) != 0) {
        return 1;
    }
    // Serves as the database host for the program and for the direct connections alike: the target
    // when DIR/home is a link, otherwise DIR itself.
    const QString home = QFileInfo(QString::fromStdString(dir + "/home")).isSymLink()
                             ? QFileInfo(QString::fromStdString(dir + "/home")).symLinkTarget()
                             : QString::fromStdString(dir);

    // The program, with a secret of this run.
    const QByteArray secret = QByteArray::number(QRandomGenerator::system()->generate64(), 16).repeated(4);
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TESSARO_JWT_SECRET"_s, QString::fromLatin1(secret));
    environment.insert(u"QT_LOGGING_RULES"_s, u"tessaro.backend.*.info=false"_s);
    server.setProcessEnvironment(environment);
    // No --port is passed, so the program picks a free one, which has to be read from its output
    // below.
    server.start(QStringLiteral(TESSARO_BACKEND_PROGRAM), {u"--pg-host"_s, home});
    QByteArray first;
    // Output can arrive in pieces, so reading goes on to the first line end. If the program exits
    // or stays silent for 20 seconds the loop ends too, and the missing match reports it.
    while (!first.contains('\n') && server.waitForReadyRead(20000))
        first += server.readAllStandardOutput();
    const QRegularExpressionMatch ready
        = QRegularExpression(u"listening on http://127.0.0.1:(\\d+) anon key (\\S+)"_s).match(QString::fromUtf8(first));
    if (!ready.hasMatch())
        fail("the program did not start: " + first.toStdString() + server.readAllStandardError().toStdString());
    const quint16 port = quint16(ready.captured(1).toUInt());
    const QByteArray apiKey = ready.captured(2).toLatin1();

    const std::string conninfo = "host=" + home.toStdString() + " port=5432 user=postgres dbname=postgres";
    PGconn *owner = PQconnectdb(conninfo.c_str());
    if (PQstatus(owner) != CONNECTION_OK)
        fail(PQerrorMessage(owner));
    // Gives the seeded seller a known password, which must be in place before the sign-in below.
    // The bcrypt cost of 4 keeps hashing short.
    sqlValue(owner, "update auth.users set encrypted_password = extensions.crypt('bench-password-1', "
                    "extensions.gen_salt('bf', 4)) where email = 'seller.athens@tessaro.local'");
    const std::string sellerId = sqlValue(owner, "select id from auth.users where email = 'seller.athens@tessaro.local'");
    const std::string teamId = sqlValue(owner, "select team_id from public.team_members where user_id = $1", {sellerId});

    HttpConnection http(port);
    // Nobody is signed in yet, so the anon key stands in as the bearer token as well.
    const auto [signInStatus, session] = http.post("/auth/v1/token?grant_type=password",
                                                   R"({"email":"seller.athens@tessaro.local","password":"bench-password-1"})",
                                                   apiKey, apiKey);
    if (signInStatus != 200)
        fail("sign-in refused: " + session.toStdString());
    const QJsonObject sessionJson = QJsonDocument::fromJson(session).object();
    const QByteArray token = sessionJson.value("access_token"_L1).toString().toLatin1();
    // Takes the claims out of the token's middle part, so that the direct SQL runs with the same
    // caller identity as the requests through the program. The signature is not needed for that.
    const std::string claims = QJsonDocument(QJsonDocument::fromJson(
                                                 QByteArray::fromBase64(token.split('.').at(1), QByteArray::Base64UrlEncoding))
                                                 .object())
                                   .toJson(QJsonDocument::Compact)
                                   .toStdString();

    // business_pins through the program.
    std::vector<double> through;
    int rows = 0;
    // The ten rounds with a negative index warm up connections and caches and are not recorded.
    for (int i = -10; i < requests; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto [status, body] = http.post("/rest/v1/rpc/business_pins", pinsArguments, apiKey, token);
        // Read before the JSON is parsed, so the figure covers sending the request and receiving
        // the full answer, not the work of this driver.
        const double millis = double(timer.nsecsElapsed()) / 1e6;
        if (status != 200)
            fail("business_pins refused: " + body.toStdString());
        if (i >= 0)
            through.push_back(millis);
        rows = int(QJsonDocument::fromJson(body).array().size());
    }

    // The same call as SQL alone (one transaction, the caller, the call), its
    // rows as libpq gives them and as the one JSON text the program sends.
    PGconn *direct = PQconnectdb(conninfo.c_str());
    // Runs the given call in its own transaction each time and records two durations: from begin
    // through commit, and the call by itself. Both variants share one connection and the same
    // warm-up of ten rounds.
    const auto timedTransaction = [&](const char *sql, std::vector<double> &transaction, std::vector<double> &call) {
        for (int i = -10; i < requests; ++i) {
            QElapsedTimer timer;
            timer.start();
            sqlValue(direct, "begin");
            // The third argument, true, limits both settings to the current transaction. Role and
            // claims are therefore gone after commit and must be set again in each round, before
            // the call.
            sqlValue(direct,
                     "select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                     {claims});
            QElapsedTimer callTimer;
            callTimer.start();
            sqlValue(direct, sql, {"39.62", "22.39", "39.66", "22.45"});
            const double callMillis = double(callTimer.nsecsElapsed()) / 1e6;
            sqlValue(direct, "commit");
            if (i >= 0) {
                transaction.push_back(double(timer.nsecsElapsed()) / 1e6);
                call.push_back(callMillis);
            }
        }
    };
    std::vector<double> alone;
    std::vector<double> callOnly;
    timedTransaction("select * from public.business_pins($1, $2, $3, $4, p_limit => 3000)", alone, callOnly);
    std::vector<double> asJson;
    std::vector<double> jsonCallOnly;
    // json_agg over no rows gives NULL; coalesce turns that into an empty list.
    timedTransaction("select coalesce(json_agg(x), '[]')::text from "
                     "(select * from public.business_pins($1, $2, $3, $4, p_limit => 3000) f) x",
                     asJson, jsonCallOnly);
    const Figures program = figuresOf(through);
    const Figures sql = figuresOf(alone);
    const Figures bare = figuresOf(callOnly);
    const Figures json = figuresOf(asJson);
    std::printf("business_pins, Larisa town box, %d rows, %d requests\n", rows, requests);
    std::printf("  through tessaro-backend               median %7.2f ms   p99 %7.2f ms\n", program.median, program.p99);
    std::printf("  SQL alone (transaction + call)        median %7.2f ms   p99 %7.2f ms\n", sql.median, sql.p99);
    std::printf("  SQL alone (the call only)             median %7.2f ms   p99 %7.2f ms\n", bare.median, bare.p99);
    std::printf("  SQL alone as one JSON text (+ txn)    median %7.2f ms   p99 %7.2f ms\n", json.median, json.p99);
    // These are differences between the two medians and the two p99 values, not statistics of
    // paired requests. Medians of 6.0 and 4.5 ms print as 1.5.
    std::printf("  program - SQL alone                   median %7.2f ms   p99 %7.2f ms   goal < 2 ms\n",
                program.median - sql.median, program.p99 - sql.p99);
    // Compared with the JSON variant, the cost of building the JSON text in the database drops out
    // of the difference.
    std::printf("  program - SQL as JSON (HTTP, auth)    median %7.2f ms   p99 %7.2f ms\n",
                program.median - json.median, program.p99 - json.p99);
    std::fflush(stdout);

    // Realtime: the subscribers join, one change, the time to each of them.
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    int joined = 0;
    std::vector<double> arrivals;
    QElapsedTimer sinceChange;
    const QString topic = u"realtime:business_status:"_s + QString::fromStdString(teamId);
    // All subscribers send this same message, asking for changes to the rows of one team; the
    // access token goes along in the payload.
    const QJsonObject join{
        {u"topic"_s, topic},
        {u"event"_s, u"phx_join"_s},
        {u"ref"_s, u"1"_s},
        {u"join_ref"_s, u"1"_s},
        {u"payload"_s,
         QJsonObject{{u"access_token"_s, QString::fromLatin1(token)},
                     {u"config"_s,
                      QJsonObject{{u"postgres_changes"_s,
                                   QJsonArray{QJsonObject{{u"event"_s, u"*"_s},
                                                          {u"schema"_s, u"public"_s},
                                                          {u"table"_s, u"business_status"_s},
                                                          {u"filter"_s, u"team_id=eq."_s + QString::fromStdString(teamId)}}}}}}}}};
    const QString joinText = QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact));
    for (int i = 0; i < subscribers; ++i) {
        auto socket = std::make_unique<QWebSocket>();
        QWebSocket *raw = socket.get();
        // The join can only be sent once the socket is open, so it waits for the connected signal.
        QObject::connect(raw, &QWebSocket::connected, raw, [raw, joinText] { raw->sendTextMessage(joinText); });
        // Captures the counters by reference. The handlers run on this thread, from within
        // processEvents, so the counters need no lock.
        QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [&](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString event = message.value("event"_L1).toString();
            if (event == u"phx_reply")
                ++joined;
            else if (event == u"postgres_changes")
                arrivals.push_back(double(sinceChange.nsecsElapsed()) / 1e6);
        });
        // Returns at once; connecting and joining proceed while the loop below processes events.
        raw->open(QUrl(u"ws://127.0.0.1:"_s + QString::number(port) + u"/realtime/v1/websocket?vsn=1.0.0&apikey="_s
                       + QString::fromLatin1(apiKey)));
        sockets.push_back(std::move(socket));
    }
    QElapsedTimer waiting;
    waiting.start();
    // Everybody must have joined before the change is made, or late subscribers would miss it. The
    // limit of 30 seconds keeps a lost join from hanging the run.
    while (joined < subscribers && waiting.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (joined < subscribers)
        fail("only " + std::to_string(joined) + " subscribers joined");
    // Started before the update, so each arrival time includes the statement and its commit as
    // well as the delivery.
    sinceChange.start();
    // The inner limit 1 picks a single business, and the time in the notes makes the text differ
    // from run to run. Outside an explicit transaction the update commits by itself.
    sqlValue(owner, "update public.business_status set notes = 'bench ' || now()::text where team_id = $1 "
                    "and business_id = (select business_id from public.business_status where team_id = $1 limit 1)",
             {teamId});
    waiting.restart();
    while (int(arrivals.size()) < subscribers && waiting.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // Past this check arrivals holds at least one value, since subscribers is at least 1, so
    // front() and back() below are valid.
    if (int(arrivals.size()) < subscribers)
        fail("only " + std::to_string(arrivals.size()) + " subscribers received the change");
    std::sort(arrivals.begin(), arrivals.end());
    std::printf("realtime, %d subscribers of one team's channel, one status change\n", subscribers);
    std::printf("  first %7.2f ms   median %7.2f ms   last %7.2f ms   goal last < 100 ms\n", arrivals.front(),
                arrivals[arrivals.size() / 2], arrivals.back());

    // The sockets are destroyed here, while the counters their handlers refer to still exist; the
    // vector is declared before those counters and would otherwise outlive them.
    sockets.clear();
    PQfinish(direct);
    PQfinish(owner);
    // The program gets up to five seconds to end before the database it uses is stopped.
    server.terminate();
    server.waitForFinished(5000);
    return std::system((script + " stop '" + dir + "'").c_str()) == 0 ? 0 : 1;
}

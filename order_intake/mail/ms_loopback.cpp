#include "order_intake/mail/ms_loopback.h"

#include "order_intake/mail/web_exchange.h"
#include "platform/errors/app_error.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroSignal>

#include <deque>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

const QString notCompleted = u"Η σύνδεση με τη Microsoft δεν ολοκληρώθηκε (έκλεισε η σελίδα ή άργησε)."_s;
const QString noAnswer = u"Δεν υπάρχει σύνδεση με τη Microsoft (internet;)."_s;
constexpr qsizetype maxRequestHead = 16 * 1024;
constexpr int answeredSocketLinger = 5'000;

QString b64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// base64url of n bytes of the system's secure random generator.
QString randomText(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return b64url(bytes);
}

QString resultPage(bool signedIn)
{
    const QString heading = signedIn ? u"✔ Συνδεθήκατε"_s : u"Η σύνδεση δεν έγινε"_s;
    return u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tallibo</title></head>"
           u"<body style=\"font-family:'Segoe UI',sans-serif;text-align:center;padding-top:80px\">"
           u"<h2>"_s
        % heading % u"</h2><p>Μπορείτε να κλείσετε αυτή τη σελίδα και να γυρίσετε στο Tallibo.</p></body></html>"_s;
}

// One complete request received by the listener.
struct RedirectRequest
{
    QPointer<QTcpSocket> socket;
    QUrlQuery query;
};

// The HTTP listener on 127.0.0.1 that receives the browser's redirect. It
// reads every connection at once and hands out complete requests one after
// the other; each answer closes its connection.
class RedirectListener : public QObject
{
    Q_OBJECT

public:
    RedirectListener()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &RedirectListener::accept);
        connect(&m_server, &QTcpServer::acceptError, this, [this] {
            m_failed = true;
            Q_EMIT arrived();
        });
    }

    // Closes the listener with every connection still open.
    ~RedirectListener() override
    {
        m_server.close();
        for (QTcpSocket *socket : m_sockets) {
            if (socket)
                socket->abort();
        }
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

    // The next complete request; none when `wait` passes without one or the listener fails.
    QCoro::Task<std::optional<RedirectRequest>> next(std::chrono::milliseconds wait)
    {
        if (m_ready.empty() && !m_failed) {
            const auto signalled = co_await qCoro(this, &RedirectListener::arrived, wait);
            if (!signalled)
                co_return std::nullopt;
        }
        if (m_failed || m_ready.empty())
            co_return std::nullopt;
        RedirectRequest request = m_ready.front();
        m_ready.pop_front();
        co_return request;
    }

    // Answers a request and closes its connection once the answer is sent.
    void answer(const RedirectRequest &request, int status, const QString &html)
    {
        QTcpSocket *socket = request.socket;
        if (!socket)
            return;
        std::erase(m_sockets, request.socket);
        const QByteArray body = html.toUtf8();
        QByteArray message = status == 200 ? "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                           : "HTTP/1.1 404 Not Found\r\n";
        message += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        socket->setParent(nullptr);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(answeredSocketLinger, socket, &QObject::deleteLater);
        socket->write(message);
        socket->disconnectFromHost();
    }

Q_SIGNALS:
    void arrived();

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            m_sockets.emplace_back(socket);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] { read(socket, *buffer); });
        }
    }

    void read(QTcpSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > maxRequestHead)
                socket->abort();
            return;
        }
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        QByteArray target = requestLine.size() >= 2 ? requestLine[1] : QByteArray();
        const qsizetype queryStart = target.indexOf('?');
        // A form-encoded query: "+" stands for a space.
        const QByteArray query = queryStart < 0 ? QByteArray() : target.mid(queryStart + 1).replace('+', "%20");
        m_ready.push_back({socket, QUrlQuery(QString::fromLatin1(query))});
        Q_EMIT arrived();
    }

    QTcpServer m_server;
    std::vector<QPointer<QTcpSocket>> m_sockets;
    std::deque<RedirectRequest> m_ready;
    bool m_failed = false;
};

QString queryValue(const QUrlQuery &query, const QString &name)
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

QCoro::Task<MicrosoftTokens> token(QueryItems form, MicrosoftService service)
{
    WebRequest request;
    request.method = "POST";
    request.url = QUrl(service.identity.toString() + u"/common/oauth2/v2.0/token"_s);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = encodedQuery(form).toLatin1();
    request.timeout = service.requestTimeout;
    request.noAnswer = noAnswer;
    const WebAnswer answer = co_await exchange(std::move(request));

    const QJsonObject reply = QJsonDocument::fromJson(answer.body).object();
    const QJsonValue accessToken = reply.value(u"access_token"_s);
    if (answer.status == 200 && accessToken.isString()) {
        const QJsonValue refreshToken = reply.value(u"refresh_token"_s);
        const QJsonValue expiresIn = reply.value(u"expires_in"_s);
        const qint64 seconds = expiresIn.isUndefined() ? 3600
                               : expiresIn.isString() ? expiresIn.toString().toLongLong()
                                                      : static_cast<qint64>(expiresIn.toDouble());
        co_return MicrosoftTokens{accessToken.toString(),
                                  refreshToken.isString() ? std::optional<QString>(refreshToken.toString())
                                                          : std::nullopt,
                                  QDateTime::currentDateTime().addSecs(seconds)};
    }
    QString reason = reply.value(u"error_description"_s).toString();
    if (reason.isEmpty())
        reason = reply.value(u"error"_s).toString();
    if (reason.isEmpty())
        reason = QString::number(answer.status);
    throw platform::AppError(u"Microsoft: "_s % reason);
}

} // namespace

bool openInBrowser(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QStringList readingScopes()
{
    return {u"openid"_s, u"profile"_s, u"offline_access"_s, u"User.Read"_s, u"Mail.Read"_s};
}

QStringList signInScopes()
{
    return readingScopes() << u"Mail.Send"_s;
}

QStringList sendingScopes()
{
    return {u"Mail.Send"_s};
}

QCoro::Task<MicrosoftTokens> loopbackSignIn(QString clientId, QStringList scopes, MicrosoftService service)
{
    std::optional<RedirectRequest> reply;
    const QString verifier = randomText(32);
    QString redirect;
    {
        RedirectListener listener;
        if (!listener.listen())
            throw platform::AppError(notCompleted);
        redirect = u"http://localhost:"_s % QString::number(listener.port());
        const QString state = randomText(8);
        const QString challenge = b64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
        QUrl authorize(service.identity.toString() + u"/common/oauth2/v2.0/authorize"_s);
        authorize.setQuery(encodedQuery({{u"client_id"_s, clientId},
                                         {u"response_type"_s, u"code"_s},
                                         {u"redirect_uri"_s, redirect},
                                         {u"scope"_s, scopes.join(u' ')},
                                         {u"state"_s, state},
                                         {u"code_challenge"_s, challenge},
                                         {u"code_challenge_method"_s, u"S256"_s},
                                         {u"prompt"_s, u"select_account"_s}}));
        if (!service.openUrl(authorize))
            throw platform::AppError(notCompleted);

        while (!reply) {
            std::optional<RedirectRequest> request = co_await listener.next(service.signInWait);
            if (!request)
                throw platform::AppError(notCompleted);
            if (queryValue(request->query, u"state"_s) != state) {
                const QString nothing;
                listener.answer(*request, 404, nothing);
                continue;
            }
            reply = std::move(request);
            listener.answer(*reply, 200, resultPage(!queryValue(reply->query, u"code"_s).isEmpty()));
        }
    }

    const QString code = queryValue(reply->query, u"code"_s);
    if (code.isEmpty()) {
        QString reason = queryValue(reply->query, u"error_description"_s);
        if (reason.isEmpty())
            reason = queryValue(reply->query, u"error"_s);
        if (reason.isEmpty())
            reason = u"άγνωστο σφάλμα"_s;
        throw platform::AppError(u"Η Microsoft δεν έδωσε σύνδεση: "_s % reason);
    }
    const QueryItems form{{u"client_id"_s, clientId},  {u"grant_type"_s, u"authorization_code"_s},
                          {u"code"_s, code},           {u"redirect_uri"_s, redirect},
                          {u"code_verifier"_s, verifier}, {u"scope"_s, scopes.join(u' ')}};
    co_return co_await token(form, std::move(service));
}

QCoro::Task<MicrosoftTokens> loopbackRefresh(QString clientId, QString refreshToken, QStringList scopes,
                                             MicrosoftService service)
{
    const QueryItems form{{u"client_id"_s, clientId},
                          {u"grant_type"_s, u"refresh_token"_s},
                          {u"refresh_token"_s, refreshToken},
                          {u"scope"_s, scopes.join(u' ')}};
    co_return co_await token(form, std::move(service));
}

} // namespace order_intake

#include "ms_loopback.moc"

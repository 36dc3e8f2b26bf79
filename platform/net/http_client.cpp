#include "platform/net/http_client.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadStorage>
#include <QTimer>

#include <algorithm>
#include <coroutine>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// This thread's manager. It lives until the thread ends; the main thread's
// ends with the application object, so a new application gets a new one.
QNetworkAccessManager &threadNetwork()
{
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

QNetworkRequest messageOf(const HttpRequest &request)
{
    QNetworkRequest message(request.url);
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // The manager is shared: no request carries what another one was told.
    message.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    message.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (request.silence.count() > 0)
        message.setTransferTimeout(static_cast<int>(request.silence.count()));
    for (const auto &[name, value] : request.headers)
        message.setRawHeader(name, value);
    return message;
}

} // namespace

bool isLoopbackAddress(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s))
        return false;
    const QHostAddress address(url.host());
    return url.host() == u"localhost"_s || (!address.isNull() && address.isLoopback());
}

bool isSafeAddress(const QUrl &url, bool localNetwork)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https"_s || isLoopbackAddress(url))
        return true;
    if (url.scheme() != u"http"_s || !localNetwork)
        return false;
    const QHostAddress address(url.host());
    if (address.isNull())
        return !url.host().contains(u'.');
    static const QList<QPair<QHostAddress, int>> localSubnets = [] {
        QList<QPair<QHostAddress, int>> subnets;
        for (const char *subnet : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16", "fc00::/7",
                                   "fe80::/10"})
            subnets.append(QHostAddress::parseSubnet(QLatin1StringView(subnet)));
        return subnets;
    }();
    return std::any_of(localSubnets.cbegin(), localSubnets.cend(), [&address](const QPair<QHostAddress, int> &subnet) {
        return address.isInSubnet(subnet);
    });
}

QString encodedQuery(const QueryItems &items)
{
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        // "$" stays as it is in names: OData's system query options ("$filter").
        query += QUrl::toPercentEncoding(name, "$") + '=' + QUrl::toPercentEncoding(value);
    }
    return QString::fromLatin1(query);
}

QString answerTooLargeMessage()
{
    return QStringLiteral("Η απάντηση του διακομιστή είναι πολύ μεγάλη.");
}

const char *HttpFailure::what() const noexcept
{
    switch (m_reason) {
    case Reason::TimedOut: return "timed out";
    case Reason::TooLarge: return "answer too large";
    case Reason::NoAnswer: break;
    }
    return "no answer";
}

// One request on the wire: its reply, its deadline and size cap, and a wait
// for the reply's next event. The waiting coroutine is resumed through the
// event loop, so that it never runs (and never deletes the reply) inside a
// signal of the reply.
class HttpTransfer : public QObject
{
public:
    // Throws HttpFailure for an address the request may not go to.
    explicit HttpTransfer(const HttpRequest &request)
    {
        if (!isSafeAddress(request.url, request.localNetwork))
            throw HttpFailure(HttpFailure::Reason::NoAnswer, u"address not allowed"_s);
        const QNetworkRequest message = messageOf(request);
        QNetworkAccessManager &network = threadNetwork();
        m_reply = request.method == "GET" ? network.get(message)
                                          : network.sendCustomRequest(message, request.method, request.body);
        const auto event = [this] { wake(); };
        connect(m_reply, &QNetworkReply::metaDataChanged, this, event);
        connect(m_reply, &QNetworkReply::readyRead, this, event);
        connect(m_reply, &QNetworkReply::finished, this, event);
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this, cap = request.maxBytes](qint64 received) {
            if (received > cap) {
                m_tooLarge = true;
                m_reply->abort();
            }
        });
        if (request.deadline.count() > 0) {
            m_deadline.setSingleShot(true);
            connect(&m_deadline, &QTimer::timeout, this, [this] {
                m_timedOut = true;
                m_reply->abort();
            });
            m_deadline.start(request.deadline);
        }
    }

    ~HttpTransfer() override
    {
        if (!m_reply)
            return;
        disconnect(m_reply, nullptr, this, nullptr);
        // A reply with an error status ends by itself; aborting it too upsets Qt.
        if (m_reply->isRunning() && status().value_or(0) < 400)
            m_reply->abort();
        m_reply->deleteLater();
    }

    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;

    QNetworkReply &reply() const { return *m_reply; }

    std::optional<int> status() const
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return std::nullopt;
        return status.toInt();
    }

    // The answer has begun: the deadline no longer counts.
    void begun() { m_deadline.stop(); }

    // Whether there is no usable answer: none has begun, or the transfer
    // ended short of a complete one.
    bool failed() const { return m_tooLarge || m_timedOut || !status() || brokeOff(); }

    HttpFailure failure() const
    {
        const QNetworkReply::NetworkError error = m_reply->error();
        if (m_tooLarge)
            return HttpFailure(HttpFailure::Reason::TooLarge, m_reply->errorString());
        // Our deadline, or the silence time-out (Qt cancels the reply).
        if (m_timedOut || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            return HttpFailure(HttpFailure::Reason::TimedOut, m_reply->errorString());
        return HttpFailure(HttpFailure::Reason::NoAnswer, m_reply->errorString());
    }

    // Awaiting it resumes at the reply's next event: its head, data, or its end.
    struct Event
    {
        HttpTransfer &transfer;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { transfer.m_waiting = waiting; }
        void await_resume() const noexcept {}
    };

    Event nextEvent() { return Event{*this}; }

private:
    // A failure below HTTP (refused, reset, name, TLS, proxy, a redirect to
    // another origin, an abort), as against an answer with an error status.
    bool brokeOff() const
    {
        const int code = m_reply->error();
        return code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
    }

    void wake()
    {
        if (!m_waiting)
            return;
        QTimer::singleShot(0, this, [waiting = std::exchange(m_waiting, {})] { waiting.resume(); });
    }

    QPointer<QNetworkReply> m_reply; // owned by the thread's manager
    QTimer m_deadline;
    std::coroutine_handle<> m_waiting;
    bool m_timedOut = false;
    bool m_tooLarge = false;
};

QCoro::Task<HttpAnswer> httpExchange(HttpRequest request)
{
    HttpTransfer transfer(request);
    while (!transfer.reply().isFinished())
        co_await transfer.nextEvent();
    if (transfer.failed())
        throw transfer.failure();
    HttpHeaders headers;
    for (const auto &[name, value] : transfer.reply().rawHeaderPairs())
        headers.append({name, value});
    co_return HttpAnswer{*transfer.status(), transfer.reply().readAll(), std::move(headers)};
}

HttpStream::HttpStream(std::unique_ptr<HttpTransfer> transfer)
    : m_transfer(std::move(transfer))
    , m_status(*m_transfer->status())
{
}

HttpStream::~HttpStream() = default;

QCoro::Task<std::unique_ptr<HttpStream>> HttpStream::open(HttpRequest request)
{
    auto transfer = std::make_unique<HttpTransfer>(request);
    while (!transfer->status() && !transfer->reply().isFinished())
        co_await transfer->nextEvent();
    // A transfer that breaks off after the head fails when its body is read.
    if (!transfer->status())
        throw transfer->failure();
    transfer->begun();
    co_return std::unique_ptr<HttpStream>(new HttpStream(std::move(transfer)));
}

QCoro::Task<std::optional<QByteArray>> HttpStream::next()
{
    QNetworkReply &reply = m_transfer->reply();
    for (;;) {
        if (reply.bytesAvailable() > 0)
            co_return reply.readAll();
        if (reply.isFinished()) {
            if (m_transfer->failed())
                throw m_transfer->failure();
            co_return std::nullopt;
        }
        co_await m_transfer->nextEvent();
    }
}

} // namespace platform

#include "platform/ai/http_call.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QTimer>

#include <QCoro/QCoroNetworkReply>

#include <coroutine>
#include <utility>

namespace platform::ai {
namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

QNetworkReply *send(QNetworkAccessManager &http, const HttpRequest &request)
{
    return platform::sendHttp(http, QNetworkRequest(request.url), request.method, request.headers, request.body);
}

// A failure below HTTP (refused, reset, name, TLS, proxy, a redirect to
// another origin, our own abort), as against an answer with an error status.
bool brokeOff(const QNetworkReply &reply)
{
    const int code = reply.error();
    return code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
}

std::optional<int> statusOf(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

} // namespace

// Resumes a waiting coroutine at the reply's next event (headers, data, its
// end) or when the time runs out. The resumption is queued, so that the
// coroutine never runs (and never deletes the reply) inside a signal of the
// reply; later events of the same wait are ignored.
class ReplyWatch : public QObject
{
public:
    explicit ReplyWatch(QNetworkReply *reply)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { wake(true); });
        const auto event = [this] { wake(false); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, event);
        QObject::connect(reply, &QNetworkReply::readyRead, this, event);
        QObject::connect(reply, &QNetworkReply::finished, this, event);
    }

    // Awaiting it gives false when the time ran out.
    struct Wait
    {
        ReplyWatch &watch;
        std::chrono::milliseconds limit;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            watch.m_waiting = waiting;
            watch.m_timer.start(limit);
        }
        bool await_resume() const noexcept { return !watch.m_timedOut; }
    };

    Wait next(std::chrono::milliseconds limit) { return Wait{*this, limit}; }

private:
    void wake(bool timedOut)
    {
        if (!m_waiting)
            return;
        m_timer.stop();
        m_timedOut = timedOut;
        QTimer::singleShot(0, this, [waiting = std::exchange(m_waiting, {})] { waiting.resume(); });
    }

    QTimer m_timer;
    std::coroutine_handle<> m_waiting;
    bool m_timedOut = false;
};

QCoro::Task<HttpAnswer> exchange(HttpRequest request, std::chrono::milliseconds limit)
{
    if (!isSafeAddress(request.url))
        throw HttpFailure(false);
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> http(new QNetworkAccessManager);
    QNetworkReply *reply = send(*http, request);
    bool tooLarge = false;
    platform::capAnswer(reply, tooLarge);
    const bool finished = co_await qCoro(reply).waitForFinished(limit);
    if (!finished) {
        reply->abort();
        throw HttpFailure(true);
    }
    const std::optional<int> status = statusOf(*reply);
    if (tooLarge || !status || brokeOff(*reply))
        throw HttpFailure(false);
    co_return HttpAnswer{*status, reply->readAll()};
}

QCoro::Task<std::unique_ptr<HttpStream>> HttpStream::open(HttpRequest request, std::chrono::milliseconds start)
{
    if (!isSafeAddress(request.url))
        throw HttpFailure(false);
    std::unique_ptr<HttpStream> stream(new HttpStream);
    stream->m_http = new QNetworkAccessManager;
    stream->m_reply = send(*stream->m_http, request);
    stream->m_watch = std::make_unique<ReplyWatch>(stream->m_reply);
    const QDeadlineTimer deadline(start);
    while (!statusOf(*stream->m_reply) && !stream->m_reply->isFinished()) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline.remainingTimeAsDuration());
        const bool happened = remaining.count() > 0 && co_await stream->nextEvent(remaining);
        if (!happened)
            throw HttpFailure(true);
    }
    const std::optional<int> status = statusOf(*stream->m_reply);
    if (!status || brokeOff(*stream->m_reply))
        throw HttpFailure(false);
    stream->m_status = *status;
    co_return stream;
}

HttpStream::~HttpStream()
{
    m_watch.reset();
    // A reply with an error status fails by itself; aborting it too upsets Qt.
    if (m_reply && m_reply->isRunning() && m_status < 400)
        m_reply->abort();
    if (m_http)
        m_http->deleteLater();
}

QCoro::Task<bool> HttpStream::nextEvent(std::chrono::milliseconds limit)
{
    ReplyWatch::Wait wait = m_watch->next(limit);
    co_return co_await wait;
}

QCoro::Task<std::optional<QByteArray>> HttpStream::next(std::chrono::milliseconds silence)
{
    for (;;) {
        if (m_reply->bytesAvailable() > 0) {
            QByteArray piece = m_reply->readAll();
            m_received += piece.size();
            if (m_received > platform::maxAnswerBytes)
                throw HttpFailure(false);
            co_return piece;
        }
        if (m_reply->isFinished()) {
            if (brokeOff(*m_reply))
                throw HttpFailure(false);
            co_return std::nullopt;
        }
        const bool happened = co_await nextEvent(silence);
        if (!happened)
            throw HttpFailure(true);
    }
}

} // namespace platform::ai

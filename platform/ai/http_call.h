#pragma once

#include "platform/net/http_send.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

// The HTTP exchanges of the AI clients: one connection per request, closed
// when it ends; redirects only within the same origin; answers above 64 MiB
// refused.
namespace platform::ai {

class ReplyWatch;

using HeaderList = platform::HttpHeaders;

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HeaderList headers;
    QByteArray body;
};

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
};

// No answer came: the time ran out, or the request could not be made at all.
class HttpFailure : public std::exception
{
public:
    explicit HttpFailure(bool timedOut)
        : m_timedOut(timedOut)
    {
    }

    bool timedOut() const noexcept { return m_timedOut; }
    const char *what() const noexcept override { return m_timedOut ? "timed out" : "no answer"; }

private:
    bool m_timedOut;
};

using platform::isLoopbackAddress;
using platform::isSafeAddress;

// Sends the request and returns the answer whatever its status, within the
// time limit for the whole exchange. Throws HttpFailure.
QCoro::Task<HttpAnswer> exchange(HttpRequest request, std::chrono::milliseconds limit);

// An answer read piece by piece as it arrives.
class HttpStream
{
public:
    // Sends the request and waits at most `start` for the answer's status.
    // Throws HttpFailure.
    static QCoro::Task<std::unique_ptr<HttpStream>> open(HttpRequest request, std::chrono::milliseconds start);

    ~HttpStream();
    HttpStream(const HttpStream &) = delete;
    HttpStream &operator=(const HttpStream &) = delete;

    int status() const { return m_status; }
    // The next piece of the body, or nothing once the body has ended. Throws
    // HttpFailure when nothing arrives for `silence`, or the connection breaks.
    QCoro::Task<std::optional<QByteArray>> next(std::chrono::milliseconds silence);

private:
    HttpStream() = default;
    // Waits at most the limit for the reply's next event; false when none came.
    QCoro::Task<bool> nextEvent(std::chrono::milliseconds limit);

    QNetworkAccessManager *m_http = nullptr; // owns the reply
    QNetworkReply *m_reply = nullptr;
    std::unique_ptr<ReplyWatch> m_watch;
    int m_status = 0;
    qint64 m_received = 0;
};

} // namespace platform::ai

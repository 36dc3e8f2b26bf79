#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

// The one HTTP client of the suite. Every request of a thread goes through
// that thread's network access manager, so connections are kept alive and
// reused; cookies are neither stored nor sent. Requests go only to safe
// addresses, follow redirects only within the same origin, and refuse
// answers larger than their cap.
namespace platform {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;
using QueryItems = QList<std::pair<QString, QString>>;

// The default cap on an answer's size.
inline constexpr qint64 maxAnswerBytes = 64LL * 1024 * 1024;

// Whether the address is plain http or https on the loopback interface.
bool isLoopbackAddress(const QUrl &url);

// Whether a request may go to the address: https, or plain http to the
// loopback interface; with localNetwork also to a private or link-local
// address or a machine name without domain (a server of the office).
bool isSafeAddress(const QUrl &url, bool localNetwork = false);

// The items as a query text, every name and value percent-encoded ("$" in
// names excepted).
QString encodedQuery(const QueryItems &items);

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // The answer must be complete within this time; a streamed answer must
    // begin within it. Zero: no such limit.
    std::chrono::milliseconds deadline{0};
    // The longest wait for any progress (bytes sent or received); it starts
    // again with every progress. Zero: no such limit.
    std::chrono::milliseconds silence{0};
    qint64 maxBytes = maxAnswerBytes; // a larger answer is refused
    bool localNetwork = false;        // plain http may go to the office network too
};

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    HttpHeaders headers; // the answer's header lines, as sent
};

// No complete answer came.
class HttpFailure : public std::exception
{
public:
    enum class Reason {
        NoAnswer, // refused address, no connection, a transfer that broke off
        TimedOut, // the deadline or the silence time-out ended it
        TooLarge, // the answer grew past the request's cap
    };

    HttpFailure(Reason reason, QString detail)
        : m_reason(reason)
        , m_detail(std::move(detail))
    {
    }

    Reason reason() const noexcept { return m_reason; }
    bool timedOut() const noexcept { return m_reason == Reason::TimedOut; }
    // The network layer's description ("Connection refused").
    const QString &detail() const noexcept { return m_detail; }
    const char *what() const noexcept override;

private:
    Reason m_reason;
    QString m_detail;
};

// The user's text for an answer refused as larger than its cap.
QString answerTooLargeMessage();

// Sends the request and returns the whole answer whatever its status.
// Throws HttpFailure.
QCoro::Task<HttpAnswer> httpExchange(HttpRequest request);

class HttpTransfer;

// An answer read piece by piece as it arrives.
class HttpStream
{
public:
    // Sends the request and waits for the answer's status. Throws HttpFailure.
    static QCoro::Task<std::unique_ptr<HttpStream>> open(HttpRequest request);

    ~HttpStream();
    HttpStream(const HttpStream &) = delete;
    HttpStream &operator=(const HttpStream &) = delete;

    int status() const { return m_status; }
    // The next piece of the body, or nothing once the body has ended.
    // Throws HttpFailure when the transfer breaks off or times out.
    QCoro::Task<std::optional<QByteArray>> next();

private:
    explicit HttpStream(std::unique_ptr<HttpTransfer> transfer);

    std::unique_ptr<HttpTransfer> m_transfer;
    int m_status = 0;
};

} // namespace platform

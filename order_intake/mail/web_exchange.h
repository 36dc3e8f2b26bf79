#pragma once

#include "platform/errors/app_error.h"
#include "platform/net/http_send.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <utility>

// One HTTP request of a mail source's web service, with its time-out.
namespace order_intake {

// No answer arrived: no network, a time-out, a refused or unusable address.
class NoAnswerError : public platform::AppError
{
public:
    using AppError::AppError;
};

// The answer did not arrive within the request's time-out.
class TimedOutError : public NoAnswerError
{
public:
    using NoAnswerError::NoAnswerError;
};

using QueryItems = QList<std::pair<QString, QString>>;
using HeaderItems = platform::HttpHeaders;

struct WebRequest
{
    QByteArray method = "GET";
    QUrl url;
    HeaderItems headers;
    QByteArray body;
    std::chrono::milliseconds timeout{30'000};
    QString noAnswer; // the message of the NoAnswerError
    bool localNetworkHttp = false; // plain http may go to the local network too
};

struct WebAnswer
{
    int status = 0;
    QByteArray body;
};

using platform::isSafeAddress;

// The items as a query text, every name and value percent-encoded ("$" in
// names excepted).
QString encodedQuery(const QueryItems &items);

// Sends the request and returns the answer whatever its status; redirects are
// followed only within the same origin. Answers above 64 MiB are refused.
// Throws NoAnswerError (with request.noAnswer) when no answer arrives,
// TimedOutError when the time-out ended the wait.
QCoro::Task<WebAnswer> exchange(WebRequest request);

} // namespace order_intake

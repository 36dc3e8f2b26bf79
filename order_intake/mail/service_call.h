#pragma once

#include "platform/errors/app_error.h"
#include "platform/net/http_client.h"

#include <QString>

#include <QCoro/QCoroTask>

// A request to one of the web services the application uses (the messaging
// relay, Microsoft, the maker's server, Pylon), with the message it shows
// when the service gives no answer.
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

// Sends the request through the HTTP client and returns the answer whatever
// its status. Throws NoAnswerError with the message noAnswer when no whole
// answer arrives, TimedOutError with the message timedOut when the request's
// time ran out, FormatError when the answer is larger than the request's cap.
QCoro::Task<platform::HttpAnswer> callService(platform::HttpRequest request, QString noAnswer, QString timedOut);

} // namespace order_intake

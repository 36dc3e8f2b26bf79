#include "order_intake/mail/service_call.h"

#include "platform/errors/format_error.h"

namespace order_intake {

QCoro::Task<platform::HttpAnswer> callService(platform::HttpRequest request, QString noAnswer, QString timedOut)
{
    try {
        co_return co_await platform::httpExchange(std::move(request));
    } catch (const platform::HttpFailure &failure) {
        if (failure.timedOut())
            throw TimedOutError(timedOut);
        if (failure.reason() == platform::HttpFailure::Reason::TooLarge)
            throw platform::FormatError(platform::answerTooLargeMessage());
        throw NoAnswerError(noAnswer);
    }
}

} // namespace order_intake

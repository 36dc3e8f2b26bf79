#include "order_intake/mail/service_call.h"

namespace order_intake {

QCoro::Task<platform::HttpAnswer> callService(platform::HttpRequest request, QString noAnswer)
{
    try {
        co_return co_await platform::httpExchange(std::move(request));
    } catch (const platform::HttpFailure &failure) {
        if (failure.timedOut())
            throw TimedOutError(noAnswer);
        throw NoAnswerError(noAnswer);
    }
}

} // namespace order_intake

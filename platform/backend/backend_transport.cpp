#include "platform/backend/backend_transport.h"

#include "platform/backend/backend_errors.h"
#include "platform/json/ordered_json.h"

using namespace Qt::StringLiterals;

namespace platform {

BackendTransport::BackendTransport(QUrl base, QString anonKey, std::chrono::milliseconds timeout)
    : m_base(std::move(base))
    , m_anonKey(std::move(anonKey))
    , m_timeout(timeout)
{
    if (!isSafeAddress(m_base) || !m_base.userInfo().isEmpty())
        throw BackendError(u"Η διεύθυνση του διακομιστή δεν είναι ασφαλής: "_s + m_base.toDisplayString());
    m_base.setQuery(QString());
    m_base.setFragment(QString());
}

QUrl BackendTransport::url(const QString &path, const QueryItems &query) const
{
    QUrl url = m_base;
    QString basePath = m_base.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    if (!query.isEmpty())
        url.setQuery(encodedQuery(query));
    return url;
}

QCoro::Task<HttpAnswer> BackendTransport::send(QByteArray method, QUrl url, QString bearer, HttpHeaders headers,
                                               QByteArray body) const
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.deadline = m_timeout;
    request.headers = {{"apikey", m_anonKey.toUtf8()}, {"Authorization", "Bearer " + bearer.toUtf8()}};
    if (!body.isEmpty())
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.headers += headers;
    request.body = std::move(body);
    try {
        co_return co_await httpExchange(std::move(request));
    } catch (const HttpFailure &failure) {
        if (failure.reason() == HttpFailure::Reason::TooLarge)
            throw BackendAnswerTooLarge();
        throw BackendUnreachable(failure.timedOut(), failure.detail());
    }
}

std::optional<QJsonValue> answerJson(const HttpAnswer &answer)
{
    if (answer.body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    return parseJsonValue(answer.body);
}

} // namespace platform

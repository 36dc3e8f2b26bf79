#include "order_intake/mail/web_exchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace order_intake {
namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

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

QCoro::Task<WebAnswer> exchange(WebRequest request)
{
    if (!isSafeAddress(request.url, request.localNetworkHttp))
        throw NoAnswerError(request.noAnswer);
    QNetworkRequest message(request.url);
    message.setTransferTimeout(static_cast<int>(request.timeout.count()));
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> http(new QNetworkAccessManager);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        platform::sendHttp(*http, message, request.method, request.headers, request.body));
    bool tooLarge = false;
    platform::capAnswer(reply.get(), tooLarge);
    co_await qCoro(reply.get()).waitForFinished();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A time-out, also one after the head that cut the body short.
    if (!tooLarge
        && (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError))
        throw TimedOutError(request.noAnswer);
    if (tooLarge || !status.isValid())
        throw NoAnswerError(request.noAnswer);
    co_return WebAnswer{status.toInt(), reply->readAll()};
}

} // namespace order_intake

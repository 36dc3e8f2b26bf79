#include "order_intake/mail/web_exchange.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

constexpr qint64 maxAnswerBytes = 64LL * 1024 * 1024;

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

bool isSafeAddress(const QUrl &url, bool localNetwork)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https"_s)
        return true;
    if (url.scheme() != u"http"_s)
        return false;
    const QHostAddress address(url.host());
    if (url.host() == u"localhost"_s || (!address.isNull() && address.isLoopback()))
        return true;
    if (!localNetwork)
        return false;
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

QCoro::Task<WebAnswer> exchange(WebRequest request)
{
    if (!isSafeAddress(request.url, request.localNetworkHttp))
        throw NoAnswerError(request.noAnswer);
    QNetworkRequest message(request.url);
    message.setTransferTimeout(static_cast<int>(request.timeout.count()));
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        message.setRawHeader(name, value);

    const std::unique_ptr<QNetworkAccessManager, DeleteLater> http(new QNetworkAccessManager);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        request.method == "GET" ? http->get(message) : http->sendCustomRequest(message, request.method, request.body));
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, answer = reply.get()](qint64 received, qint64) {
                         if (received > maxAnswerBytes) {
                             tooLarge = true;
                             answer->abort();
                         }
                     });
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

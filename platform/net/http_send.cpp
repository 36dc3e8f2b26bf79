#include "platform/net/http_send.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {

bool isLoopbackAddress(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s))
        return false;
    const QHostAddress address(url.host());
    return url.host() == u"localhost"_s || (!address.isNull() && address.isLoopback());
}

bool isSafeAddress(const QUrl &url, bool localNetwork)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https"_s || isLoopbackAddress(url))
        return true;
    if (url.scheme() != u"http"_s || !localNetwork)
        return false;
    const QHostAddress address(url.host());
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

QNetworkReply *sendHttp(QNetworkAccessManager &http, QNetworkRequest message, const QByteArray &method,
                        const HttpHeaders &headers, const QByteArray &body)
{
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : headers)
        message.setRawHeader(name, value);
    return method == "GET" ? http.get(message) : http.sendCustomRequest(message, method, body);
}

void capAnswer(QNetworkReply *reply, bool &tooLarge)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&tooLarge, reply](qint64 received, qint64) {
        if (received > maxAnswerBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
}

} // namespace platform

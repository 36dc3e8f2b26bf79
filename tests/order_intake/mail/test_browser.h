#pragma once

#include "order_intake/mail/ms_loopback.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

// Plays the user's browser in a sign-in: takes the authorize address from the
// URL launcher and then requests the given targets, one after the other, from
// the loopback listener that the address's "redirect_uri" names. "{state}" in
// a target stands for the state of the authorize address.
class TestBrowser
{
public:
    struct Page
    {
        int status = 0;
        QByteArray contentType;
        QString body;
    };

    explicit TestBrowser(QStringList targets)
        : m_targets(std::move(targets))
    {
    }

    order_intake::UrlLauncher launcher()
    {
        return [this](const QUrl &address) {
            authorize = address;
            QTimer::singleShot(0, &m_http, [this] { visit(0); });
            return true;
        };
    }

    QString parameter(const QString &name) const
    {
        return QUrlQuery(authorize).queryItemValue(name, QUrl::FullyDecoded);
    }

    quint16 listenerPort() const { return static_cast<quint16>(QUrl(parameter(QStringLiteral("redirect_uri"))).port()); }

    QUrl authorize;
    QList<Page> pages;

private:
    void visit(qsizetype index)
    {
        if (index >= m_targets.size())
            return;
        QString target = m_targets[index];
        target.replace(QStringLiteral("{state}"), QString::fromLatin1(QUrl::toPercentEncoding(parameter(QStringLiteral("state")))));
        const QUrl url(QStringLiteral("http://127.0.0.1:") + QString::number(listenerPort()) + target);
        QNetworkReply *reply = m_http.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, &m_http, [this, reply, index] {
            pages.append({reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                          reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                          QString::fromUtf8(reply->readAll())});
            reply->deleteLater();
            visit(index + 1);
        });
    }

    QStringList m_targets;
    QNetworkAccessManager m_http;
};

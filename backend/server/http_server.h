#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <utility>

class QTcpSocket;

namespace backend {

struct HttpRequest
{
    QByteArray method;
    QString path;                             // percent-decoded
    QList<std::pair<QString, QString>> query; // in order, decoded ("+" is a blank)
    QHash<QByteArray, QByteArray> headers;    // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // The first value of a query parameter, or a null string.
    QString queryValue(const QString &name) const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    static HttpResponse json(int status, const QByteArray &body);
    static HttpResponse redirect(const QByteArray &location);
};

// A small HTTP/1.1 server: requests with a Content-Length body, kept-alive
// connections, and WebSocket upgrades handed over unread.
class HttpServer : public QTcpServer
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    // Requests larger than this are refused with 413.
    static constexpr qsizetype maxRequestBytes = 16 * 1024 * 1024;

    explicit HttpServer(Handler handler, QObject *parent = nullptr);
    void onUpgrade(std::function<void(QTcpSocket *)> handler) { m_upgrade = std::move(handler); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void firstRead(QTcpSocket *socket);
    void serve(QTcpSocket *socket);

    Handler m_handler;
    std::function<void(QTcpSocket *)> m_upgrade;
};

} // namespace backend

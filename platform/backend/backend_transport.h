#pragma once

#include "platform/net/http_client.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

namespace platform {

// What every request to the hosted backend shares: its address, its public
// key, the time-out, and the mapping of transport failures.
class BackendTransport
{
public:
    // Throws BackendError when the address is neither https nor on the loopback interface.
    BackendTransport(QUrl base, QString anonKey, std::chrono::milliseconds timeout);

    // The address of a path of the backend (below the base address's own path).
    QUrl url(const QString &path, const QueryItems &query = {}) const;
    const QUrl &base() const { return m_base; }
    const QString &anonKey() const { return m_anonKey; }

    // Sends with the public key and the bearer token, a JSON body when there is
    // one. Throws BackendUnreachable.
    QCoro::Task<HttpAnswer> send(QByteArray method, QUrl url, QString bearer, HttpHeaders headers = {},
                                 QByteArray body = {}) const;

private:
    QUrl m_base;
    QString m_anonKey;
    std::chrono::milliseconds m_timeout;
};

// The body of an answer as JSON: null for an empty body, nothing when it does not read.
std::optional<QJsonValue> answerJson(const HttpAnswer &answer);

} // namespace platform

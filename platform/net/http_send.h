#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

// What every HTTP exchange of the suite shares: where a request may go, how it
// is sent, and how large an answer may grow.
namespace platform {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Answers above this size are refused.
inline constexpr qint64 maxAnswerBytes = 64LL * 1024 * 1024;

// Whether the address is plain http or https on the loopback interface.
bool isLoopbackAddress(const QUrl &url);

// Whether a request may go to the address: https, or plain http to the
// loopback interface; with localNetwork also to a private or link-local
// address or a machine name without domain (a server of the office).
bool isSafeAddress(const QUrl &url, bool localNetwork = false);

// Sends the request with the headers, following redirects only within the
// same origin.
QNetworkReply *sendHttp(QNetworkAccessManager &http, QNetworkRequest message, const QByteArray &method,
                        const HttpHeaders &headers, const QByteArray &body);

// Aborts the reply once its answer grows past maxAnswerBytes, and sets
// tooLarge (which must outlive the transfer).
void capAnswer(QNetworkReply *reply, bool &tooLarge);

} // namespace platform

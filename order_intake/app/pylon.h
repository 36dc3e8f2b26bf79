#pragma once

#include "order_intake/app/pylon_settings.h"
#include "order_intake/app/pylon_table.h"
#include "order_intake/engine/row.h"
#include "platform/errors/app_error.h"
#include "platform/json/ordered_json.h"
#include "platform/net/http_client.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

// The Pylon ERP's Connectivity API: JSON requests under "/exesjson/" on the
// company's own server, a login that gives a session cookie, and named scripts.
namespace order_intake {

// A failure of Pylon or of the way to it; the message is shown as it stands.
class PylonError : public platform::AppError
{
public:
    using AppError::AppError;
};

// The 14 Pylon settings with the values that stand for a missing or empty one.
const PylonSettings &pylonDefaults();

// The first value under the key (any case) that is not null, "" or 0, searched
// through objects, arrays and texts holding JSON, depth first.
std::optional<QJsonValue> findInReply(const QJsonValue &reply, const QString &key);

// Pylon's message in a reply: its first non-blank text under "error",
// "errormessage", "message", "msg" or "result", else the reply as JSON (at most
// 500 characters). The message of a success skips the error entry, which then
// says no error ("False").
QString replyMessage(const QJsonValue &reply, bool success = false);

// Posts the JSON body with its UTF-8 content type and waits for the whole answer;
// plain http only to this machine or, with localNetwork, the office network.
// Throws PylonError with timedOut or noAnswer when no answer comes.
QCoro::Task<platform::HttpAnswer> postJson(QUrl address, QByteArray body, std::chrono::milliseconds timeout,
                                          QString noAnswer, QString timedOut, bool localNetwork = false);

// The body as JSON when it is strict UTF-8 and valid JSON (a bare value too).
std::optional<QJsonValue> strictJson(const QByteArray &body);

// The quantity an order line sends in the unit the settings choose (boxes or
// pieces). Throws PylonError for a line without a code or that quantity.
double orderQuantity(const Row &row, const PylonSettings &settings);

// One operation with Pylon (a send, a test, an import): it logs in once and
// keeps the session cookie for its own requests.
class Pylon
{
public:
    // Whether the settings send orders through the maker's bridge.
    static bool isBridge(const PylonSettings &settings);
    // Whether the settings are complete enough to send an order.
    static bool ready(const PylonSettings &settings);
    // What the settings show while the password would travel unencrypted to the
    // local network; empty with https or to this machine.
    static QString plainHttpWarning(const PylonSettings &settings);

    // The "pylon_" entries of the map that are not empty, over the defaults.
    // Each request waits for its whole answer at most the time-out.
    Pylon(const PylonSettings &settings, QString password, std::chrono::milliseconds timeout = std::chrono::seconds(60));

    const PylonSettings &settings() const { return m_settings; }
    // The API address without trailing "/".
    QString url() const;

    // Logs in and keeps the cookie; the decoded reply. Throws PylonError.
    QCoro::Task<QJsonValue> login();
    // One page (from 1) of the script's rows, 1000 a page; logs in first when
    // needed. Throws PylonError.
    QCoro::Task<QJsonValue> getData(QString entityCode, int page);
    // Reads every page of the script into the table, 1000 rows a page and at most
    // 500 pages; stops early at a short page or when Pylon repeats a page. Throws
    // PylonError.
    QCoro::Task<> getAll(QString entityCode, PylonTable &table);
    // The order document as JSON text, its keys in Pylon's order. Throws
    // PylonError for a row without code or quantity.
    QByteArray orderData(const QString &vatNumber, const QList<Row> &rows, const QString &comment) const;
    // Enters the order; Pylon's answer. Throws PylonError.
    QCoro::Task<QString> sendOrder(QString vatNumber, QList<Row> rows, QString comment);

private:
    // Posts the JSON object text to the endpoint; the decoded reply below status
    // 400. Throws PylonError.
    QCoro::Task<QJsonValue> post(QString endpoint, QByteArray body) const;
    // The object of a request in the session: cookie, API code, entity code,
    // then the rest (names with encoded values).
    QByteArray sessionBody(const QString &entityCode, const platform::EncodedMembers &rest) const;

    PylonSettings m_settings;
    QString m_password;
    std::chrono::milliseconds m_timeout;
    std::optional<QString> m_cookie;
};

} // namespace order_intake

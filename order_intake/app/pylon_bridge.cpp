#include "order_intake/app/pylon_bridge.h"

#include <QCryptographicHash>
#include <QDate>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

struct BridgeAnswer
{
    int status = 0;
    std::optional<QJsonObject> reply; // nothing when the body is no JSON object
};

// Posts the body to the maker's server. Throws PylonError with noAnswer, or with
// the time-out's text.
QCoro::Task<BridgeAnswer> postToBridge(QUrl address, QByteArray body, std::chrono::milliseconds timeout,
                                       QString noAnswer)
{
    const QString timedOut = u"Η Corvana άργησε να απαντήσει. Δοκιμάστε ξανά σε λίγο."_s;
    const platform::HttpAnswer answer = co_await postJson(address, body, timeout, noAnswer, timedOut);
    const std::optional<QJsonValue> reply = strictJson(answer.body);
    BridgeAnswer result{answer.status, std::nullopt};
    if (reply && reply->isObject())
        result.reply = reply->toObject();
    co_return result;
}

QUrl bridgePath(const QUrl &server, const QString &path)
{
    QUrl address = server;
    address.setPath(path);
    return address;
}

PylonError unanswered(int status)
{
    return PylonError(u"Η Corvana απάντησε με σφάλμα "_s + QString::number(status) + u"."_s);
}

QString orderFailure(const QString &code)
{
    if (code == u"bridge_not_configured"_s)
        return u"Η σύνδεση με τα σενάρια του Pylon δεν έχει ενεργοποιηθεί για την εταιρεία σας. Επικοινωνήστε με την Corvana."_s;
    if (code == u"bridge_unavailable"_s)
        return u"Η βάση για το Pylon δεν απαντά τώρα. Δοκιμάστε ξανά σε λίγο."_s;
    if (code == u"series_required"_s)
        return u"Συμπληρώστε τη σειρά παραστατικού στις Ρυθμίσεις → Pylon."_s;
    if (code == u"customer_required"_s)
        return u"Διαλέξτε πελάτη."_s;
    if (code == u"item_code_required"_s || code == u"invalid_qty"_s)
        return u"Κάποια γραμμή δεν έχει κωδικό ή ποσότητα."_s;
    return u"Η παραγγελία δεν έγινε δεκτή ("_s + code + u")."_s;
}

QString setupFailure(const QString &code)
{
    if (code == u"invalid_ip"_s)
        return u"Η IP δεν είναι σωστή (π.χ. 85.74.120.18)."_s;
    if (code == u"private_ip"_s)
        return u"Αυτή είναι IP του τοπικού δικτύου. Χρειάζεται η δημόσια IP του server του Pylon (π.χ. από https://ifconfig.me στον server)."_s;
    return u"Η ενεργοποίηση δεν είναι διαθέσιμη τώρα. Δοκιμάστε ξανά σε λίγο."_s;
}

bool succeeded(const BridgeAnswer &answer)
{
    return answer.status == 200 && answer.reply->value(u"ok"_s) == QJsonValue(true);
}

} // namespace

QString pylonOrderKey(const QString &deviceId, const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash((deviceId + u"|"_s + text).toUtf8(), QCryptographicHash::Sha256);
    return u"TL-"_s + QString::fromLatin1(digest.left(10).toHex());
}

QByteArray pylonBridgeOrder(const PylonSettings &settings, const QString &key, const QString &customerCode,
                            const QList<Row> &rows, const QString &comment)
{
    const PylonSettings merged = Pylon(settings, QString()).settings();
    if (customerCode.isEmpty())
        throw PylonError(u"Διαλέξτε πελάτη: το Pylon τον βρίσκει από τον κωδικό του."_s);
    QList<QByteArray> lines;
    for (const Row &row : rows) {
        const double quantity = orderQuantity(row, merged);
        lines.append(platform::orderedObject(
            {{u"code"_s, platform::jsonText(row.code)}, {u"name"_s, platform::jsonText(row.name)}, {u"qty"_s, platform::jsonText(quantity)}}));
    }
    if (lines.isEmpty())
        throw PylonError(u"Η παραγγελία δεν έχει είδη."_s);

    platform::EncodedMembers order{{u"key"_s, platform::jsonText(key)},
                         {u"series"_s, platform::jsonText(merged.value(u"pylon_series"_s))},
                         {u"date"_s, platform::jsonText(QDate::currentDate().toString(Qt::ISODate))},
                         {u"customer"_s, platform::jsonText(customerCode)},
                         {u"branch"_s, platform::jsonText(merged.value(u"pylon_branch"_s))}};
    const QString payment = merged.value(u"pylon_payment"_s);
    if (!payment.isEmpty())
        order.append({u"payment"_s, platform::jsonText(payment)});
    if (!comment.isEmpty())
        order.append({u"remarks"_s, platform::jsonText(comment.left(250))});
    order.append({u"lines"_s, platform::jsonArrayOf(lines)});
    return platform::orderedObject(order);
}

QCoro::Task<QString> sendPylonBridge(QUrl server, QString accessKey, QString deviceId, QByteArray order,
                                     std::chrono::milliseconds timeout)
{
    const QByteArray body = platform::orderedObject({{u"license"_s, platform::jsonText(accessKey)}, {u"d"_s, platform::jsonText(deviceId)},
                                           {u"order"_s, order}});
    const QUrl address = bridgePath(server, u"/licensing/v1/pylon/order"_s);
    const QString offline = u"Χωρίς σύνδεση στο internet: η παραγγελία δεν στάλθηκε."_s;
    const BridgeAnswer answer = co_await postToBridge(address, body, timeout, offline);
    if (!answer.reply)
        throw unanswered(answer.status);
    const QJsonObject &reply = *answer.reply;
    if (!succeeded(answer))
        throw PylonError(orderFailure(reply.value(u"error"_s).toString()));
    const QString key = reply.value(u"key"_s).toString();
    if (reply.value(u"duplicate"_s) == QJsonValue(true))
        co_return u"Η παραγγελία είχε ήδη σταλεί ("_s + key + u"): δεν γράφτηκε δεύτερη φορά."_s;
    co_return u"Στάλθηκε για το Pylon ("_s + key + u", "_s + QString::fromUtf8(platform::jsonText(reply.value(u"lines"_s)))
        + u" γραμμές). Μπαίνει στο Pylon με την επόμενη εκτέλεση του σεναρίου."_s;
}

QCoro::Task<QJsonObject> pylonBridgeSetup(QUrl server, QString accessKey, QString deviceId,
                                          std::optional<QString> ip, bool reset, std::chrono::milliseconds timeout)
{
    platform::EncodedMembers members{{u"license"_s, platform::jsonText(accessKey)}, {u"d"_s, platform::jsonText(deviceId)}};
    if (ip && !ip->isEmpty())
        members.append({u"ip"_s, platform::jsonText(*ip)});
    if (reset)
        members.append({u"reset"_s, "true"});
    const QByteArray body = platform::orderedObject(members);
    const QUrl address = bridgePath(server, u"/licensing/v1/pylon/setup"_s);
    const QString offline = u"Χρειάζεται σύνδεση στο internet."_s;
    const BridgeAnswer answer = co_await postToBridge(address, body, timeout, offline);
    if (!answer.reply)
        throw unanswered(answer.status);
    if (!succeeded(answer))
        throw PylonError(setupFailure(answer.reply->value(u"error"_s).toString()));
    co_return *answer.reply;
}

} // namespace order_intake

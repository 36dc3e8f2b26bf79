#include "order_intake/app/pylon.h"

#include "platform/json/json_text.h"
#include "platform/json/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrl>

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// A quantity as a floating-point JSON number: 12 is written 12.0.
QByteArray floatNumber(double value)
{
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QByteArray::number(value, 'f', 1);
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isNothing(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty())
           || (value.isDouble() && value.toDouble() == 0);
}

// Throws with the context and Pylon's message unless the reply's error entry is
// missing or says no error.
void checkReply(const QJsonValue &reply, const QString &context)
{
    const std::optional<QJsonValue> error = findInReply(reply, u"error"_s);
    if (!error)
        return;
    const QString said = platform::jsonTextForm(*error).trimmed().toLower();
    if (said == u"false"_s || said == u"0"_s || said == u"none"_s)
        return;
    throw PylonError(context + u": "_s + replyMessage(reply));
}

const QString missingLogin = u"Συμπληρώστε στις Ρυθμίσεις → Pylon: κωδικό σεναρίου API, βάση και χρήστη."_s;

} // namespace

const PylonSettings &pylonDefaults()
{
    static const PylonSettings defaults{
        {u"pylon_mode"_s, u"api"_s},
        {u"pylon_url"_s, u"http://localhost:7024"_s},
        {u"pylon_app"_s, u"Hercules.MyPylonCommercial"_s},
        {u"pylon_db"_s, QString()},
        {u"pylon_apicode"_s, QString()},
        {u"pylon_user"_s, QString()},
        {u"pylon_orders"_s, u"SalesOrders"_s},
        {u"pylon_series"_s, u"ΠΑΡ"_s},
        {u"pylon_branch"_s, u"Έδρα"_s},
        {u"pylon_payment"_s, QString()},
        {u"pylon_qty"_s, u"pieces"_s},
        {u"pylon_comments"_s, QString()},
        {u"pylon_items"_s, u"Items"_s},
        {u"pylon_customers"_s, u"Customers"_s},
    };
    return defaults;
}

std::optional<QJsonValue> findInReply(const QJsonValue &reply, const QString &key)
{
    if (reply.isString()) {
        const std::optional<QJsonValue> inner = platform::parseJsonValue(reply.toString().toUtf8());
        return inner ? findInReply(*inner, key) : std::nullopt;
    }
    if (reply.isObject()) {
        const QJsonObject object = reply.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it.key().compare(key, Qt::CaseInsensitive) == 0 && !isNothing(it.value()))
                return it.value();
        }
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (std::optional<QJsonValue> found = findInReply(it.value(), key))
                return found;
        }
        return std::nullopt;
    }
    if (reply.isArray()) {
        const QJsonArray array = reply.toArray();
        for (const QJsonValue &element : array) {
            if (std::optional<QJsonValue> found = findInReply(element, key))
                return found;
        }
    }
    return std::nullopt;
}

QString replyMessage(const QJsonValue &reply, bool success)
{
    for (const QString &key : {u"error"_s, u"errormessage"_s, u"message"_s, u"msg"_s, u"result"_s}) {
        if (success && key == u"error"_s)
            continue;
        const std::optional<QJsonValue> found = findInReply(reply, key);
        if (found && found->isString() && !found->toString().trimmed().isEmpty())
            return found->toString().trimmed();
    }
    return QString::fromUtf8(platform::jsonText(reply)).left(500);
}

QCoro::Task<platform::HttpAnswer> postJson(QUrl address, QByteArray body, std::chrono::milliseconds timeout,
                                          QString noAnswer, QString timedOut, bool localNetwork)
{
    platform::HttpRequest request;
    request.method = "POST";
    request.url = address;
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json; charset=utf-8"));
    request.body = body;
    request.deadline = timeout;
    request.localNetwork = localNetwork;
    try {
        co_return co_await platform::httpExchange(request);
    } catch (const platform::HttpFailure &failure) {
        throw PylonError(failure.timedOut() ? timedOut : noAnswer);
    }
}

double orderQuantity(const Row &row, const PylonSettings &settings)
{
    const std::optional<double> quantity = settings.value(u"pylon_qty"_s) == u"boxes"_s ? row.boxes : row.pieces;
    if (row.code.isEmpty() || !quantity || *quantity <= 0)
        throw PylonError(u"Η γραμμή «"_s + (row.name.isEmpty() ? row.src : row.name) + u"» δεν έχει κωδικό ή ποσότητα."_s);
    return *quantity;
}

std::optional<QJsonValue> strictJson(const QByteArray &body)
{
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    strict.decode(body);
    return strict.hasError() ? std::nullopt : platform::parseJsonValue(body);
}

bool Pylon::isBridge(const PylonSettings &settings)
{
    return settings.value(u"pylon_mode"_s) == u"bridge"_s;
}

bool Pylon::ready(const PylonSettings &settings)
{
    if (isBridge(settings))
        return !settings.value(u"pylon_series"_s, u"ΠΑΡ"_s).isEmpty();
    return !settings.value(u"pylon_url"_s).isEmpty() && !settings.value(u"pylon_apicode"_s).isEmpty()
           && !settings.value(u"pylon_user"_s).isEmpty();
}

QString Pylon::plainHttpWarning(const PylonSettings &settings)
{
    const Pylon pylon(settings, QString());
    const QUrl address(pylon.url());
    if (isBridge(settings) || platform::isSafeAddress(address))
        return {};
    if (platform::isSafeAddress(address, true))
        return u"Η σύνδεση με το Pylon δεν είναι κρυπτογραφημένη (http): ο κωδικός περνά ανοιχτός στο τοπικό δίκτυο."_s;
    return u"Ο κωδικός του Pylon στέλνεται μόνο με https ή σε διεύθυνση του τοπικού δικτύου."_s;
}

Pylon::Pylon(const PylonSettings &settings, QString password, std::chrono::milliseconds timeout)
    : m_settings(pylonDefaults())
    , m_password(std::move(password))
    , m_timeout(timeout)
{
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (it.key().startsWith(u"pylon_"_s) && !it.value().isEmpty())
            m_settings.insert(it.key(), it.value());
    }
}

QString Pylon::url() const
{
    QString address = m_settings.value(u"pylon_url"_s);
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

QCoro::Task<QJsonValue> Pylon::post(QString endpoint, QByteArray body) const
{
    const QString base = url();
    const QUrl address(base + u"/exesjson/"_s + endpoint);
    // The password and the session travel unencrypted only inside the office.
    if (address.isValid() && !address.host().isEmpty() && !platform::isSafeAddress(address, true))
        throw PylonError(u"Ο κωδικός του Pylon στέλνεται μόνο με https ή σε διεύθυνση του τοπικού δικτύου."_s);
    const QString noAnswer = u"Δεν απαντά το Pylon στο "_s + base
                             + u". Είναι ανοιχτός ο server και ενεργό το Connectivity API (Pylon Configurator → Daemons);"_s;
    const QString timedOut = u"Το Pylon άργησε πολύ να απαντήσει."_s;
    const platform::HttpAnswer answer = co_await postJson(address, body, m_timeout, noAnswer, timedOut, true);
    const std::optional<QJsonValue> reply = strictJson(answer.body);
    if (!reply)
        throw PylonError(u"Το Pylon απάντησε με σφάλμα "_s + QString::number(answer.status) + u": "_s
                         + QString::fromUtf8(answer.body).left(300));
    if (answer.status >= 400)
        throw PylonError(u"Pylon: "_s + replyMessage(*reply));
    co_return *reply;
}

QCoro::Task<QJsonValue> Pylon::login()
{
    if (m_settings.value(u"pylon_apicode"_s).isEmpty() || m_settings.value(u"pylon_user"_s).isEmpty()
        || m_settings.value(u"pylon_db"_s).isEmpty())
        throw PylonError(missingLogin);
    const QByteArray body = platform::orderedObject({{u"username"_s, platform::jsonText(m_settings.value(u"pylon_user"_s))},
                                           {u"password"_s, platform::jsonText(m_password)},
                                           {u"apicode"_s, platform::jsonText(m_settings.value(u"pylon_apicode"_s))},
                                           {u"applicationname"_s, platform::jsonText(m_settings.value(u"pylon_app"_s))},
                                           {u"databasealias"_s, platform::jsonText(m_settings.value(u"pylon_db"_s))}});
    const QString endpoint = u"elogin"_s;
    const QJsonValue reply = co_await post(endpoint, body);
    const std::optional<QJsonValue> cookie = findInReply(reply, u"cookie"_s);
    if (!cookie)
        throw PylonError(u"Η σύνδεση στο Pylon δεν έγινε: "_s + replyMessage(reply));
    m_cookie = platform::jsonTextForm(*cookie);
    co_return reply;
}

QByteArray Pylon::sessionBody(const QString &entityCode, const platform::EncodedMembers &rest) const
{
    const platform::EncodedMembers session{{u"cookie"_s, platform::jsonText(m_cookie.value_or(QString()))},
                          {u"apicode"_s, platform::jsonText(m_settings.value(u"pylon_apicode"_s))},
                          {u"entitycode"_s, platform::jsonText(entityCode)}};
    return platform::orderedObject(session + rest);
}

QCoro::Task<QJsonValue> Pylon::getData(QString entityCode, int page)
{
    if (!m_cookie)
        co_await login();
    const platform::EncodedMembers paging{{u"packagenumber"_s, QByteArray::number(page)}, {u"packagesize"_s, "1000"}};
    const QByteArray body = sessionBody(entityCode, paging);
    const QString endpoint = u"getdata"_s;
    co_return co_await post(endpoint, body);
}

QCoro::Task<> Pylon::getAll(QString entityCode, PylonTable &table)
{
    constexpr int pageSize = 1000;
    constexpr int maxPages = 500;
    QByteArray previousFirstRow;
    for (int page = 1; page <= maxPages; ++page) {
        const QJsonValue reply = co_await getData(entityCode, page);
        checkReply(reply, u"Το Pylon δεν έστειλε τα δεδομένα του Script «"_s + entityCode + u"»"_s);
        const std::optional<QList<QJsonObject>> rows = pylonRows(reply);
        if (!rows) {
            if (page == 1)
                throw PylonError(u"Το Script «"_s + entityCode + u"» δεν έστειλε γραμμές: "_s + replyMessage(reply));
            co_return;
        }
        const QByteArray firstRow = rows->isEmpty() ? QByteArray() : platform::jsonText(rows->first());
        // A script that ignores the page number sends the same page again.
        if (page > 1 && firstRow == previousFirstRow)
            co_return;
        table.add(*rows);
        if (rows->size() < pageSize)
            co_return;
        previousFirstRow = firstRow;
    }
}

QByteArray Pylon::orderData(const QString &vatNumber, const QList<Row> &rows, const QString &comment) const
{
    QList<QByteArray> lines;
    for (const Row &row : rows) {
        lines.append(platform::orderedObject({{u"CenlItemCode"_s, platform::jsonText(row.code)},
                                    {u"CenlAMeasurementQty"_s, floatNumber(orderQuantity(row, m_settings))}}));
    }

    platform::EncodedMembers document{{u"CstmTIN"_s, platform::jsonText(vatNumber)},
                     {u"SeriesCode"_s, platform::jsonText(m_settings.value(u"pylon_series"_s))},
                     {u"CsbrName"_s, platform::jsonText(m_settings.value(u"pylon_branch"_s))},
                     {u"Lines"_s, platform::jsonArrayOf(lines)}};
    const QString payment = m_settings.value(u"pylon_payment"_s);
    if (!payment.isEmpty())
        document.append({u"PmmtCode"_s, platform::jsonText(payment)});
    const QString commentField = m_settings.value(u"pylon_comments"_s);
    if (!comment.isEmpty() && !commentField.isEmpty())
        document.append({commentField, platform::jsonText(comment.left(250))});
    return platform::orderedObject(document);
}

QCoro::Task<QString> Pylon::sendOrder(QString vatNumber, QList<Row> rows, QString comment)
{
    // A bad row fails before any request.
    const QByteArray document = orderData(vatNumber, rows, comment);
    if (!m_cookie)
        co_await login();
    const platform::EncodedMembers data{{u"data"_s, platform::jsonText(QString::fromUtf8(document))}};
    const QByteArray body = sessionBody(m_settings.value(u"pylon_orders"_s), data);
    const QString endpoint = u"postdata"_s;
    const QJsonValue reply = co_await post(endpoint, body);
    checkReply(reply, u"Το Pylon δεν δέχτηκε την παραγγελία"_s);
    co_return replyMessage(reply, true);
}

} // namespace order_intake

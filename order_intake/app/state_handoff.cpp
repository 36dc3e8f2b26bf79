#include "order_intake/app/state.h"

#include "order_intake/app/handoff_client.h"
#include "order_intake/app/order.h"
#include "order_intake/engine/analysis.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/concurrency/off_thread.h"
#include "platform/errors/format_error.h"
#include "platform/json/json_text.h"
#include "platform/json/ordered_json.h"
#include "platform/regex/ecma_regex.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcHandoff, "tessaro.order_intake.handoff")

const QString pendingDocument = u"suite_pending"_s;

// The secret that keeps the transfer code of a hand-off.
QString codeSecret(const QString &handoffId)
{
    return u"suite_"_s + handoffId;
}

} // namespace

QCoro::Task<TessaroClient> AppState::suiteClient()
{
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<AccountSession>> current = co_await alive(providedSession());
    if (!current)
        throw closed();
    if (!*current)
        throw platform::FormatError(u"Συνδεθείτε με τον λογαριασμό Corvana για τη μεταφορά πελατών."_s);
    session = *current;
    co_return TessaroClient(accountClient.service(), **current, deviceId);
}

QCoro::Task<QJsonObject> AppState::claimTessaro(QString code)
{
    const TessaroClient client = co_await suiteClient();
    co_return co_await client.request(code);
}

QCoro::Task<QString> AppState::addTessaroOrder(QString code, QJsonObject claim, Customer customer)
{
    static const QRegularExpression handoffPattern = platform::ecmaRegex(u"^[0-9a-f-]{36}$");
    const QJsonValue idValue = claim.value(u"handoff_id"_s);
    const QString handoffId = idValue.isUndefined() || idValue.isNull() ? QString() : platform::jsonTextForm(idValue);
    if (!handoffPattern.match(handoffId).hasMatch())
        throw platform::FormatError(u"Μη έγκυρη μεταφορά."_s);
    const QString fileName = u"suite_"_s + handoffId + u".repeat"_s;
    const QString itemId = u"scan:"_s + fileName;

    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<QByteArray>> existing = co_await alive(storage.readScan(fileName));
    if (!existing)
        throw closed();
    if (*existing)
        co_return itemId;

    const QJsonObject contact = claim.value(u"customer"_s).toObject();
    const QJsonValue business = contact.value(u"business_id"_s);
    const QByteArray file = platform::orderedJson({{u"c"_s, customer.name},
                                         {u"cc"_s, customer.code},
                                         {u"rows"_s, QJsonArray()},
                                         {u"suite"_s, true},
                                         {u"suite_contact"_s, contact},
                                         {u"suite_id"_s, handoffId},
                                         {u"suite_team"_s, claim.value(u"team_id"_s)},
                                         {u"suite_business"_s, business}});
    // Without its code no state report can be made later: a failing secure store fails here.
    if (!co_await alive(storage.setSecretOrThrow(codeSecret(handoffId), code))
        || !co_await alive(storage.writeScan(fileName, file)) || !co_await alive(loadScans()))
        throw closed();
    touch(Area::mails);
    co_return itemId;
}

QCoro::Task<> AppState::flushSuiteStatus()
{
    const platform::LifetimeGuard alive(this);
    try {
        const std::optional<QJsonObject> entries = co_await alive(storage.readJson(pendingDocument));
        if (!entries)
            co_return;
        QJsonObject delivered; // hand-off id to the report delivered
        try {
            for (auto it = entries->constBegin(); it != entries->constEnd(); ++it) {
                const QString handoffId = it.key();
                const QJsonValue report = it.value();
                const std::optional<std::optional<QString>> code =
                    co_await alive(storage.secret(codeSecret(handoffId)));
                if (!code)
                    co_return;
                if (!*code)
                    continue;
                const std::optional<TessaroClient> client = co_await alive(suiteClient());
                if (!client)
                    co_return;
                const QJsonValue state = report.toObject().value(u"state"_s);
                const std::optional<qint64> lines = platform::jsonInteger(report.toObject().value(u"lines"_s));
                if (!report.isObject() || !lines)
                    break;
                const QString stateText = state.isUndefined() ? u"null"_s : platform::jsonTextForm(state);
                if (!co_await alive(client->request(**code, stateText, *lines)))
                    co_return;
                delivered.insert(handoffId, report);
            }
        } catch (const std::exception &failure) {
            qCInfo(lcHandoff) << "a state report stays pending:" << failure.what();
        }
        // Reports recorded while this flush ran stay: only a delivered report that is
        // still the hand-off's latest leaves the document.
        std::optional<QJsonObject> pending = co_await alive(storage.readJson(pendingDocument));
        if (!pending)
            co_return;
        for (auto it = delivered.constBegin(); it != delivered.constEnd(); ++it) {
            if (pending->value(it.key()) == it.value())
                pending->remove(it.key());
        }
        co_await storage.writeJson(pendingDocument, *pending);
    } catch (const std::exception &failure) {
        qCWarning(lcHandoff) << "pending state reports could not be written:" << failure.what();
    }
}

QCoro::Task<> AppState::addWrittenSuiteProducts(std::shared_ptr<Order> order, QString text)
{
    if (!catalog)
        throw platform::AppError(u"Φόρτωσε πρώτα τον κατάλογο ειδών."_s);
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    if (lines.isEmpty())
        co_return;
    const platform::LifetimeGuard alive(this);
    auto analysis = platform::offThread(
        [lines, customer = order->customer ? order->customer->name : QString(), catalogue = *catalog, learned = store,
         orderNo = order->orderNo] { return analyze(lines, customer, catalogue, learned, orderNo); });
    // A failed analysis is thrown whether or not the state lives.
    QList<Row> rows = (co_await analysis).take();
    if (!alive)
        co_return;
    for (Row &row : rows)
        fillTotals(row);
    order->mail.lines += lines;
    order->rows += rows;
}

} // namespace order_intake

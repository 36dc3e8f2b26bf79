#include "order_intake/app/state.h"

#include "order_intake/app/ocr_fix.h"
#include "order_intake/app/order.h"
#include "order_intake/engine/classify.h"
#include "order_intake/engine/text.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/json/json_text.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

const QString learnedDoc = u"learned"_s;
const QString sendersDoc = u"senders"_s;
const QString notItemsDoc = u"not_items"_s;
const QString ocrFixesDoc = u"ocr_fixes"_s;
const QString perBoxDoc = u"per_box"_s;

constexpr qsizetype notItemLimit = 2000;
constexpr qsizetype ocrFixLimit = 40;

// Photos and PDF files: the scans that a transcription read.
bool isPhotographed(const QString &id)
{
    return AppState::isScan(id) && !id.endsWith(u".msg"_s) && !id.endsWith(u".voice"_s)
        && !id.endsWith(u".repeat"_s);
}

} // namespace

QCoro::Task<> AppState::learn(Order order, Row row)
{
    if (!row.src.isEmpty())
        store.learn(order.customer ? order.customer->name : QString(), norm(row.src), row.code);
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(rememberOcrFix(order, row)))
        co_return;
    const QJsonObject learned = store.learnedDocument();
    if (!co_await alive(storage.writeJson(learnedDoc, learned)))
        co_return;
    touch(Area::learned);
}

QCoro::Task<> AppState::rememberOcrFix(Order order, Row row)
{
    const QString readText = row.src.trimmed();
    const QString key = norm(readText);
    if (!isPhotographed(order.header.id) || readText.isEmpty() || row.name.isEmpty() || key == norm(row.name))
        co_return;
    const platform::LifetimeGuard alive(this);
    std::optional<QList<OcrFix>> fixes = co_await alive(ocrFixes());
    if (!fixes)
        co_return;
    fixes->removeIf([&key](const OcrFix &fix) { return norm(fix.read) == key; });
    fixes->append(OcrFix{readText, row.name});
    QJsonArray pairs;
    for (const OcrFix &fix : fixes->last(std::min(fixes->size(), ocrFixLimit)))
        pairs.append(QJsonArray{fix.read, fix.meant});
    QJsonObject document;
    document.insert(u"f"_s, pairs);
    co_await storage.writeJson(ocrFixesDoc, document);
}

QCoro::Task<QList<OcrFix>> AppState::ocrFixes() const
{
    const QJsonObject document = co_await storage.readJson(ocrFixesDoc);
    QList<OcrFix> fixes;
    const QJsonArray entries = document.value(u"f"_s).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() >= 2)
            fixes.append(OcrFix{platform::jsonTextForm(pair.at(0)), platform::jsonTextForm(pair.at(1))});
    }
    co_return fixes;
}

QCoro::Task<bool> AppState::confirmCustomer(Order order)
{
    // A sender address is no proof of who wrote: only a customer the clerk
    // confirmed is remembered for it, never a guess.
    if (!order.customer || !order.customerSure)
        co_return false;
    const QString address = order.mail.from;
    store.rememberCustomer(address, *order.customer);
    const platform::LifetimeGuard alive(this);
    const QJsonObject senders = store.sendersDocument();
    if (!co_await alive(storage.writeJson(sendersDoc, senders)))
        co_return false;
    touch(Area::learned);
    // The store keeps nothing for a shared domain or an unnamed customer.
    co_return store.customerFor(address) == order.customer;
}

QCoro::Task<QStringList> AppState::notItemList() const
{
    const QJsonObject document = co_await storage.readJson(notItemsDoc);
    QStringList keys;
    const QJsonArray entries = document.value(u"k"_s).toArray();
    for (const QJsonValue &entry : entries)
        keys.append(platform::jsonTextForm(entry));
    keys.removeDuplicates();
    co_return keys;
}

QCoro::Task<QSet<QString>> AppState::notItems() const
{
    const QStringList keys = co_await notItemList();
    co_return QSet<QString>(keys.cbegin(), keys.cend());
}

QCoro::Task<bool> AppState::isNotItem(QString text) const
{
    const QStringList keys = co_await notItemList();
    co_return keys.contains(norm(text));
}

QCoro::Task<> AppState::setNotItem(QString text, bool notItem)
{
    const QString key = norm(text);
    if (key.isEmpty())
        co_return;
    const platform::LifetimeGuard alive(this);
    std::optional<QStringList> keys = co_await alive(notItemList());
    if (!keys)
        co_return;
    keys->removeAll(key);
    if (notItem)
        keys->append(key);
    QJsonObject document;
    document.insert(u"k"_s, QJsonArray::fromStringList(keys->last(std::min(keys->size(), notItemLimit))));
    if (!co_await alive(storage.writeJson(notItemsDoc, document)))
        co_return;
    touch(Area::learned);
}

QCoro::Task<bool> AppState::looksMissing(QString text) const
{
    if (!looksLikeItem(text))
        co_return false;
    const bool marked = co_await isNotItem(text);
    co_return !marked;
}

QCoro::Task<> AppState::setPerBox(QString code, int perBox)
{
    if (perBox < 1)
        throw platform::AppError(u"Τα τεμάχια ανά κιβώτιο πρέπει να είναι ακέραιος αριθμός πάνω από 0."_s);
    const platform::LifetimeGuard alive(this);
    std::optional<QJsonObject> document = co_await alive(storage.readJson(perBoxDoc));
    if (!document)
        co_return;
    document->insert(code, perBox);
    if (!co_await alive(storage.writeJson(perBoxDoc, *document)))
        co_return;
    if (catalog)
        catalog->applyPerBox({{code, static_cast<double>(perBox)}});
    touch(Area::catalogue);
}

} // namespace order_intake

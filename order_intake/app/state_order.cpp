#include "order_intake/app/state.h"

#include "order_intake/app/delivery.h"
#include "order_intake/app/order.h"
#include "order_intake/engine/analysis.h"
#include "order_intake/engine/customer_finding.h"
#include "platform/concurrency/lifetime_guard.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// What the worker matches with: copies, so that later corrections or a
// reloaded catalogue do not touch a running analysis.
struct AnalysisJob
{
    QStringList lines;
    QString customer; // "" for none
    Catalog catalog;
    Store store;
    QString orderNo;
};

QList<Row> analyzeJob(const AnalysisJob &job)
{
    return analyze(job.lines, job.customer, job.catalog, job.store, job.orderNo);
}

const Catalog &loaded(const std::optional<Catalog> &catalog)
{
    if (!catalog)
        throw platform::AppError(u"Ορίστε πρώτα τον κατάλογο ειδών του ERP: Ρυθμίσεις → Κατάλογος."_s);
    return *catalog;
}

} // namespace

QCoro::Task<std::shared_ptr<Order>> AppState::open(MailHeader header)
{
    loaded(catalog);
    const platform::LifetimeGuard alive(this);
    std::optional<MailRead> opened = co_await alive(readMail(header.id));
    if (!opened)
        throw closed();
    const MailRead mail = *std::move(opened);
    // Not awaited: the order opens whether or not the mark gets written.
    markOpened(header.id);

    const QString text = mail.lines.join(u'\n');
    const MessageHeader sender{mail.from, mail.name, mail.subject};
    const CustomerGuess guess = findCustomer(sender, text, customers ? &*customers : nullptr, store);

    auto order = std::make_shared<Order>();
    order->header = header;
    order->mail = mail;
    order->customer = guess.customer;
    order->customerSure = guess.sure;
    order->orderNo = findOrderNo({mail.subject, mail.content});
    if (const std::optional<DeliveryCue> cue = deliveryDate(QStringList{mail.subject} + mail.lines, header.date)) {
        order->delivery = cue->date;
        order->deliveryLine = cue->line;
    }
    if (isRepeat(header.id)) {
        // A repeat order is not matched: its rows come back from the repeat data.
        const std::optional<QJsonObject> data = co_await alive(repeatData(header.id));
        if (!data)
            throw closed();
        takeRepeat(*order, *data, customers ? &*customers : nullptr);
        for (Row &row : order->rows)
            fillTotals(row);
    } else {
        co_await reanalyze(order);
    }
    co_return order;
}

QCoro::Task<> AppState::reanalyze(std::shared_ptr<Order> order)
{
    if (isRepeat(order->header.id))
        co_return;
    AnalysisJob job{order->mail.lines, order->customer ? order->customer->name : QString(), loaded(catalog), store,
                    order->orderNo};
    const quint64 run = ++order->analysis;
    const platform::LifetimeGuard alive(this);
    const auto work = &analyzeJob;
    std::optional<QList<Row>> rows = co_await alive(QtConcurrent::run(work, std::move(job)));
    if (!rows || run != order->analysis)
        co_return;
    for (Row &row : *rows)
        fillTotals(row);
    order->rows = *std::move(rows);
}

void AppState::fillTotals(Row &row) const
{
    const BoxesPieces totals = loaded(catalog).boxesPieces(row.code, row.qty, row.unit);
    row.boxes = totals.boxes;
    row.pieces = totals.pieces;
    row.piecesPerBox = perBoxOf(row.code);
}

QString AppState::afmOf(const Order &order) const
{
    if (!order.customer || !customers)
        return {};
    return customers->afmByCode().value(order.customer->code);
}

std::optional<double> AppState::perBoxOf(const QString &code) const
{
    if (!catalog)
        return std::nullopt;
    const ItemPtr item = catalog->item(code);
    return item ? item->perBox : std::nullopt;
}

bool AppState::isInactive(const Row &row) const
{
    if (!catalog)
        return false;
    const ItemPtr item = catalog->item(row.code);
    return item && !item->active;
}

} // namespace order_intake

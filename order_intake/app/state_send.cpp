#include "order_intake/app/state.h"

#include "order_intake/app/delivery.h"
#include "order_intake/app/desktop_services.h"
#include "order_intake/app/order.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/order_workbook.h"
#include "order_intake/app/stats_store.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/concurrency/off_thread.h"
#include "platform/json/json_text.h"
#include "platform/storage/io_files.h"

#include <QLoggingCategory>

#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcSend, "tessaro.order_intake.send")

const QString sentDoc = u"sent"_s;
const QString sendersDoc = u"senders"_s;
const QString suitePendingDoc = u"suite_pending"_s;
const QString historyFileName = u"Tallibo-history.csv"_s;

std::optional<QString> statsPath(const Storage &storage)
{
    const std::optional<QString> &dir = storage.dataDir();
    return dir ? std::optional<QString>(*dir + u'/' + statsFileName()) : std::nullopt;
}

// The customer's name, else the sender's; "" when neither has one.
QString customerOrSender(const Order &order)
{
    return order.customer && !order.customer->name.isEmpty() ? order.customer->name : order.mail.name;
}

QString displayName(const Order &order)
{
    const QString name = customerOrSender(order);
    return name.isEmpty() ? u"Άγνωστος πελάτης"_s : name;
}

QString mailSubject(const QString &display, const QString &salesName)
{
    QString subject = u"Παραγγελία: "_s + display;
    if (!salesName.isEmpty())
        subject += u" ("_s + salesName + u')';
    return subject;
}

QString mailBody(const Order &order, const QString &display, const QString &salesName)
{
    QStringList lines = {u"Παραγγελία από "_s + (salesName.isEmpty() ? u"πωλητή"_s : salesName)};
    QString customerLine = u"Πελάτης: "_s + display;
    if (order.customer && !order.customer->code.isEmpty())
        customerLine += u" ("_s + order.customer->code + u')';
    lines.append(customerLine);
    if (order.header.id.startsWith(u"scan:suite_"_s))
        lines.append(order.mail.notes);
    const qsizetype unchecked = order.toCheck();
    QString count = QString::number(order.rows.size()) + u" είδη"_s;
    if (unchecked > 0)
        count += u", "_s + QString::number(unchecked) + u" χωρίς έλεγχο (κίτρινα στο Excel)"_s;
    lines.append(count);
    lines.append(QString());
    lines.append(u"Από το email: "_s + order.mail.subject);
    return lines.join(u'\n');
}

// The channel as the statistics record it.
QString viaText(SendChannel channel)
{
    switch (channel) {
    case SendChannel::exported:
        return u"export"_s;
    case SendChannel::sent:
        return u"sent"_s;
    case SendChannel::email:
        return u"email"_s;
    case SendChannel::share:
        return u"share"_s;
    }
    Q_UNREACHABLE();
    return {};
}

// The state a transferred order reports for the channel it left by.
QString suiteState(const QString &via)
{
    if (via == u"pylon"_s)
        return u"erp"_s;
    if (via == u"sent"_s)
        return u"sent"_s;
    return u"exported"_s;
}

// The workbook of the order in the layout of the settings.
QByteArray workbookOf(const Order &order, const Settings &settings, const QString &display, const QString &afm)
{
    const QList<ErpColumn> columns = erpColumns(settings.excelFormat, settings.excelColumns);
    const QString delivery = order.delivery ? deliveryDmy(*order.delivery) : QString();
    const QString customerCode = order.customer ? order.customer->code : QString();
    if (!columns.isEmpty()) {
        const ErpDetails details = {
            {u"date"_s, order.header.date.toString(Qt::ISODateWithMs)},
            {u"customerCode"_s, customerCode},
            {u"customer"_s, order.customer ? order.customer->name : display},
            {u"afm"_s, afm},
            {u"orderNo"_s, order.orderNo},
            {u"salesName"_s, settings.salesName},
            {u"note"_s, order.mail.subject},
            {u"delivery"_s, delivery},
        };
        return buildErpXlsx(columns, details, order.rows);
    }
    const QList<OrderDetail> info =
        orderInfo(order.customer ? order.customer->name : QString(), customerCode, order.header.date, delivery,
                  order.mail.from, order.orderNo, settings.salesName, order.mail.subject);
    return buildOrderXlsx(info, order.rows);
}

} // namespace

std::shared_ptr<StatsStore> AppState::statsStore()
{
    const std::optional<QString> path = statsPath(storage);
    if (!path)
        return nullptr;
    if (!m_stats || m_stats->path() != *path)
        m_stats = std::make_shared<StatsStore>(*path);
    return m_stats;
}

QCoro::Task<QList<OrderStat>> AppState::loadStats()
{
    const std::shared_ptr<StatsStore> stats = statsStore();
    if (!stats)
        co_return QList<OrderStat>();
    auto reading = platform::offThread([stats] { return stats->read(); });
    auto outcome = co_await reading;
    try {
        StoredStats stored = outcome.take();
        if (stored.present && !stored.records)
            qCWarning(lcSend) << "statistics file cannot be decoded:" << stats->path();
        co_return stored.records.value_or(QList<OrderStat>());
    } catch (const platform::io_files::FileError &e) {
        qCWarning(lcSend) << "statistics file cannot be read:" << e.what();
    }
    co_return QList<OrderStat>();
}

QCoro::Task<SendChannel> AppState::send(Order order, bool exportFile, bool share)
{
    const platform::LifetimeGuard alive(this);
    const QString display = displayName(order);
    const QString fileName = exportFileName(display, order.header.date);
    if (catalog) {
        for (Row &row : order.rows)
            fillTotals(row);
    }
    const Settings chosen = settings;
    const QString afm = afmOf(order);
    auto building = platform::offThread([order, chosen, display, afm] { return workbookOf(order, chosen, display, afm); });
    std::optional<platform::Outcome<QByteArray>> built = co_await alive(building);
    if (!built)
        throw closed();
    const QByteArray bytes = built->take();
    const QString subject = mailSubject(display, chosen.salesName);
    const QString body = mailBody(order, display, chosen.salesName);
    const std::optional<QString> shownError = std::exchange(sendError, std::nullopt);

    std::optional<SendChannel> via;
    if (exportFile) {
        lastExport = m_desktop->saveExport(outDir(), fileName, bytes);
        via = SendChannel::exported;
    } else if (!share && chosen.autoSend && !chosen.officeEmail.isEmpty()) {
        const std::shared_ptr<MailSource> mail = source ? source : std::make_shared<NoMailSource>();
        try {
            if (!co_await alive(mail->sendOrder(chosen.officeEmail, subject, body, fileName, bytes)))
                throw closed();
            via = SendChannel::sent;
        } catch (const std::exception &e) {
            if (!alive)
                throw closed();
            sendError = msg(e);
        }
    }
    if (!via) {
        const std::optional<std::optional<QString>> temp = co_await alive(storage.tempDir());
        if (!temp)
            throw closed();
        if (!*temp)
            throw platform::io_files::FileError(u"Δεν βρέθηκε ο προσωρινός φάκελος του συστήματος."_s);
        const std::shared_ptr<DesktopServices> desktopServices = m_desktop;
        const std::optional<QString> handedTo = co_await alive(desktopServices->sendWithAttachment(
            **temp, fileName, bytes, body, share, subject, chosen.officeEmail));
        if (!handedTo)
            throw closed();
        via = *handedTo == u"email"_s ? SendChannel::email : SendChannel::share;
    }

    // The order has left: a state closed from here on still gets its channel.
    sent.add(order.header.id);
    if (!co_await alive(recordStat(order, viaText(*via))))
        co_return *via;
    if (order.customer)
        store.rememberCustomer(order.mail.from, *order.customer);
    const QJsonObject sentIds = sent.document();
    if (!co_await alive(storage.writeJson(sentDoc, sentIds)))
        co_return *via;
    const QJsonObject senders = store.sendersDocument();
    if (!co_await alive(storage.writeJson(sendersDoc, senders)))
        co_return *via;
    Areas changes = Area::mails | Area::statistics;
    if (order.customer)
        changes |= Area::learned;
    if (sendError != shownError)
        changes |= Area::errors;
    touch(changes);
    co_return *via;
}

QCoro::Task<> AppState::recordStat(Order order, QString via)
{
    const std::shared_ptr<StatsStore> stats = statsStore();
    if (!stats)
        co_return;
    const platform::LifetimeGuard alive(this);
    try {
        const QString repName = repFromBody(order.mail.content);
        const QString salesName = repName.isEmpty() ? settings.salesName : repName;
        const OrderStat stat =
            OrderStat::of(order.header.id, QDateTime::currentDateTime(), customerOrSender(order),
                          order.customer ? order.customer->code : QString(), salesName,
                          orderSource(order.header.id), via, order.rows, order.delivery);
        auto recording = platform::offThread([stats, stat] {
            stats->record(stat);
            return true;
        });
        auto recorded = co_await recording;
        // A failed record is logged whether or not the state lives.
        recorded.take();
        if (!alive || !isRepeat(order.header.id))
            co_return;

        // A transferred order reports its new state through the hand-off.
        const std::optional<QJsonObject> data = co_await alive(repeatData(order.header.id));
        if (!data || data->value(u"suite"_s) != QJsonValue(true))
            co_return;
        std::optional<QJsonObject> pending = co_await alive(storage.readJson(suitePendingDoc));
        if (!pending)
            co_return;
        pending->insert(platform::jsonTextForm(data->value(u"suite_id"_s)),
                        QJsonObject{{u"state"_s, suiteState(via)}, {u"lines"_s, order.rows.size()}});
        if (!co_await alive(storage.writeJson(suitePendingDoc, *pending)))
            co_return;
        co_await flushSuiteStatus();
    } catch (const std::exception &e) {
        qCWarning(lcSend) << "recording the order failed:" << e.what();
    }
}

QCoro::Task<std::optional<Duplicate>> AppState::duplicateFor(Order order)
{
    const QList<OrderStat> records = co_await loadStats();
    QList<QString> codes;
    for (const Row &row : std::as_const(order.rows))
        codes.append(row.code);
    co_return duplicateOf(records, codes, customerOrSender(order), order.customer ? order.customer->code : QString(),
                          order.header.id);
}

QCoro::Task<QString> AppState::exportHistory()
{
    const platform::LifetimeGuard alive(this);
    const std::optional<QList<OrderStat>> records = co_await alive(loadStats());
    if (!records)
        co_return QString();
    const QByteArray bytes = historyCsv(*records);
    const std::shared_ptr<DesktopServices> desktopServices = m_desktop;
    if (desktop)
        co_return desktopServices->saveExport(outDir(), historyFileName, bytes);
    const std::optional<QString> temp = co_await storage.tempDir();
    if (!temp)
        throw platform::io_files::FileError(u"Δεν βρέθηκε ο προσωρινός φάκελος του συστήματος."_s);
    const QString body = u"Εξαγωγή καταχωρισμένου ιστορικού παραγγελιών."_s;
    const QString subject = u"Ιστορικό Tallibo"_s;
    const QString noRecipient;
    co_return co_await desktopServices->sendWithAttachment(*temp, historyFileName, bytes, body, true, subject,
                                                           noRecipient);
}

} // namespace order_intake

#pragma once

#include "order_intake/engine/row.h"
#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>

namespace order_intake {

// A statistics record holds a value of the wrong type (a count or pieces that
// is not a number, items that are not a list): the whole file is unusable.
class StatsFormatError : public platform::AppError
{
public:
    using AppError::AppError;
};

// One item line of a recorded order.
struct StatItem
{
    QString code;
    QString name;
    QString qty;  // as written
    QString unit; // "ΚΙΒ" or "ΤΕΜ" as the line had it
    double pieces = 0;

    bool operator==(const StatItem &) const = default;
};

// One order that left the application, as kept in stats.json.
struct OrderStat
{
    QString id; // the item the order came from; at most one record per id
    // Local time of recording; records read from the file hold it at the
    // fixed local offset of that moment, which compares without asking the
    // time-zone database.
    QDateTime time;
    QString customer;
    QString customerCode;
    QString salesName;
    QString source; // orderSource of the id
    QString via;    // "export", "sent", "email", "share" or "pylon"
    int lines = 0;
    int automatic = 0; // matched with a score of at least 90
    int fixed = 0;     // set by hand, corrected, by the assistant or repeated
    int unsure = 0;    // the other lines
    QList<StatItem> items; // the lines with an item code, in order
    std::optional<QDate> delivery;

    bool operator==(const OrderStat &) const = default;

    static OrderStat of(QString id, QDateTime time, QString customer, QString customerCode, QString salesName,
                        QString source, QString via, const QList<Row> &rows, std::optional<QDate> delivery);

    // The record object of the file: compact JSON, keys in file order.
    QByteArray toJson() const;
};

// The local calendar day of a record's time (a time in UTC is converted).
QDate localDay(const QDateTime &time);

// Records kept in the statistics file at most; the oldest go first.
constexpr qsizetype statsLimit = 20000;

// The name of the statistics file in the account's files folder.
QString statsFileName();

// The records of a statistics file in file order, skipping those without a
// time; nothing when the bytes are no JSON array of records.
std::optional<QList<OrderStat>> readStats(const QByteArray &bytes);
// Compact UTF-8 JSON: one array of the records.
QByteArray writeStats(const QList<OrderStat> &records);

// The order history: UTF-8 with a byte order mark, a header row, then one row
// per item of every record; ";" between cells, CR LF between rows, every cell
// quoted and a leading formula character made harmless with an apostrophe.
QByteArray historyCsv(const QList<OrderStat> &records);

// The source label of an item id: "Email", "Φωνή", "Viber / μήνυμα",
// "Σαρωμένο PDF" or "Φωτογραφία".
QString orderSource(const QString &id);

// The name of the first line "Παραγγελία από <name>" of a message; "" when none.
QString repFromBody(const QString &content);

// Sums over a list of records.
struct Totals
{
    struct CustomerTotal
    {
        int orders = 0;
        int lines = 0;
    };
    struct ItemTotal
    {
        QString name;
        double pieces = 0;
        int times = 0;
    };

    int orders = 0;
    int lines = 0;
    int automatic = 0;
    int fixed = 0;
    int unsure = 0;
    QHash<QString, CustomerTotal> customers; // by name, "Άγνωστος πελάτης" for none
    QHash<QString, ItemTotal> items;         // by code
    QHash<QString, int> salesNames;          // orders by sales name, "—" for none
    QHash<QString, int> sources;             // orders by source label
    QMap<QDate, int> days;                   // orders by calendar day

    // Of the records whose local day is from on (all records without one).
    static Totals of(const QList<OrderStat> &records, QDate from = {});

    // The entries of the map with the largest measures, largest first, at most count.
    template<typename Map, typename Measure>
    static QList<std::pair<typename Map::key_type, typename Map::mapped_type>> top(const Map &map, Measure measure,
                                                                                    qsizetype count = 10)
    {
        QList<std::pair<typename Map::key_type, typename Map::mapped_type>> entries;
        entries.reserve(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append({it.key(), it.value()});
        const qsizetype kept = std::min(count, entries.size());
        std::partial_sort(entries.begin(), entries.begin() + kept, entries.end(),
                          [&measure](const auto &a, const auto &b) { return measure(a.second) > measure(b.second); });
        entries.resize(kept);
        return entries;
    }
};

// An item a customer usually orders.
struct UsualItem
{
    QString code;
    QString name;
    QString typical; // the quantity text used most often
    int times = 0;   // recent orders that hold it
};

// One customer's ordering picture.
struct CustomerHistory
{
    QList<OrderStat> orders; // all the customer's records, newest first
    int recent = 0;          // records in the last 183 days
    QString rhythm;          // "" when there is no rhythm
    double avgItems = 0;     // item lines per recent order
    QList<UsualItem> usual;  // most often ordered first
    QList<UsualItem> missing; // usual items left out of the newest order

    std::optional<QDateTime> last() const;
};

// A customer whose next order is overdue.
struct LateCustomer
{
    QString name;
    QString rhythm;
    QString salesName; // seen most often on the customer's orders; "" when none
    int daysSince = 0;
    int daysLate = 0;
};

// An earlier order that an order about to be sent may repeat.
struct Duplicate
{
    OrderStat stat;
    int shared = 0; // item codes in common
};

// The record is of the customer: equal codes when both have one, else equal
// non-empty names ignoring case and surrounding spaces.
bool sameCustomer(const OrderStat &stat, const QString &name, const QString &code);

// The customer's newest record with items.
std::optional<OrderStat> lastOrderOf(const QList<OrderStat> &records, const QString &name, const QString &code);

CustomerHistory customerHistory(const QList<OrderStat> &records, const QString &name, const QString &code,
                                const QDateTime &now = QDateTime::currentDateTime());

// Most overdue first.
QList<LateCustomer> lateCustomers(const QList<OrderStat> &records,
                                  const QDateTime &now = QDateTime::currentDateTime());

// The order of the same customer recorded within 48 hours that shares most of
// the item codes, with how many it shares.
std::optional<Duplicate> duplicateOf(const QList<OrderStat> &records, const QList<QString> &codes,
                                     const QString &name, const QString &code, const QString &id,
                                     const QDateTime &now = QDateTime::currentDateTime());

} // namespace order_intake

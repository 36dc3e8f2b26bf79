#pragma once

// Recorded orders for the statistics benchmarks.

#include "order_intake/app/order_stats.h"

#include <QDateTime>
#include <QList>

#include <random>

namespace stats_sample {

using namespace Qt::StringLiterals;

// Half a year of orders: 300 customers, 8 sales people, 2 to 9 of 400 items each.
inline QList<order_intake::OrderStat> records(qsizetype count)
{
    std::mt19937 random(7);
    const QDateTime newest = QDateTime::currentDateTime();
    QList<order_intake::OrderStat> records;
    records.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const int customer = int(random() % 300);
        QList<order_intake::Row> rows;
        const int lines = 2 + int(random() % 8);
        for (int line = 0; line < lines; ++line) {
            order_intake::Row row;
            const int item = int(random() % 400);
            row.code = u"IT"_s + QString::number(item);
            row.name = u"Είδος αριθμός "_s + QString::number(item) + u" 700ml"_s;
            row.qty = QString::number(1 + random() % 12);
            row.unit = random() % 2 ? u"ΚΙΒ"_s : u"ΤΕΜ"_s;
            row.score = 70 + int(random() % 31);
            row.how = u"περιγραφή"_s;
            rows.append(row);
        }
        const QDateTime time = newest.addSecs(-qint64(count - i) * 780);
        records.append(order_intake::OrderStat::of(
            u"INBOX:"_s + QString::number(i), time, u"Πελάτης "_s + QString::number(customer),
            u"C"_s + QString::number(customer), u"Πωλητής "_s + QString::number(random() % 8), u"Email"_s, u"sent"_s,
            rows, std::nullopt));
    }
    return records;
}

} // namespace stats_sample

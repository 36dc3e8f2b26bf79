// The statistics file at its limit of 20,000 records: recording one order
// (replace the record, write the file), reading it for the statistics screens
// (decode, totals, one customer's history, late customers) and reading it again.
#include "platform/storage/io_files.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/stats_store.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <random>

namespace {

using namespace order_intake;
using namespace Qt::StringLiterals;

// Half a year of orders: 300 customers, 8 sales people, 2 to 9 of 400 items each.
QList<OrderStat> sampleRecords(qsizetype count)
{
    std::mt19937 random(7);
    const QDateTime newest = QDateTime::currentDateTime();
    QList<OrderStat> records;
    records.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const int customer = int(random() % 300);
        QList<Row> rows;
        const int lines = 2 + int(random() % 8);
        for (int line = 0; line < lines; ++line) {
            Row row;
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
        records.append(OrderStat::of(u"INBOX:"_s + QString::number(i), time, u"Πελάτης "_s + QString::number(customer),
                                     u"C"_s + QString::number(customer), u"Πωλητής "_s + QString::number(random() % 8),
                                     u"Email"_s, u"sent"_s, rows, std::nullopt));
    }
    return records;
}

struct StatsFile
{
    QTemporaryDir dir;
    QString path = dir.filePath(u"stats.json"_s);

    StatsFile() { platform::io_files::write(path, writeStats(sampleRecords(statsLimit))); }
};

// Recording through the store, which keeps the records it read or wrote.
void BM_recordOrder(benchmark::State &state)
{
    StatsFile file;
    StatsStore store(file.path);
    OrderStat stat = sampleRecords(1).first();
    qint64 n = 0;
    for (auto _ : state) {
        stat.id = u"new:"_s + QString::number(n++);
        store.record(stat);
    }
    state.counters["bytes"] = double(platform::io_files::read(file.path)->size());
}

// A statistics screen opened again: the kept records of an unchanged file.
void BM_readKept(benchmark::State &state)
{
    StatsFile file;
    StatsStore store(file.path);
    store.read();
    for (auto _ : state) {
        const StoredStats stored = store.read();
        benchmark::DoNotOptimize(stored.records->size());
    }
}

void BM_readAndCompute(benchmark::State &state)
{
    StatsFile file;
    for (auto _ : state) {
        const QList<OrderStat> records = *readStats(*platform::io_files::read(file.path));
        const Totals totals = Totals::of(records);
        const CustomerHistory history = customerHistory(records, u"Πελάτης 17"_s, u"C17"_s);
        const QList<LateCustomer> late = lateCustomers(records);
        benchmark::DoNotOptimize(totals.orders);
        benchmark::DoNotOptimize(history.usual.size());
        benchmark::DoNotOptimize(late.size());
    }
}

} // namespace

BENCHMARK(BM_recordOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readAndCompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readKept)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

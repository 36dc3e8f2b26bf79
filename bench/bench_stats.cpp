// The statistics file at its limit of 20,000 records: recording one order
// (replace the record, write the file), reading it for the statistics screens
// (decode alone, and decode with totals, one customer's history, late customers)
// and reading it again.
#include "platform/storage/io_files.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/stats_store.h"
#include "bench/stats_sample.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <vector>


namespace {

using namespace order_intake;
using namespace Qt::StringLiterals;

struct StatsFile
{
    QTemporaryDir dir;
    QString path = dir.filePath(u"stats.json"_s);

    StatsFile() { platform::io_files::write(path, writeStats(stats_sample::records(statsLimit))); }
};

// Recording through the store, which keeps the records it read or wrote.
void BM_recordOrder(benchmark::State &state)
{
    StatsFile file;
    StatsStore store(file.path);
    OrderStat stat = stats_sample::records(1).first();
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

// The records of the file as the statistics screens read them, alone.
void BM_read(benchmark::State &state)
{
    StatsFile file;
    const QByteArray bytes = *platform::io_files::read(file.path);
    for (auto _ : state) {
        const std::optional<QList<OrderStat>> records = readStats(bytes);
        benchmark::DoNotOptimize(records->size());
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
// On a loaded machine the least of the repetitions tells the most.
BENCHMARK(BM_read)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", [](const std::vector<double> &v) {
    return *std::min_element(v.begin(), v.end());
});
BENCHMARK(BM_readAndCompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readKept)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

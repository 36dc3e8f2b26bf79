// Building the catalogue from the ERP item workbook of bench/data/item_workbook.h
// (read once, outside the timing), the way loading the ERP files does it: the
// new catalogue replaces the one loaded before (freed on a worker), and the
// hand-set pieces per box are applied to it.
#include "bench/data/item_workbook.h"
#include "order_intake/engine/catalog.h"
#include "platform/xlsx/xlsx_reader.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QThreadPool>

#include <optional>

namespace {

using order_intake::Catalog;

const platform::Sheet &itemSheet()
{
    static const platform::Sheet sheet = platform::readXlsx(bench_data::itemWorkbook().bytes);
    return sheet;
}

void BM_catalogFromSheet(benchmark::State &state)
{
    const platform::Sheet &sheet = itemSheet();
    std::optional<Catalog> catalog = Catalog::fromSheet(sheet);
    for (auto _ : state) {
        catalog = Catalog::fromSheet(sheet);
        // The catalogue replaced is freed on a worker; a new load comes long after.
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
    state.counters["items"] = double(catalog->items().size());
}

void BM_applyPerBox(benchmark::State &state)
{
    const platform::Sheet &sheet = itemSheet();
    Catalog catalog = Catalog::fromSheet(sheet);
    const QHash<QString, double> perBox = {{catalog.items().at(7)->code, 48}, {catalog.items().at(99)->code, 6}};
    for (auto _ : state)
        catalog.applyPerBox(perBox);
}

} // namespace

BENCHMARK(BM_catalogFromSheet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_applyPerBox)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

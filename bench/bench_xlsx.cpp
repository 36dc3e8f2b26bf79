// Reading the ERP item workbook of bench/data/item_workbook.h, in wall time
// (the reader parses on several threads). Besides the time, the counters give
// the workbook's unpacked size and the peak heap that one read adds (glibc
// only). The last benchmark is expat alone walking the sheet and shared-string
// parts, one after the other, each whole on one thread.
#include "platform/xlsx/xlsx_reader.h"
#include "bench/data/item_workbook.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <expat.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

using namespace Qt::StringLiterals;

#if defined(__GLIBC__)
#include <malloc.h>

// While a peak is measured, every heap block allocated or freed is counted by
// its usable size. Otherwise nothing is counted: the shared counters would slow
// down the timed reads, whose threads allocate all at once.
namespace {
std::atomic<bool> heapCounting{false};
std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

void countHeap(long long delta)
{
    if (!heapCounting.load(std::memory_order_relaxed))
        return;
    const long long now = heapInUse.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void *counted(void *block)
{
    if (block)
        countHeap(static_cast<long long>(malloc_usable_size(block)));
    return block;
}
} // namespace

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);

void *malloc(size_t size)
{
    return counted(__libc_malloc(size));
}

void *calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}

void *realloc(void *block, size_t size)
{
    const long long before = block ? static_cast<long long>(malloc_usable_size(block)) : 0;
    void *moved = __libc_realloc(block, size);
    if (moved || size == 0)
        countHeap(-before);
    return counted(moved);
}

void *memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void **block, size_t alignment, size_t size)
{
    *block = counted(__libc_memalign(alignment, size));
    return *block ? 0 : 12; // ENOMEM
}

void free(void *block)
{
    if (block)
        countHeap(-static_cast<long long>(malloc_usable_size(block)));
    __libc_free(block);
}
}

namespace {
// The most heap that the function adds at any moment while it runs.
template <typename F>
long long peakHeapOf(F function)
{
    heapInUse.store(0);
    heapPeak.store(0);
    heapCounting.store(true);
    function();
    heapCounting.store(false);
    return heapPeak.load();
}
} // namespace
#endif

namespace {

using bench_data::ItemWorkbook;
using bench_data::itemWorkbook;

void BM_readItemWorkbook(benchmark::State &state)
{
    const ItemWorkbook &workbook = itemWorkbook();
    qsizetype rows = 0;
    for (auto _ : state) {
        const platform::Sheet sheet = platform::readXlsx(workbook.bytes);
        rows = sheet.rows.size();
        benchmark::DoNotOptimize(sheet);
    }
    constexpr double mebibyte = 1 << 20;
    state.counters["rows"] = double(rows);
    state.counters["file_MiB"] = double(workbook.bytes.size()) / mebibyte;
    state.counters["unpacked_MiB"] = double(workbook.unpackedBytes) / mebibyte;
#if defined(__GLIBC__)
    const long long peak = peakHeapOf([&] { benchmark::DoNotOptimize(platform::readXlsx(workbook.bytes)); });
    state.counters["peak_heap_MiB"] = double(peak) / mebibyte;
    state.counters["peak_per_unpacked"] = double(peak) / double(workbook.unpackedBytes);
#endif
}

void BM_readItemWorkbookGrids(benchmark::State &state)
{
    const ItemWorkbook &workbook = itemWorkbook();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::readXlsxGrids(workbook.bytes));
}

void BM_xmlTokensOnly(benchmark::State &state)
{
    const ItemWorkbook &workbook = itemWorkbook();
    const QByteArrayList parts = {workbook.parts.value(u"xl/sharedStrings.xml"_s),
                                  workbook.parts.value(u"xl/worksheets/sheet1.xml"_s)};
    for (auto _ : state) {
        for (const QByteArray &part : parts) {
            const XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
            benchmark::DoNotOptimize(XML_Parse(parser, part.constData(), int(part.size()), XML_TRUE));
            XML_ParserFree(parser);
        }
    }
}

} // namespace

BENCHMARK(BM_readItemWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_readItemWorkbookGrids)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xmlTokensOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

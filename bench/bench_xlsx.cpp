// Reading an ERP item workbook: 30,000 rows of code, description, barcode,
// active flag and pieces per box, texts as shared strings, the way an ERP
// exports it. Besides the time, the counters give the workbook's unpacked size
// and the peak heap that one read adds (glibc only). The last benchmark is the
// floor: expat alone walking the sheet and shared-string parts, one after the
// other (the reader walks them at the same time).
#include "order_intake/engine/xlsx.h"
#include "tests/support/xlsx_builder.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <expat.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

using namespace Qt::StringLiterals;

#if defined(__GLIBC__)
#include <malloc.h>

// Every heap block is counted by its usable size while it lives.
namespace {
std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

void countHeap(long long delta)
{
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
// Peak heap above the level at the start while the function runs.
template <typename F>
long long peakHeapOf(F function)
{
    const long long start = heapInUse.load();
    heapPeak.store(start);
    function();
    return heapPeak.load() - start;
}
} // namespace
#endif

namespace {

constexpr int itemCount = 30000;

struct ItemWorkbook
{
    QByteArray bytes;
    QMap<QString, QByteArray> parts;
    qint64 unpackedBytes = 0;
};

const ItemWorkbook &itemWorkbook()
{
    static const ItemWorkbook workbook = [] {
        const QStringList brands = {u"MONIN"_s, u"GIFFARD"_s, u"ΒΙΚΟΣ"_s, u"ΖΑΓΟΡΙ"_s, u"ΔΩΔΩΝΗ"_s,
                                    u"ABSOLUT"_s, u"ΜΕΒΓΑΛ"_s, u"DA VINCI"_s};
        const QStringList products = {u"ΣΙΡΟΠΙ"_s, u"ΛΙΚΕΡ"_s, u"ΝΕΡΟ"_s, u"ΦΕΤΑ ΠΟΠ"_s, u"ΧΥΜΟΣ"_s,
                                      u"PUREE"_s, u"ΓΙΑΟΥΡΤΙ"_s, u"VODKA"_s, u"SAUCE"_s};
        const QStringList flavours = {u"ΒΑΝΙΛΙΑ"_s, u"ΦΡΑΟΥΛΑ"_s, u"ΚΑΡΑΜΕΛΑ"_s, u"MANGO"_s, u"ΛΕΜΟΝΙ"_s,
                                      u"ΦΟΥΝΤΟΥΚΙ"_s, u"CHOCOLATE"_s};
        const QStringList sizes = {u"700ML"_s, u"1LT"_s, u"500ML"_s, u"400ΓΡ"_s, u"1,5LT"_s, u"250ML"_s};
        QList<QVariantList> rows = {
            {u"Κωδικός"_s, u"Περιγραφή"_s, u"Barcode"_s, u"Ενεργό"_s, u"Τεμ/Κιβώτιο"_s}};
        quint32 seed = 12345;
        const auto next = [&seed](int bound) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % quint32(bound));
        };
        for (int i = 1; i <= itemCount; ++i) {
            const QString description = brands[next(brands.size())] + u' ' + products[next(products.size())] + u' '
                + flavours[next(flavours.size())] + u' ' + sizes[next(sizes.size())] + u" Νο "_s
                + QString::number(i);
            rows.append({u"ITM-%1"_s.arg(i, 5, 10, QChar(u'0')), description,
                         u"520%1"_s.arg(1000000000LL + i * 7919LL % 1000000000LL), next(10) ? u"ΝΑΙ"_s : u"ΟΧΙ"_s,
                         QList<int>{6, 12, 24, 1}[next(4)]});
        }
        test_support::XlsxBuilder builder;
        builder.addSheet(u"Είδη"_s, rows);
        ItemWorkbook made;
        made.bytes = builder.build();
        made.parts = builder.parts();
        for (const QByteArray &part : std::as_const(made.parts))
            made.unpackedBytes += part.size();
        return made;
    }();
    return workbook;
}

void BM_readItemWorkbook(benchmark::State &state)
{
    const ItemWorkbook &workbook = itemWorkbook();
    qsizetype rows = 0;
    for (auto _ : state) {
        const order_intake::Sheet sheet = order_intake::readXlsx(workbook.bytes);
        rows = sheet.rows.size();
        benchmark::DoNotOptimize(sheet);
    }
    constexpr double mebibyte = 1 << 20;
    state.counters["rows"] = double(rows);
    state.counters["file_MiB"] = double(workbook.bytes.size()) / mebibyte;
    state.counters["unpacked_MiB"] = double(workbook.unpackedBytes) / mebibyte;
#if defined(__GLIBC__)
    const long long peak = peakHeapOf([&] { benchmark::DoNotOptimize(order_intake::readXlsx(workbook.bytes)); });
    state.counters["peak_heap_MiB"] = double(peak) / mebibyte;
    state.counters["peak_per_unpacked"] = double(peak) / double(workbook.unpackedBytes);
#endif
}

void BM_readItemWorkbookGrids(benchmark::State &state)
{
    const ItemWorkbook &workbook = itemWorkbook();
    for (auto _ : state)
        benchmark::DoNotOptimize(order_intake::readXlsxGrids(workbook.bytes));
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

BENCHMARK(BM_readItemWorkbook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readItemWorkbookGrids)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xmlTokensOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// The workbook reader and writer. Reading: the ERP item workbook of
// bench/data/item_workbook.h and the customer table of bench/data/table_rows.h
// (30,000 and 200,000 rows, texts as shared strings the way an ERP exports
// them), in wall time with the CPU time of the whole process (the reader parses
// on several threads); expat alone and the reader's XML scanner alone walking
// the sheet and shared-string parts, each whole on one thread, for scale. Writing: the
// customer table of 30,000 rows, the business export of 100,000 rows and a
// table of 1,000,000 rows given row by row, beside libxlsxwriter writing the
// same table where it is installed. Counters give the sizes and the peak heap
// that one read or write adds (glibc only).
//
// Run with --workbooks_to=DIR to write the workbooks read here into DIR for
// the side-by-side readers of bench/compare_readers.sh.
#include "platform/xlsx/xlsx_reader.h"
#include "platform/xlsx/xlsx_writer.h"
#include "platform/xlsx/xml_scanner.h"
#include "bench/data/item_workbook.h"
#include "bench/data/table_rows.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <expat.h>
#if defined(TESSARO_HAVE_XLSXWRITER)
#include <xlsxwriter.h>
#endif

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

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
    const long long now = heapInUse.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

bool counting()
{
    return heapCounting.load(std::memory_order_relaxed);
}

void *counted(void *block)
{
    if (block && counting())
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
    const long long before = block && counting() ? static_cast<long long>(malloc_usable_size(block)) : 0;
    void *moved = __libc_realloc(block, size);
    if ((moved || size == 0) && before != 0)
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
    if (block && counting())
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

using bench_data::itemWorkbook;
using bench_data::Workbook;

constexpr double mebibyte = 1 << 20;

// Puts the peak heap of one more run of the function into the counters.
template <typename F>
void countPeakHeap([[maybe_unused]] benchmark::State &state, [[maybe_unused]] F function)
{
#if defined(__GLIBC__)
    state.counters["peak_heap_MiB"] = double(peakHeapOf(function)) / mebibyte;
#endif
}

// The customer table of that many rows as an ERP writes it: texts as shared strings.
template <int rowCount>
const Workbook &customerWorkbook()
{
    static const Workbook workbook = [] {
        const bench_data::Table table = bench_data::customerTable(rowCount);
        QList<QVariantList> rows = {QVariantList(table.headers.cbegin(), table.headers.cend())};
        for (const QList<platform::CellValue> &values : table.rows) {
            QVariantList row;
            for (const platform::CellValue &value : values) {
                if (const auto *text = std::get_if<QString>(&value))
                    row.append(*text);
                else if (const auto *number = std::get_if<double>(&value))
                    row.append(*number);
                else
                    row.append(QVariant());
            }
            rows.append(row);
        }
        return bench_data::workbookOf(test_support::XlsxBuilder().addSheet(u"Πελάτες"_s, rows));
    }();
    return workbook;
}

using WorkbookOf = const Workbook &(*)();

void BM_readXlsx(benchmark::State &state, WorkbookOf workbookOf)
{
    const Workbook &workbook = workbookOf();
    qsizetype rows = 0;
    for (auto _ : state) {
        const platform::Sheet sheet = platform::readXlsx(workbook.bytes);
        rows = sheet.rows.size();
        benchmark::DoNotOptimize(sheet);
    }
    state.counters["rows"] = double(rows);
    state.counters["file_MiB"] = double(workbook.bytes.size()) / mebibyte;
    state.counters["unpacked_MiB"] = double(workbook.unpackedBytes) / mebibyte;
    countPeakHeap(state, [&] { benchmark::DoNotOptimize(platform::readXlsx(workbook.bytes)); });
}

void BM_readXlsxGrids(benchmark::State &state, WorkbookOf workbookOf)
{
    const Workbook &workbook = workbookOf();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::readXlsxGrids(workbook.bytes));
    countPeakHeap(state, [&] { benchmark::DoNotOptimize(platform::readXlsxGrids(workbook.bytes)); });
}

void BM_xmlTokensOnly(benchmark::State &state, WorkbookOf workbookOf)
{
    const Workbook &workbook = workbookOf();
    const QByteArrayList parts = {workbook.parts.value(u"xl/sharedStrings.xml"_s),
                                  workbook.parts.value(u"xl/worksheets/sheet1.xml"_s)};
    for (auto _ : state) {
        for (const QByteArray &part : parts) {
            const XML_Parser parser = XML_ParserCreate("UTF-8");
            benchmark::DoNotOptimize(XML_Parse(parser, part.constData(), int(part.size()), XML_TRUE));
            XML_ParserFree(parser);
        }
    }
}

void BM_scannerTokensOnly(benchmark::State &state, WorkbookOf workbookOf)
{
    const Workbook &workbook = workbookOf();
    QList<QByteArrayView> parts; // after the declaration, as the reader hands them on
    for (const QString &path : {u"xl/sharedStrings.xml"_s, u"xl/worksheets/sheet1.xml"_s}) {
        const QByteArray &part = *workbook.parts.constFind(path);
        parts.append(QByteArrayView(part).sliced(part.indexOf("?>") + 2));
    }
    struct Tokens
    {
        bool start(const char *, const char **) { return true; }
        void end() {}
        void text(std::string_view) {}
    } tokens;
    platform::XmlScanner scanner;
    for (auto _ : state) {
        for (const QByteArrayView part : std::as_const(parts)) {
            if (!scanner.scan({part}, tokens))
                state.SkipWithError("the scanner gave up");
        }
    }
}

void writeBenchmark(benchmark::State &state, const bench_data::Table &table)
{
    QByteArray bytes;
    for (auto _ : state)
        bytes = platform::buildTableXlsx(u"Πίνακας"_s, table.headers, table.rows);
    state.counters["file_MiB"] = double(bytes.size()) / mebibyte;
    bytes.clear();
    countPeakHeap(state, [&] {
        benchmark::DoNotOptimize(platform::buildTableXlsx(u"Πίνακας"_s, table.headers, table.rows));
    });
}

void BM_writeCustomerTable(benchmark::State &state)
{
    writeBenchmark(state, bench_data::customerTable(int(state.range(0))));
}

void BM_writeBusinessExport(benchmark::State &state)
{
    writeBenchmark(state, bench_data::businessExport(int(state.range(0))));
}

// Rows made one at a time and handed to the sheet: what the writer itself holds.
void BM_writeRowByRow(benchmark::State &state)
{
    const int rowCount = int(state.range(0));
    const auto write = [rowCount] {
        platform::XlsxSheet sheet(QList<double>(bench_data::customerHeaders.size(), 14.0));
        QList<platform::StyledCell> cells;
        for (const QString &header : bench_data::customerHeaders)
            cells.append({header, platform::CellStyle::Header});
        sheet.addRow(1, cells);
        bench_data::Draw draw;
        for (int i = 1; i <= rowCount; ++i) {
            cells.clear();
            for (platform::CellValue &value : bench_data::customerRow(draw, i))
                cells.append({std::move(value), platform::CellStyle::Plain});
            sheet.addRow(i + 1, cells);
        }
        return std::move(sheet).workbook(u"Πελάτες"_s);
    };
    QByteArray bytes;
    for (auto _ : state)
        bytes = write();
    state.counters["file_MiB"] = double(bytes.size()) / mebibyte;
    bytes.clear();
    countPeakHeap(state, [&] { benchmark::DoNotOptimize(write()); });
}

#if defined(TESSARO_HAVE_XLSXWRITER)
// The same table in UTF-8 for libxlsxwriter, made before the timing.
struct Utf8Table
{
    std::vector<std::string> headers;
    std::vector<std::vector<std::variant<std::monostate, std::string, double>>> rows;
};

Utf8Table utf8Table(const bench_data::Table &table)
{
    Utf8Table utf8;
    for (const QString &header : table.headers)
        utf8.headers.push_back(header.toStdString());
    for (const QList<platform::CellValue> &values : table.rows) {
        auto &row = utf8.rows.emplace_back();
        for (const platform::CellValue &value : values) {
            if (const auto *text = std::get_if<QString>(&value))
                row.emplace_back(text->toStdString());
            else if (const auto *number = std::get_if<double>(&value))
                row.emplace_back(*number);
            else
                row.emplace_back();
        }
    }
    return utf8;
}

// The table as buildTableXlsx lays it out: headers bold on light blue, widths 14.
void writeWithLibxlsxwriter(const Utf8Table &table, const char *path, bool constantMemory)
{
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *workbook = workbook_new_opt(path, &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Πίνακας");
    lxw_format *header = workbook_add_format(workbook);
    format_set_bold(header);
    format_set_bg_color(header, 0xD9E1F2);
    worksheet_set_column(sheet, 0, lxw_col_t(table.headers.size() - 1), 14, nullptr);
    for (size_t c = 0; c < table.headers.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.headers[c].c_str(), header);
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const auto &row = table.rows[r];
        for (size_t c = 0; c < row.size(); ++c) {
            if (const auto *text = std::get_if<std::string>(&row[c]))
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), text->c_str(), nullptr);
            else if (const auto *number = std::get_if<double>(&row[c]))
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), *number, nullptr);
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        std::abort();
}

void BM_writeCustomerTableLibxlsxwriter(benchmark::State &state)
{
    const Utf8Table table = utf8Table(bench_data::customerTable(int(state.range(0))));
    const bool constantMemory = state.range(1) != 0;
    const QTemporaryDir dir;
    const std::string path = dir.filePath(u"table.xlsx"_s).toStdString();
    for (auto _ : state)
        writeWithLibxlsxwriter(table, path.c_str(), constantMemory);
    state.counters["file_MiB"] = double(QFileInfo(QString::fromStdString(path)).size()) / mebibyte;
    countPeakHeap(state, [&] { writeWithLibxlsxwriter(table, path.c_str(), constantMemory); });
}
#endif

// Writes the workbooks that the reading benchmarks read.
void writeWorkbooks(const QString &folder)
{
    const auto save = [&](const QString &name, const QByteArray &bytes) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    };
    save(u"items_30000.xlsx"_s, itemWorkbook().bytes);
    save(u"customers_30000.xlsx"_s, customerWorkbook<30000>().bytes);
    save(u"customers_200000.xlsx"_s, customerWorkbook<200000>().bytes);
}

} // namespace

BENCHMARK(BM_writeCustomerTable)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
#if defined(TESSARO_HAVE_XLSXWRITER)
BENCHMARK(BM_writeCustomerTableLibxlsxwriter)
    ->ArgNames({"rows", "constant_memory"})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
#endif
BENCHMARK(BM_writeBusinessExport)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_writeRowByRow)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

namespace {

// The reading benchmarks of each workbook, in wall time with the CPU time of
// the whole process beside it (expat alone runs on this thread only); the
// largest one as a table only.
void registerReads()
{
    const std::tuple<const char *, WorkbookOf, bool> workbooks[] = {
        {"items_30000", &itemWorkbook, true},
        {"customers_30000", &customerWorkbook<30000>, true},
        {"customers_200000", &customerWorkbook<200000>, false}};
    for (const auto &[name, workbookOf, all] : workbooks) {
        const std::string suffix = std::string("/") + name;
        benchmark::RegisterBenchmark(("BM_readXlsx" + suffix).c_str(), BM_readXlsx, workbookOf)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        if (!all)
            continue;
        benchmark::RegisterBenchmark(("BM_readXlsxGrids" + suffix).c_str(), BM_readXlsxGrids, workbookOf)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("BM_xmlTokensOnly" + suffix).c_str(), BM_xmlTokensOnly, workbookOf)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_scannerTokensOnly" + suffix).c_str(), BM_scannerTokensOnly, workbookOf)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::string_view option = "--workbooks_to=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with(option)) {
            writeWorkbooks(QString::fromUtf8(argument.substr(option.size())));
            return 0;
        }
    }
    registerReads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Writing the business export of 100,000 rows (27 text columns and the
// summary sheet). Peak is the process's peak resident memory, rows included.
#include "prospecting/data/business_workbook.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;

QList<QJsonObject> exportRows()
{
    QList<QJsonObject> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        rows.append(QJsonObject{
            {u"name"_s, u"Καφέ Άλφα %1 Ο.Ε."_s.arg(i)},
            {u"section"_s, u"Εστίαση"_s},
            {u"category"_s, u"Καφετέρια"_s},
            {u"area"_s, u"Αθήνα"_s},
            {u"region"_s, u"Αττική"_s},
            {u"address"_s, u"Ερμού %1, 10563"_s.arg(i % 200)},
            {u"phone"_s, u"210%1"_s.arg(i, 7, 10, QChar(u'0'))},
            {u"email"_s, u"info%1@example.gr"_s.arg(i)},
            {u"website"_s, u"https://alfa%1.gr"_s.arg(i)},
            {u"website_status"_s, u"ok"_s},
            {u"is_chain"_s, i % 7 == 0},
            {u"status"_s, i % 3 == 0 ? u"client"_s : u"open"_s},
            {u"callback_date"_s, u"2025-03-05"_s},
            {u"appointment_at"_s, u"2025-03-05T08:07:00Z"_s},
            {u"deal_stage"_s, u"offer"_s},
            {u"deal_value"_s, 1500 + i % 100},
            {u"tags"_s, QJsonArray{u"VIP"_s, u"Β"_s}},
            {u"notes"_s, u"Να ξανακληθεί μετά τις 12."_s},
            {u"last_called_at"_s, u"2025-02-28T10:15:00Z"_s},
            {u"lat"_s, 37.9838 + i * 1e-6},
            {u"lng"_s, 23.7275 - i * 1e-6},
        });
    }
    return rows;
}

void BM_businessWorkbook(benchmark::State &state)
{
    const QList<QJsonObject> rows = exportRows();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray workbook = prospecting::buildWorkbook(rows, u"Περιοχή: Αθήνα"_s);
        bytes = workbook.size();
        benchmark::DoNotOptimize(workbook);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rows"] = double(rows.size());
    state.counters["file_MiB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * rows.size());
}

} // namespace

BENCHMARK(BM_businessWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();

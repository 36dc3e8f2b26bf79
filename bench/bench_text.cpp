// Cost of the text keys and the quantity reader per order line.
#include "order_intake/engine/quantities.h"
#include "order_intake/engine/text.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

const QStringList &orderLines()
{
    static const QStringList lines = {
        QStringLiteral("Σιρόπι βανίλια 0,7 λιτ. 2 κιβ."),
        QStringLiteral("ΤΕΜ: 12 GIFFARD PUREE MANGO 1L"),
        QStringLiteral("3x12 Νερό 500ml"),
        QStringLiteral("δύο κούτες λικέρ φράουλα 70cl"),
        QStringLiteral("Vodka Absolut 1lt x 6"),
        QStringLiteral("(5) Φέτα ΠΟΠ 400 γρ"),
        QStringLiteral("12σιρόπια καραμέλα"),
        QStringLiteral("Monin syrup strawberries 700ML  - 4 τεμ."),
    };
    return lines;
}

template <typename F>
void perLine(benchmark::State &state, F function)
{
    const QStringList &lines = orderLines();
    for (auto _ : state) {
        for (const QString &line : lines)
            benchmark::DoNotOptimize(function(line));
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}

void BM_norm(benchmark::State &state) { perLine(state, [](const QString &l) { return order_intake::norm(l); }); }
void BM_canon(benchmark::State &state) { perLine(state, [](const QString &l) { return order_intake::canon(l); }); }
void BM_greekToLatin(benchmark::State &state)
{
    perLine(state, [](const QString &l) { return order_intake::greekToLatin(l); });
}
void BM_qtyUnit(benchmark::State &state)
{
    perLine(state, [](const QString &l) { return order_intake::qtyUnit(l); });
}

} // namespace

BENCHMARK(BM_norm);
BENCHMARK(BM_canon);
BENCHMARK(BM_greekToLatin);
BENCHMARK(BM_qtyUnit);

BENCHMARK_MAIN();

// One help question scored over all order-intake topics (goal: under 1 ms).
#include "order_intake/help/order_help.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

void helpQuestion(benchmark::State &state, const QString &question)
{
    const order_intake::HelpEngine &engine = order_intake::talliboHelp();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.ask(question));
}

BENCHMARK_CAPTURE(helpQuestion, greek, u"Πώς αλλάζω είδος στην κίτρινη γραμμή της παραγγελίας;"_s);
BENCHMARK_CAPTURE(helpQuestion, english, u"How do I restore a backup on a new computer?"_s);
BENCHMARK_CAPTURE(helpQuestion, unmatched, u"xyz"_s);

} // namespace

BENCHMARK_MAIN();

// The largest map answer: 20,000 pins as the backend sends them (a JSON list
// of objects), read into map pins; and the same through Qt's JSON reader, the
// way every other answer is read.
#include "bench/data/pins_answer.h"
#include "prospecting/data/records.h"
#include "prospecting/data/row_reader.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

namespace {

using namespace Qt::StringLiterals;

void BM_ReadPins(benchmark::State &state)
{
    const QByteArray answer = pinsAnswer(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(prospecting::MapPin::listFromJson(answer).size());
}
BENCHMARK(BM_ReadPins)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReadPinsThroughQtJson(benchmark::State &state)
{
    const QByteArray answer = pinsAnswer(int(state.range(0)));
    for (auto _ : state) {
        const QList<prospecting::MapPin> pins
            = prospecting::rows::records<prospecting::MapPin>(QJsonDocument::fromJson(answer).array());
        benchmark::DoNotOptimize(pins.size());
    }
}
BENCHMARK(BM_ReadPinsThroughQtJson)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The largest map answer: 20,000 pins as the backend sends them (a JSON list
// of objects), read into map pins; and the same through Qt's JSON reader, the
// way every other answer is read.
#include "prospecting/data/records.h"
#include "prospecting/data/row_reader.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

#include <random>

namespace {

using namespace Qt::StringLiterals;

QByteArray pinsAnswer(int count)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> lat(37.8, 38.2);
    std::uniform_real_distribution<double> lng(23.5, 24.0);
    const char *statuses[] = {"open", "client", "rejected"};
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            json += ',';
        json += R"({"id":"4f1c2b9e-0000-4000-8000-)" + QByteArray::number(100000000000LL + i) + R"(","lat":)"
            + QByteArray::number(lat(random), 'g', 15) + R"(,"lng":)" + QByteArray::number(lng(random), 'g', 15)
            + R"(,"status":")" + statuses[random() % 3] + R"(","category_id":"c)" + QByteArray::number(random() % 120)
            + R"(","name":"Επιχείρηση αριθμός )" + QByteArray::number(i) + R"(","is_new":)"
            + (random() % 10 == 0 ? "true" : "false") + "}";
    }
    json += ']';
    return json;
}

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

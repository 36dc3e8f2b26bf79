// A box load of the browse controller: the backend's answer of 5,000 pins
// (the stand-in backend on the loopback interface) until the pins are the
// controller's state; and the same load with an empty answer, the round trip
// without the pins.
#include "bench/data/pins_answer.h"
#include "tests/prospecting/browse/browse_stand.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>

namespace {

void BM_BoxLoad(benchmark::State &state)
{
    const int count = int(state.range(0));
    BrowseStand stand(std::chrono::milliseconds(0));
    stand.start();
    test_support::HttpStandIn::Reply answer;
    answer.body = pinsAnswer(count);
    double zoom = 17;
    for (auto _ : state) {
        state.PauseTiming();
        stand.backend->replyOnce("POST", "/rest/v1/rpc/business_pins", answer);
        const int ended = stand.loadsEnded;
        zoom = zoom == 17 ? 18 : 17;
        state.ResumeTiming();
        stand.controller->query().setBbox(prospecting::Bbox{37.8, 23.5, 38.2, 24.0, zoom});
        while (stand.loadsEnded == ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (stand.controller->query().pins().size() != count)
            state.SkipWithError("the pins did not arrive");
    }
}
BENCHMARK(BM_BoxLoad)->Arg(5000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

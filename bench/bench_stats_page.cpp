// The statistics screen over 20,000 kept records: a change of period, which
// recomputes the figures and ranked lists and shows them (goal: one frame, 16 ms).
// Argument: the other period in days (0: all records).
#include "bench/stats_sample.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/stats/stats_page.h"
#include "tests/support/memory_secret_store.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

struct Fixture
{
    QTemporaryDir folder;
    std::unique_ptr<AppState> state;
    std::unique_ptr<StatsPage> page;

    Fixture()
    {
        AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = StorageFolders{folder.path() + u"/prefs"_s, folder.path() + u"/support"_s};
        state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
        page = std::make_unique<StatsPage>(*state);
        page->resize(1280, 720);
        page->show();
        // As the screen gets them: read from the file.
        page->showRecords(*readStats(writeStats(stats_sample::records(statsLimit))));
    }
};

Fixture &fixture()
{
    static Fixture made;
    return made;
}

// One change per iteration, between the argument's period and 30 days (the first one shown).
void changePeriod(benchmark::State &state)
{
    StatsPage &page = *fixture().page;
    const int days = int(state.range(0));
    bool there = false;
    for (auto _ : state) {
        there = !there;
        page.setPeriod(there ? days : 30);
    }
    page.setPeriod(30);
}

} // namespace

BENCHMARK(changePeriod)->Arg(1)->Arg(365)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    fixture(); // built once, outside the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture().page.reset(); // while the application lives
    return 0;
}

// The statistics screen over 20,000 kept records: a change of period, which
// recomputes the figures and ranked lists and shows them, until the event loop
// has painted the change in the shown window (goal: one frame, 16 ms).
// Argument: the other period in days (0: all records).
#include "bench/screen_frames.h"
#include "bench/stats_sample.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/stats/stats_page.h"
#include "order_intake/ui/stats/stats_widgets.h"
#include "tests/support/memory_secret_store.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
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
        screen_frames::exposed(page.get());
        // As the screen gets them: read from the file.
        page->showRecords(*readStats(writeStats(stats_sample::records(statsLimit))));
    }
};

Fixture &fixture()
{
    static Fixture made;
    return made;
}

// One change per iteration, between the argument's period and 30 days (the
// first one shown), each until the first tile's figure (the period's orders,
// which differ between the two) is painted and the events the paint left are
// handled.
void changePeriod(benchmark::State &state)
{
    StatsPage &page = *fixture().page;
    auto *figure = page.tiles().first()->findChild<QLabel *>(u"value"_s);
    screen_frames::PaintCounter paints(figure);
    const int days = int(state.range(0));
    bool there = false;
    for (auto _ : state) {
        there = !there;
        page.setPeriod(there ? days : 30);
        if (!screen_frames::painted(paints)) {
            state.SkipWithError("the change was not painted");
            break;
        }
    }
    page.setPeriod(30);
    QCoreApplication::processEvents();
    state.counters["orders"] = fixture().page->tiles().first()->value().toDouble();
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

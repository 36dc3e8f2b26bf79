// The item picker over a 30,000-item catalogue: the work of one keystroke
// (the catalogue's search and the list's rows), as a clerk types a name.
#include "order_intake/ui/pickers.h"
#include "tests/support/catalog_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

const order_intake::Catalog &catalog()
{
    static const order_intake::Catalog made = test_support::fixtureCatalog(30000);
    return made;
}

// Types the text into the picker one character at a time; each iteration is one keystroke.
void typing(benchmark::State &state, const QString &text)
{
    order_intake::ItemPicker picker(order_intake::catalogSearch(catalog()), QString());
    qsizetype at = 0;
    for (auto _ : state) {
        at = at % text.size() + 1;
        picker.searchField()->setText(text.left(at));
        benchmark::DoNotOptimize(picker.model().rowCount());
    }
}

// The catalogue's search alone, for the same keystrokes.
void searching(benchmark::State &state, const QString &text)
{
    qsizetype at = 0;
    for (auto _ : state) {
        at = at % text.size() + 1;
        benchmark::DoNotOptimize(catalog().search(text.left(at), order_intake::ItemPicker::limit, true));
    }
}

} // namespace

BENCHMARK_CAPTURE(searching, greek_name, u"σιρόπι φράουλα"_s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searching, misspelt, u"σροπι φρουλα"_s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(typing, greek_name, u"σιρόπι φράουλα"_s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(typing, latin_brand, u"monin mango"_s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(typing, code, u"ITM-12345"_s)->Unit(benchmark::kMillisecond);
// Misspelt: few exact hits, so the fuzzy top-up runs on every keystroke.
BENCHMARK_CAPTURE(typing, misspelt, u"σροπι φρουλα"_s)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    catalog(); // built once, outside the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

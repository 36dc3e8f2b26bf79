// The order page over a 500-line order and a 30,000-item catalogue: the page
// taking an open order into its model (until its red mail lines are known),
// one confirmed row, after which the page lists the red lines again, and the
// whole desk page opened on the order in a shown window until the event loop
// has painted its first frame, one arrow key in its table with the repaint the
// event loop makes of it, and a paint of the whole window.
#include "bench/screen_frames.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/order_page/desk_layout.h"
#include "order_intake/ui/order_page/desk_table.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/order_page/order_page_controller.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/catalog_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

constexpr int lines = 500;

// The page's questions are never asked here.
class SilentUi : public OrderPageUi
{
public:
    QCoro::Task<std::optional<QString>> ask(QString, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<> info(QString, QString) override { co_return; }
    QCoro::Task<ItemPtr> chooseItem(QString) override { co_return ItemPtr(); }
    QCoro::Task<std::optional<RowEdit>> editRow(Row) override { co_return std::nullopt; }
    QCoro::Task<std::optional<LineChoice>> chooseForLine(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> writeProducts() override { co_return std::nullopt; }
    QCoro::Task<bool> confirmDeleteScan() override { co_return false; }
    void offerUndo(QString, std::function<void()>) override {}
    // Started and left to run, as the page leaves the learning it starts.
    void run(QCoro::Task<>) override {}
    void showStatus(QString) override {}
    void closePage() override {}
};

struct Fixture
{
    QTemporaryDir folder;
    std::unique_ptr<AppState> state;
    std::shared_ptr<Order> order;
    SilentUi ui;

    Fixture()
    {
        AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = StorageFolders{folder.path() + u"/prefs"_s, folder.path() + u"/support"_s};
        state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
        QCoro::waitFor(state->storage.init());
        state->catalog = test_support::fixtureCatalog(30000);
        // 50 marked lines, as a clerk collects them.
        for (int i = 0; i < 50; ++i)
            QCoro::waitFor(state->setNotItem(u"Οδός Εγνατίας %1, Θεσσαλονίκη"_s.arg(i), true));
        order = std::make_shared<Order>();
        order->header.id = u"m:500"_s;
        order->customer = Customer{u"1024"_s, u"Μάρκετ Αλφα"_s};
        // Every tenth line gave no row and looks like an item: a red line.
        for (int i = 0; i < lines; ++i) {
            const ItemPtr &item = state->catalog->items().at(i * 37 % 30000);
            const QString line = item->name + u' ' + QString::number(i % 9 + 1) + u" κιβ"_s;
            order->mail.lines.append(line);
            if (i % 10 == 9)
                continue;
            Row row;
            row.src = line;
            row.code = item->code;
            row.name = item->name;
            row.qty = QString::number(i % 9 + 1);
            row.unit = u"ΚΙΒ"_s;
            row.score = i % 4 == 0 ? 70 : 95;
            row.how = u"λέξεις"_s;
            state->fillTotals(row);
            order->rows.append(row);
        }
    }

    // A page over the order, once its red lines are known.
    std::unique_ptr<OrderPageController> open()
    {
        auto page = std::make_unique<OrderPageController>(*state, ui, order->header, order, true);
        while (page->missLines().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return page;
    }
};

Fixture &fixture()
{
    static Fixture made;
    return made;
}

void openOrder(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<OrderPageController> page = fixture().open();
        benchmark::DoNotOptimize(page->rows().rowCount());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(fixture().order->rows.size());
    state.counters["red"] = double(fixture().open()->missLines().size());
}

void confirmRow(benchmark::State &state)
{
    std::unique_ptr<OrderPageController> page = fixture().open();
    int row = 0;
    for (auto _ : state) {
        page->pick(row);
        page->confirm();
        row = (row + 1) % int(fixture().order->rows.size());
        // The learning writes its document meanwhile, outside the timing.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The window's picture holds the table: more than one colour in the rows' part.
bool tableDrawn(QWidget *window, QWidget *table)
{
    const QImage picture = window->grab().toImage();
    const QRect rows = QRect(table->mapTo(window, QPoint(0, 0)), table->size()).intersected(picture.rect());
    if (rows.isEmpty())
        return false;
    const QImage part = picture.copy(rows);
    const QRgb first = part.pixel(0, 0);
    for (int y = 0; y < part.height(); y += 3) {
        for (int x = 0; x < part.width(); x += 3) {
            if (part.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// A shown 1280 by 720 window to hold a desk page, exposed before anything is timed.
struct DeskWindow
{
    std::unique_ptr<QWidget> window = screen_fixture::themedWindow({1280, 720}, Brightness::light);
    QVBoxLayout *layout = new QVBoxLayout(window.get());

    DeskWindow()
    {
        layout->setContentsMargins(0, 0, 0, 0);
        screen_frames::exposed(window.get());
    }

    // The desk page over the order in the window, until its first frame is painted with
    // the red lines known: the page shown and laid out by the event loop, its table painted.
    OrderPage *open()
    {
        OrderPage::Hooks hooks;
        hooks.onClose = [] {};
        auto *page = new OrderPage(*fixture().state, fixture().order->header, fixture().order, hooks);
        layout->addWidget(page);
        std::optional<screen_frames::PaintCounter> table;
        const bool shown = screen_frames::runUntil([&] {
            if (page->deskLayout() && !table)
                table.emplace(page->deskLayout()->table()->viewport());
            return table && table->paints > 0 && !page->controller().missLines().isEmpty();
        });
        // And the repaint that the red lines may have asked for.
        QCoreApplication::processEvents();
        return shown ? page : nullptr;
    }
};

// The desk page from nothing to its first frame; the frame is checked afterwards.
void openDeskPage(benchmark::State &state)
{
    DeskWindow desk;
    for (auto _ : state) {
        OrderPage *page = desk.open();
        state.PauseTiming();
        if (!page || !page->isVisible() || !tableDrawn(desk.window.get(), page->deskLayout()->table())) {
            state.SkipWithError("the page was not painted");
            break;
        }
        delete page;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(fixture().order->rows.size());
}

// Arrow down in the desk's table: the next row selected, its mail lines
// outlined and the window's changed part painted by the event loop.
void deskArrowDown(benchmark::State &state)
{
    DeskWindow desk;
    OrderPage *page = desk.open();
    if (!page) {
        state.SkipWithError("the page was not painted");
        return;
    }
    QAbstractItemView *table = page->deskLayout()->table();
    screen_frames::PaintCounter paints(table->viewport());
    const int rows = int(fixture().order->rows.size());
    int moves = 0;
    for (auto _ : state) {
        if (page->controller().selected() == rows - 1) {
            state.PauseTiming();
            page->controller().pick(0);
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        const std::optional<int> before = page->controller().selected();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(table, &down);
        if (!screen_frames::painted(paints) || page->controller().selected() == before) {
            state.SkipWithError("the row was not moved and painted");
            break;
        }
        ++moves;
    }
    state.counters["row"] = page->controller().selected().value_or(-1);
    state.counters["moves"] = moves;
}

// The whole shown window painted again (grab), with the page open and a row selected.
void deskFullPaint(benchmark::State &state)
{
    DeskWindow desk;
    OrderPage *page = desk.open();
    if (!page) {
        state.SkipWithError("the page was not painted");
        return;
    }
    page->controller().pick(200);
    QCoreApplication::processEvents();
    for (auto _ : state)
        benchmark::DoNotOptimize(desk.window->grab());
    if (!tableDrawn(desk.window.get(), page->deskLayout()->table()))
        state.SkipWithError("the table was not painted");
}

} // namespace

BENCHMARK(openDeskPage)->Unit(benchmark::kMillisecond);
BENCHMARK(deskArrowDown)->Unit(benchmark::kMillisecond);
BENCHMARK(deskFullPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(openOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(confirmRow)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    screen_fixture::setUp();
    fixture(); // built once, outside the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The desktop window's list and figures: filtering 5,000 listed mails on each
// keystroke of the search (goal: under 16 ms, one frame), taking in a new
// listing of them, and the figures of a 20,000-record statistics file, read
// and summed off the UI thread (the counter ui_gap_ms is the longest time the
// UI thread's event loop did not turn while the figures were being loaded).
#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "order_intake/models/day_figures.h"
#include "order_intake/models/mail_filter_model.h"
#include "order_intake/models/mail_list_model.h"
#include "tests/support/memory_secret_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <random>

namespace {

using namespace order_intake;
using namespace Qt::StringLiterals;

// A working week of mail: customers' orders, newsletters and replies.
QList<MailHeader> sampleMails(int count)
{
    static const QStringList words{u"Παραγγελία"_s, u"καφέ"_s,     u"σιρόπια"_s, u"Newsletter"_s, u"RE:"_s,
                                   u"τιμοκατάλογος"_s, u"ποτήρια"_s, u"νερά"_s,    u"ORDER"_s,      u"συμπλήρωμα"_s};
    std::mt19937 random(11);
    const QDateTime now = QDateTime::currentDateTime();
    QList<MailHeader> mails;
    mails.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int customer = int(random() % 700);
        QString subject = words.at(int(random() % words.size())) + u' ' + words.at(int(random() % words.size()))
                          + u" αρ. "_s + QString::number(i);
        mails.append({u"INBOX:"_s + QString::number(i), u"orders%1@pelatis%1.gr"_s.arg(customer),
                      u"Κατάστημα Πελάτης %1 Α.Ε."_s.arg(customer), subject, now.addSecs(-60LL * i), i % 3 == 0});
    }
    return mails;
}

std::unique_ptr<AppState> stateIn(const QTemporaryDir &dir)
{
    AppState::Services services;
    services.secrets = std::make_shared<MemorySecretStore>();
    services.folders = StorageFolders{dir.filePath(u"prefs"_s), dir.filePath(u"support"_s)};
    auto state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
    QCoro::waitFor(state->storage.init());
    return state;
}

// The longest time the UI thread's event loop did not turn while the work ran:
// a timer asks to run every millisecond.
double longestGap(const std::function<void()> &work)
{
    QElapsedTimer sinceTurn;
    double gap = 0;
    QTimer turn;
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        gap = std::max(gap, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });
    turn.start();
    sinceTurn.start();
    work();
    return gap;
}

void BM_filterPerKeystroke(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::unique_ptr<AppState> app = stateIn(dir);
    app->mails = sampleMails(5000);
    MailListModel list(*app);
    MailFilterModel filter(list);
    filter.setOnlyOrders(state.range(0) != 0);
    // A clerk typing a customer's name, then deleting it.
    const QString typed = u"πελατης 12"_s;
    qsizetype at = 0;
    int shown = 0;
    for (auto _ : state) {
        at = at % (2 * typed.size()) + 1;
        const qsizetype length = at <= typed.size() ? at : 2 * typed.size() - at;
        filter.setSearch(typed.left(length));
        shown = filter.rowCount();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["mails"] = 5000;
}

void BM_newListing(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::unique_ptr<AppState> app = stateIn(dir);
    MailListModel list(*app);
    MailFilterModel filter(list);
    filter.setSearch(u"καφε"_s);
    const QList<MailHeader> first = sampleMails(5000);
    QList<MailHeader> second = first;
    second.removeFirst();
    bool flip = false;
    for (auto _ : state) {
        app->mails = (flip = !flip) ? first : second;
        app->touch(AppState::Area::mails);
        benchmark::DoNotOptimize(filter.rowCount());
    }
}

void BM_figuresOf20000Records(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::unique_ptr<AppState> app = stateIn(dir);
    std::mt19937 random(5);
    const QDateTime now = QDateTime::currentDateTime();
    QList<OrderStat> records;
    for (qsizetype i = 0; i < statsLimit; ++i) {
        OrderStat record;
        record.id = u"INBOX:"_s + QString::number(i);
        record.time = now.addSecs(-(statsLimit - i) * 780);
        record.customer = u"Πελάτης "_s + QString::number(random() % 300);
        record.via = u"sent"_s;
        record.lines = 2 + int(random() % 12);
        record.automatic = record.lines - int(random() % 3);
        for (int line = 0; line < record.lines; ++line)
            record.items.append({u"IT"_s + QString::number(random() % 400), u"Είδος 700ml"_s, u"2"_s, u"ΚΙΒ"_s, 12});
        records.append(record);
    }
    QFile file(*app->storage.dataDir() + u'/' + statsFileName());
    if (!QDir().mkpath(*app->storage.dataDir()) || !file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the statistics file");
        return;
    }
    file.write(writeStats(records));
    file.close();

    DayFiguresLoader loader(*app);
    double longest = 0;
    for (auto _ : state) {
        longest = std::max(longest, longestGap([&loader] { QCoro::waitFor(loader.reload()); }));
        benchmark::DoNotOptimize(loader.figures().sentToday);
    }
    state.counters["ui_gap_ms"] = longest;
    state.counters["bytes"] = double(file.size());
}

// The same measure while the loop has nothing to do but wait as long: what
// the machine's load alone gives.
void BM_idleLoopGap(benchmark::State &state)
{
    double longest = 0;
    for (auto _ : state) {
        longest = std::max(longest, longestGap([] {
            QEventLoop loop;
            QTimer::singleShot(350, &loop, &QEventLoop::quit);
            loop.exec();
        }));
    }
    state.counters["ui_gap_ms"] = longest;
}

} // namespace

BENCHMARK(BM_filterPerKeystroke)->Arg(0)->Arg(1)->ArgName("onlyOrders")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_newListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_figuresOf20000Records)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_idleLoopGap)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Reading 100,000 item rows from a Pylon stand-in on 127.0.0.1 into the
// catalogue's table: 100 pages of 1000 rows over HTTP, one login.
#include "order_intake/app/pylon.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/resource.h>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::HttpStandIn;

namespace {

constexpr int pageCount = 100;

QByteArray pageBody(int page)
{
    QJsonArray rows;
    for (int i = 0; i < 1000; ++i) {
        const int n = (page - 1) * 1000 + i;
        rows.append(QJsonObject{{u"HECODE"_s, u"A"_s + QString::number(n).rightJustified(6, u'0')},
                                {u"HENAME"_s, u"ΣΙΡΟΠΙ ΦΡΑΟΥΛΑ 700ML ΣΥΣΚ. "_s + QString::number(n)},
                                {u"HEBARCODE"_s, u"520"_s + QString::number(1'000'000'000 + n)},
                                {u"HEACTIVE"_s, n % 10 != 0},
                                {u"HEITEMMSNTRELATION"_s, double(6 + n % 3 * 6)}});
    }
    return QJsonDocument(QJsonObject{{u"Result"_s, true}, {u"Data"_s, rows}}).toJson(QJsonDocument::Compact);
}

QCoro::Task<> readItems(PylonSettings settings, PylonTable &table)
{
    Pylon pylon(settings, u"secret"_s);
    const QString items = u"Items"_s;
    co_await pylon.getAll(items, table);
}

void BM_pylonItemsImport(benchmark::State &state)
{
    HttpStandIn server;
    QList<QByteArray> pages;
    for (int page = 1; page <= pageCount + 1; ++page)
        pages.append(page <= pageCount ? pageBody(page) : QByteArray(R"({"Data": []})"));
    server.on("POST", "/exesjson/elogin",
              HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"cookie"_s, u"c"_s}})));
    server.on("POST", "/exesjson/getdata", [&pages](const HttpStandIn::Request &request) {
        const int page = QJsonDocument::fromJson(request.body).object().value(u"packagenumber"_s).toInt();
        return HttpStandIn::Reply::text(200, pages.value(page - 1, pages.last()));
    });
    const PylonSettings settings{{u"pylon_url"_s, server.url().toString()},
                                 {u"pylon_apicode"_s, u"API"_s},
                                 {u"pylon_user"_s, u"u"_s},
                                 {u"pylon_db"_s, u"DB"_s}};
    qsizetype rows = 0;
    for (auto _ : state) {
        PylonTable table(pylonItemAliases());
        test_support::syncAwait(readItems(settings, table));
        rows = table.cells().size();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rows"] = double(rows);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(BM_pylonItemsImport)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv); // the stand-in and the client share its event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

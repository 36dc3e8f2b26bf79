// Message analysis of a 100-line order against generated catalogues.
#include "order_intake/engine/analysis.h"
#include "order_intake/engine/catalog.h"
#include "order_intake/engine/store.h"
#include "order_intake/engine/text.h"
#include "platform/xlsx/xlsx_reader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

const QStringList brands = {u"MONIN"_s, u"GIFFARD"_s, u"ΔΩΔΩΝΗ"_s, u"ΚΡΙ ΚΡΙ"_s, u"BARILLA"_s, u"ΜΕΒΓΑΛ"_s,
                            u"ABSOLUT"_s, u"BACARDI"_s, u"ΟΛΥΜΠΟΣ"_s, u"ΑΥΡΑ"_s, u"ΖΑΓΟΡΙ"_s, u"NESTLE"_s};
const QStringList products = {u"ΣΙΡΟΠΙ"_s, u"ΛΙΚΕΡ"_s, u"PUREE"_s, u"ΦΕΤΑ"_s, u"ΓΙΑΟΥΡΤΙ"_s, u"ΝΕΡΟ"_s,
                              u"VODKA"_s, u"RUM"_s, u"ΧΥΜΟΣ"_s, u"ΜΑΚΑΡΟΝΙΑ"_s, u"ΚΑΦΕΣ"_s, u"ΓΑΛΑ"_s};
const QStringList flavours = {u"ΦΡΑΟΥΛΑ"_s, u"ΒΑΝΙΛΙΑ"_s, u"ΚΑΡΑΜΕΛΑ"_s, u"MANGO"_s, u"ΛΕΜΟΝΙ"_s,
                              u"ΚΑΡΥΔΑ"_s, u"PASSION FRUIT"_s, u"ΜΕΝΤΑ"_s, u"ΠΟΡΤΟΚΑΛΙ"_s, u"ΡΟΔΑΚΙΝΟ"_s,
                              u"ΣΟΚΟΛΑΤΑ"_s, u"ΦΟΥΝΤΟΥΚΙ"_s, u"ΚΑΝΕΛΑ"_s, u"ΜΗΛΟ"_s, u"ΑΝΑΝΑΣ"_s};
const QStringList sizes = {u"700ML"_s, u"1L"_s, u"250ML"_s, u"1KG"_s, u"500GR"_s, u"330ML"_s, u"6X1.5LT"_s};

QString itemName(int i)
{
    return u"%1 %2 %3 %4 Σ%5"_s.arg(brands[i % brands.size()], products[(i / 12) % products.size()],
                                   flavours[(i / 144) % flavours.size()], sizes[(i / 7) % sizes.size()])
        .arg(i / 2160);
}

Catalog catalogOf(int size)
{
    platform::Sheet sheet{{u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s}, {}};
    for (int i = 0; i < size; ++i) {
        sheet.rows.append({u"A%1"_s.arg(i, 5, 10, QChar(u'0')), itemName(i), i % 10 == 9 ? u"0"_s : u"1"_s});
    }
    return Catalog::fromSheet(sheet);
}

// A realistic 100-line order: greetings, learned, code, description, misspelt,
// Greek-only and transliterated lines, a pipe table, lines that order nothing.
QStringList orderLines(int catalogSize)
{
    QStringList lines{u"Καλημέρα σας,"_s, u"παρακαλώ για την παραγγελία:"_s};
    QRandomGenerator random(7);
    lines += {u"Κωδικός | Περιγραφή | Ποσότητα | ΜΜ"_s};
    for (int i = 0; i < 10; ++i) {
        const int item = int(random.bounded(catalogSize));
        lines += u"A%1 | %2 | %3 | κιβ"_s.arg(item, 5, 10, QChar(u'0')).arg(itemName(item)).arg(i + 1);
    }
    lines += u""_s;
    for (int i = 0; lines.size() < 96; ++i) {
        const int item = int(random.bounded(catalogSize));
        QString name = itemName(item).toLower();
        switch (i % 8) {
        case 0: lines += u"%1 κιβ %2"_s.arg(i % 5 + 1).arg(name); break;
        case 1: lines += u"A%1 x %2"_s.arg(item, 5, 10, QChar(u'0')).arg(i % 7 + 1); break;
        case 2: lines += name.replace(u'α', u'ά').replace(u'ι', u'ί') + u" %1 τεμ"_s.arg(i % 9 + 1); break;
        case 3: lines += u"- %1 τεμ. %2"_s.arg(i % 4 + 2).arg(name.left(name.size() - 3)); break;
        case 4: lines += u"τα γνωστά μας %1"_s.arg(i); break;
        case 5: lines += u"μπανάνα λικέρ γκοφρέτα %1 κιβ"_s.arg(i % 3 + 1); break;
        case 6: lines += u"Θα ήθελα επίσης να ρωτήσω για την τιμή"_s; break;
        default: lines += u"%1 κουτες %2 μεγαλο"_s.arg(i % 3 + 1).arg(name.section(u' ', 1, 2)); break;
        }
    }
    lines += {u"Σύνολο: 40 κιβώτια"_s, u"Ευχαριστώ,"_s, u"Νίκος"_s, u"Τηλ. 2101234567"_s};
    return lines;
}

void BM_analyze(benchmark::State &state)
{
    const int size = int(state.range(0));
    const Catalog catalog = catalogOf(size);
    Store store;
    for (int i = 0; i < 12; ++i)
        store.learn(u"ΠΕΛΑΤΗΣ"_s, norm(u"τα γνωστά μας %1"_s.arg(i * 8 + 4)), u"A%1"_s.arg(i, 5, 10, QChar(u'0')));
    const QStringList lines = orderLines(size);
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<Row> result = analyze(lines, u"ΠΕΛΑΤΗΣ"_s, catalog, store, QString());
        rows = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines"] = double(lines.size());
    state.counters["rows"] = double(rows);
}

void BM_catalogBuild(benchmark::State &state)
{
    const int size = int(state.range(0));
    platform::Sheet sheet{{u"Κωδικός"_s, u"Περιγραφή"_s}, {}};
    for (int i = 0; i < size; ++i)
        sheet.rows.append({u"A%1"_s.arg(i), itemName(i)});
    for (auto _ : state)
        benchmark::DoNotOptimize(Catalog::fromSheet(sheet));
}

} // namespace

BENCHMARK(BM_analyze)->Arg(2000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_catalogBuild)->Arg(30000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv); // for the thread pool
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

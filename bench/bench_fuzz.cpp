// Cost of the fuzzy scores: extract over a prepared catalogue of 10,000
// generated product names, as description matching runs it (limit 15,
// cutoff 60), reported as nanoseconds per choice.
#include "order_intake/engine/fuzz.h"
#include "order_intake/engine/text.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

namespace {

using order_intake::ChoiceSet;
using namespace Qt::StringLiterals;

// Words of a beverage, food and café-supplies wholesaler's catalogue, written
// as an ERP writes them (mixed case, accents, sizes in many forms).
const QStringList kBrands = {
    u"Monin"_s, u"Giffard"_s, u"Da Vinci"_s, u"Λουξ"_s, u"Ηβη"_s, u"Ζαγόρι"_s, u"Δωδώνη"_s,
    u"Absolut"_s, u"Smirnoff"_s, u"Bacardi"_s, u"Jameson"_s, u"Coca Cola"_s, u"Schweppes"_s,
    u"Άλφα"_s, u"Μύθος"_s, u"Heineken"_s, u"Lavazza"_s, u"Illy"_s, u"Nestle"_s, u"Μεβγάλ"_s,
    u"Κρι Κρι"_s, u"Barilla"_s, u"Μίνερβα"_s, u"Καλλιμάνης"_s, u"Pölz"_s, u"Routin"_s,
    u"1883"_s, u"Fabbri"_s, u"Toschi"_s, u"Αύρα"_s, u"Σαμαρίνα"_s, u"Tuborg"_s};
const QStringList kTypes = {
    u"Σιρόπι"_s, u"Syrup"_s, u"Πουρές"_s, u"Puree"_s, u"Σάλτσα"_s, u"Sauce"_s, u"Λικέρ"_s,
    u"Liqueur"_s, u"Βότκα"_s, u"Vodka"_s, u"Ρούμι"_s, u"Rum"_s, u"Ουίσκι"_s, u"Whisky"_s,
    u"Χυμός"_s, u"Juice"_s, u"Νερό"_s, u"Water"_s, u"Αναψυκτικό"_s, u"Πορτοκαλάδα"_s,
    u"Λεμονάδα"_s, u"Μπύρα"_s, u"Beer"_s, u"Καφές"_s, u"Coffee"_s, u"Espresso"_s, u"Φέτα"_s,
    u"Γιαούρτι"_s, u"Γάλα"_s, u"Κρέμα γάλακτος"_s, u"Ζάχαρη"_s, u"Μακαρόνια"_s, u"Topping"_s,
    u"Frappe"_s, u"Σοκολάτα"_s, u"Chocolate"_s, u"Τσάι"_s, u"Tea"_s, u"Cocktail mix"_s,
    u"Tonic"_s};
const QStringList kFlavours = {
    u"Βανίλια"_s, u"Vanilla"_s, u"Καραμέλα"_s, u"Caramel"_s, u"Φράουλα"_s, u"Strawberry"_s,
    u"Μάνγκο"_s, u"Mango"_s, u"Φουντούκι"_s, u"Hazelnut"_s, u"Καρύδα"_s, u"Coconut"_s,
    u"Πορτοκάλι"_s, u"Orange"_s, u"Λεμόνι"_s, u"Lemon"_s, u"Λάιμ"_s, u"Lime"_s, u"Μέντα"_s,
    u"Mint"_s, u"Ροδάκινο"_s, u"Peach"_s, u"Βύσσινο"_s, u"Cherry"_s, u"Μπλε κουρασάο"_s,
    u"Blue Curacao"_s, u"Πεπόνι"_s, u"Melon"_s, u"Καρπούζι"_s, u"Watermelon"_s,
    u"Passion fruit"_s, u"Ανανάς"_s, u"Pineapple"_s, u"Κανέλα"_s, u"Cinnamon"_s,
    u"Salted caramel"_s, u"Irish cream"_s, u"Μπισκότο"_s, u"Cookie"_s, u"Λευκή σοκολάτα"_s,
    u"White chocolate"_s, u"Grenadine"_s, u"Τζίντζερ"_s, u"Ginger"_s, u"Μήλο"_s, u"Apple"_s,
    u"Ρόδι"_s, u"Pomegranate"_s, u"Κλασικό"_s, u"Classic"_s, u"Zero"_s, u"Light"_s,
    u"Χωρίς ζάχαρη"_s, u"Sugar free"_s, u"Αρωματικό"_s, u"Premium"_s, u"Bio"_s, u"Decaf"_s};
const QStringList kSizes = {u"700ml"_s, u"1lt"_s, u"1L"_s, u"250ml"_s, u"330ml"_s, u"500ml"_s,
                            u"1,5lt"_s, u"70cl"_s, u"0,5L"_s, u"2kg"_s, u"400gr"_s, u"1kg"_s,
                            u"750ml"_s, u"200ml"_s, u"5lt"_s, u"100ml"_s};
const QStringList kPacks = {u"PET"_s, u"Γυαλί"_s, u"Κουτί"_s, u"Can"_s, u"x6"_s, u"x12"_s,
                            u"x24"_s, u"Συσκ. 6"_s, u"Ασκός"_s, u"Φιάλη"_s, u"Δοχείο"_s, u"Bag in box"_s};

class Rng
{
public:
    explicit Rng(quint32 seed) : m_engine(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_engine); }
    const QString &pick(const QStringList &list) { return list.at(below(int(list.size()))); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937 m_engine;
};

QString productName(Rng &rng)
{
    QStringList parts;
    if (rng.chance(80))
        parts << rng.pick(kBrands);
    parts << rng.pick(kTypes);
    parts << rng.pick(kFlavours);
    if (rng.chance(30))
        parts << rng.pick(kFlavours);
    parts << rng.pick(kSizes);
    if (rng.chance(40))
        parts << rng.pick(kPacks);
    if (rng.chance(15))
        parts << QString::number(100 + rng.below(900)); // an article number in the name
    return parts.join(u' ');
}

// The catalogue's choices: canonical names of 10,000 products.
const QStringList &choices()
{
    static const QStringList list = [] {
        Rng rng(1);
        QStringList out;
        for (int i = 0; i < 10000; ++i)
            out << order_intake::canon(productName(rng));
        return out;
    }();
    return list;
}

// Two- to six-word order lines, canonical like the descriptions the matcher
// extracts with: product words of catalogue items, partly dropped, reordered or
// misspelt, and lines that name nothing of the catalogue.
const QStringList &queries()
{
    static const QStringList list = [] {
        Rng rng(2);
        QStringList out;
        while (out.size() < 64) {
            QStringList words;
            switch (rng.below(4)) {
            case 0: // type and flavour, Greek or Latin
                words << rng.pick(kTypes) << rng.pick(kFlavours);
                break;
            case 1: // brand, type, flavour, size
                words << rng.pick(kBrands) << rng.pick(kTypes) << rng.pick(kFlavours) << rng.pick(kSizes);
                break;
            case 2: { // flavour and size, with a typo
                QString flavour = rng.pick(kFlavours);
                flavour.remove(rng.below(int(flavour.size())), 1);
                words << flavour << rng.pick(kSizes);
                break;
            }
            default: // a near copy of a product name
                words = productName(rng).split(u' ');
                if (words.size() > 2)
                    words.removeAt(rng.below(int(words.size())));
                break;
            }
            const QString line = order_intake::canon(words.join(u' '));
            const qsizetype count = order_intake::words(line).size();
            if (count >= 2 && count <= 6)
                out << line;
        }
        return out;
    }();
    return list;
}

void report(benchmark::State &state, qint64 comparisons)
{
    state.SetItemsProcessed(state.iterations() * comparisons);
    // Time per choice (an inverted rate: printed in seconds with an SI prefix, "24n" = 24 ns).
    state.counters["per_choice"] = benchmark::Counter(
        double(comparisons), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Description matching: extract over the prepared catalogue, limit 15, cutoff 60.
void BM_extract_ChoiceSet(benchmark::State &state)
{
    const ChoiceSet set(choices());
    const QStringList &lines = queries();
    for (auto _ : state) {
        for (const QString &line : lines)
            benchmark::DoNotOptimize(order_intake::extract(line, set, 15, 60));
    }
    report(state, qint64(lines.size()) * set.size());
}

// Catalogue search's top-up: limit 30 and no cutoff.
void BM_extract_ChoiceSet_noCutoff(benchmark::State &state)
{
    const ChoiceSet set(choices());
    const QStringList &lines = queries();
    for (auto _ : state) {
        for (const QString &line : lines)
            benchmark::DoNotOptimize(order_intake::extract(line, set, 30));
    }
    report(state, qint64(lines.size()) * set.size());
}

// The list overload, which prepares the choices on every call.
void BM_extract_list(benchmark::State &state)
{
    const QStringList &list = choices();
    const QString &line = queries().first();
    for (auto _ : state)
        benchmark::DoNotOptimize(order_intake::extract(line, list, 15, 60));
    report(state, list.size());
}

void buildChoiceSet(benchmark::State &state, const QStringList &list)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ChoiceSet(list));
    report(state, list.size());
}

// Preparing the 10,000 product names.
void BM_ChoiceSet_build(benchmark::State &state) { buildChoiceSet(state, choices()); }

// Preparing a catalogue-sized list: 30,000 canonical names of about seven
// words, each with a number of its own, so that most of the vocabulary is
// words used once.
void BM_ChoiceSet_build_catalogue(benchmark::State &state)
{
    static const QStringList list = [] {
        Rng rng(3);
        QStringList out;
        for (int i = 0; i < 30000; ++i)
            out << order_intake::canon(productName(rng) + u' ' + rng.pick(kPacks) + u' ' + QString::number(100000 + i));
        return out;
    }();
    buildChoiceSet(state, list);
}

// The pairwise score, as the ranking of the extracted candidates calls it.
void BM_tokenSetRatio(benchmark::State &state)
{
    const QStringList &list = choices();
    const QStringList &lines = queries();
    const int pairs = 1000;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i)
            benchmark::DoNotOptimize(order_intake::tokenSetRatio(lines.at(i % lines.size()), list.at(i)));
    }
    report(state, pairs);
}

} // namespace

BENCHMARK(BM_extract_ChoiceSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_extract_ChoiceSet_noCutoff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_extract_list)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChoiceSet_build)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChoiceSet_build_catalogue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tokenSetRatio)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

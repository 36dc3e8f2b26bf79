#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <span>
#include <string_view>

// Fuzzy similarity scores: the indel ratio of two texts, the
// token-set ratio of their word sets and the ranked extraction of the best
// choices for a query. Everything counts Unicode code points ("runes"; a lone
// surrogate is a rune of its own) and does no normalisation besides splitting
// at ECMAScript white space. Pure functions; safe on any thread.
namespace order_intake {

// One hit of an extraction.
struct Match
{
    QString choice; // the choice, unchanged
    double score;   // its tokenSetRatio against the query
    int index;      // its position in the list of choices
};

// Number of runes (a surrogate pair counts once).
int runeLength(QStringView text);

// Least number of single-rune insertions and deletions that turn a into b.
int indelDistance(QStringView a, QStringView b);

// 100 × (1 − indelDistance / (runes of a + runes of b)); 100 when both are empty.
double ratio(QStringView a, QStringView b);

// Token-set ratio of the white-space separated word sets of a and b; 0 when
// either has no words.
double tokenSetRatio(QStringView a, QStringView b);

// A list of choices prepared once for many extractions: each choice's distinct
// words in sorted order as ids of one shared vocabulary, an index from words to
// the choices that have them, the joined word set of each choice as small
// symbol numbers and a histogram of its letters (for bounds that skip choices
// which cannot reach the cutoff). Preparing costs about as much as scoring
// every choice once pairwise; keep one per catalogue copy. Cheap to copy (the
// prepared data is shared and immutable); safe to use from several threads.
class ChoiceSet
{
public:
    ChoiceSet();
    explicit ChoiceSet(const QStringList &choices);

    const QStringList &choices() const;
    // The distinct words of all choices in ascending code-unit order, as views
    // into choices(); valid while this set or a copy of it lives.
    std::span<const QStringView> wordViews() const;
    qsizetype size() const;
    bool isEmpty() const;

    // The prepared form, defined and used only inside fuzz.cpp.
    struct Data;
    const Data &data() const { return *d; }

private:
    std::shared_ptr<const Data> d;
};

// Every choice whose tokenSetRatio against the query is at least scoreCutoff,
// best first (equal scores in list order), at most limit of them. Both give the
// same results; the list form prepares a ChoiceSet on every call, so repeated
// extraction from one list should prepare it once and use the second form.
QList<Match> extract(QStringView query, const QStringList &choices, int limit, double scoreCutoff = 0);
QList<Match> extract(QStringView query, const ChoiceSet &choices, int limit, double scoreCutoff = 0);

// The first choice with the highest tokenSetRatio; none for no choices.
std::optional<Match> extractOne(QStringView query, const QStringList &choices);

// Building blocks, public for the tests' cross-checks.
namespace fuzz_detail {

// The text as runes: surrogate pairs joined, lone surrogates kept as they are.
std::u32string runes(QStringView text);

// Length of the longest common subsequence: the
// bit-parallel form for a shorter side of at most 64 runes, else the table.
int lcs(std::u32string_view a, std::u32string_view b);

// The quadratic table form, for any lengths.
int lcsTable(std::u32string_view a, std::u32string_view b);

// The bit-parallel form over as many 64-bit blocks as the first argument needs
// (the kernel that extract runs), for any lengths.
int lcsBlocks(std::u32string_view pattern, std::u32string_view text);

} // namespace fuzz_detail

} // namespace order_intake

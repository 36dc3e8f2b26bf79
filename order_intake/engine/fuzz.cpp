#include "order_intake/engine/fuzz.h"

#include "platform/concurrency/parallel_for.h"
#include "platform/regex/ecma_regex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace order_intake {

namespace {

// ---------------------------------------------------------------------------
// Runes and words

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Calls f with every rune of the text: a surrogate pair as one code point, a
// lone surrogate as itself.
template <typename F>
void forEachRune(QStringView text, F &&f)
{
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(s[i + 1])) {
            f(char32_t(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00)));
            ++i;
        } else {
            f(char32_t(c));
        }
    }
}

// Appends the words of the text (split at runs of ECMAScript white space;
// every such character is in the Basic Multilingual Plane, so code units
// suffice).
void appendWords(QStringView text, std::vector<QStringView> &out)
{
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= n; ++i) {
        const char16_t c = i == n ? u' ' : s[i];
        const bool space = c <= 0x20 || c >= 0xA0 ? platform::isEcmaSpace(c) : false;
        if (space && start >= 0) {
            out.push_back(text.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
}

// Ascending code-unit order (a function object, so that sorting inlines it).
struct WordLess
{
    bool operator()(QStringView a, QStringView b) const
    {
        return std::u16string_view(a.utf16(), size_t(a.size())) < std::u16string_view(b.utf16(), size_t(b.size()));
    }
};
constexpr WordLess wordLess;

// Appends the distinct words of the text in ascending code-unit order;
// returns how many.
size_t appendWordSet(QStringView text, std::vector<QStringView> &out)
{
    const auto begin = out.end() - out.begin();
    appendWords(text, out);
    std::sort(out.begin() + begin, out.end(), wordLess);
    out.erase(std::unique(out.begin() + begin, out.end()), out.end());
    return out.size() - size_t(begin);
}

// The distinct words of the text in ascending code-unit order.
void wordSet(QStringView text, std::vector<QStringView> &out)
{
    out.clear();
    appendWordSet(text, out);
}

// Appends the words joined with single spaces, as runes; returns the rune count.
qint64 appendJoined(const std::vector<QStringView> &words, std::u32string &out)
{
    const size_t before = out.size();
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            out.push_back(U' ');
        forEachRune(words[i], [&](char32_t r) { out.push_back(r); });
    }
    return qint64(out.size() - before);
}

// ---------------------------------------------------------------------------
// Scores

// The larger of the two scores of the common part against each side, which
// need no longest common subsequence; only when there are common words
// (k > 0, so s = 1).
double commonPartScore(qint64 p, qint64 q, qint64 k)
{
    const qint64 l1 = k + 1 + p;
    const qint64 l2 = k + 1 + q;
    const double r1 = l1 + k < 1 ? 100.0 : 100.0 - double((p + 1) * 100) / double(l1 + k);
    const double r2 = k + l2 < 1 ? 100.0 : 100.0 - double((q + 1) * 100) / double(k + l2);
    return std::max(r1, r2);
}

// The token-set ratio from the parts' rune lengths:
// d1 has p runes, d2 q runes, the joined common words k runes (0 when there are
// none), dist is the indel distance of d1 and d2. Every path of this file ends
// here, so the floating-point operations are always the same ones.
double tokenSetScore(qint64 dist, qint64 p, qint64 q, qint64 k)
{
    const qint64 s = k > 0 ? 1 : 0;
    const qint64 l1 = k + s + p;
    const qint64 l2 = k + s + q;
    const double r0 = l1 + l2 < 1 ? 100.0 : 100.0 - double(dist * 100) / double(l1 + l2);
    if (k == 0)
        return r0;
    return std::max(r0, commonPartScore(p, q, k));
}

// ---------------------------------------------------------------------------
// Longest common subsequence, bit-parallel (Allison and Dix; Hyyrö).
//
// Think of the LCS table with one row per pattern rune and one column per text
// rune read so far. Down a column the values grow by 0 or 1 per row; S keeps
// the column as bits: bit i is 0 exactly where row i adds one, so the LCS is
// the number of 0 bits within the pattern length. Reading a text rune whose
// positions in the pattern are M, U = S & M are the matching rows that do not
// add one yet. In S + U each such bit carries up through the 1 bits above it
// into the next 0 bit, which becomes 1; S − U (= S & ~U, as U ⊆ S) clears the
// matched bits. Their OR moves each 0 bit (a step of the column) down to the
// lowest match in the run of 1 bits just below it: the table's diagonal step.
// One AND, ADD, SUB and OR per text rune, whatever the lengths.

inline uint64_t lcsStep(uint64_t s, uint64_t m)
{
    const uint64_t u = s & m;
    return (s + u) | (s - u);
}

// The same step on a pattern of several 64-bit blocks: the addition carries
// from each block into the next; the subtraction never borrows (U ⊆ S).
inline void lcsStepBlocks(uint64_t *s, const uint64_t *m, int blocks)
{
    uint64_t carry = 0;
    for (int b = 0; b < blocks; ++b) {
        const uint64_t sb = s[b];
        const uint64_t u = sb & m[b];
        const uint64_t x = sb + u;
        const uint64_t y = x + carry;
        carry = uint64_t(x < sb) | uint64_t(y < x);
        s[b] = y | (sb - u);
    }
}

// Zero bits of S among the lowest `length` bits.
inline int lcsCount(uint64_t s, int length)
{
    const uint64_t low = length >= 64 ? ~uint64_t(0) : (uint64_t(1) << length) - 1;
    return std::popcount(~s & low);
}

inline int lcsCountBlocks(const uint64_t *s, int length)
{
    int total = 0;
    for (int b = 0; length > 0; ++b, length -= 64)
        total += lcsCount(s[b], length);
    return total;
}

// Masks of a pattern of at most 64 runes by rune, in a small open-addressed
// table on the stack (at most 64 distinct runes in 128 slots).
class SmallMasks
{
public:
    explicit SmallMasks(std::u32string_view pattern)
    {
        m_keys.fill(kEmpty);
        for (size_t i = 0; i < pattern.size(); ++i)
            m_masks[slot(pattern[i])] |= uint64_t(1) << i;
    }

    uint64_t operator[](char32_t r) const
    {
        size_t i = hash(r);
        while (m_keys[i] != kEmpty) {
            if (m_keys[i] == r)
                return m_masks[i];
            i = (i + 1) & (kSlots - 1);
        }
        return 0;
    }

private:
    static constexpr size_t kSlots = 128;
    static constexpr char32_t kEmpty = 0xFFFFFFFF; // never a rune
    static size_t hash(char32_t r) { return (uint32_t(r) * 0x9E3779B1u) >> 25; }

    size_t slot(char32_t r)
    {
        size_t i = hash(r);
        while (m_keys[i] != kEmpty && m_keys[i] != r)
            i = (i + 1) & (kSlots - 1);
        if (m_keys[i] == kEmpty) {
            m_keys[i] = r;
            m_masks[i] = 0;
        }
        return i;
    }

    std::array<char32_t, kSlots> m_keys;
    std::array<uint64_t, kSlots> m_masks;
};

int lcsBits64(std::u32string_view pattern, std::u32string_view text)
{
    const SmallMasks masks(pattern);
    uint64_t s = ~uint64_t(0);
    for (const char32_t r : text)
        s = lcsStep(s, masks[r]);
    return lcsCount(s, int(pattern.size()));
}

qint64 indelOf(std::u32string_view a, std::u32string_view b)
{
    return qint64(a.size()) + qint64(b.size()) - 2 * qint64(fuzz_detail::lcs(a, b));
}

// ---------------------------------------------------------------------------
// Keeping the best `limit` hits: a heap whose top is the worst hit kept.

struct Hit
{
    double score;
    int index;
};

// a ranks before b: higher score, or equal score and lower index.
bool ranksBefore(const Hit &a, const Hit &b)
{
    return a.score > b.score || (a.score == b.score && a.index < b.index);
}

class Best
{
public:
    Best(int limit, double cutoff) : m_limit(limit), m_cutoff(cutoff) { updateLoss(); }

    // True when a score 100 − lost × 100 / total (lost ≥ 0, total > 0) is
    // certainly too low to be kept, checked without a division: the exact
    // value of that expression is below the threshold by more than 1e-9, far
    // more than the rounding of its two floating-point operations (about
    // 1e-14). Borderline cases answer false and get the exact score.
    bool surelyOut(qint64 lost, qint64 total) const { return double(lost) > m_maxLoss * double(total); }

    // False when a choice scoring at most `bound` can no longer be kept:
    // below the cutoff, or (once full) not above the worst hit kept, which wins
    // every tie because choices come in ascending index order.
    bool canKeep(double bound) const
    {
        if (!(bound >= m_cutoff)) // a NaN cutoff keeps nothing
            return false;
        return int(m_hits.size()) < m_limit || bound > m_hits.front().score;
    }

    void offer(double score, int index)
    {
        if (!canKeep(score))
            return;
        if (int(m_hits.size()) == m_limit) {
            std::pop_heap(m_hits.begin(), m_hits.end(), ranksBefore);
            m_hits.pop_back();
        }
        m_hits.push_back({score, index});
        std::push_heap(m_hits.begin(), m_hits.end(), ranksBefore);
        if (int(m_hits.size()) == m_limit)
            updateLoss();
    }

    QList<Match> take(const QStringList &choices)
    {
        std::sort_heap(m_hits.begin(), m_hits.end(), ranksBefore);
        QList<Match> out;
        out.reserve(qsizetype(m_hits.size()));
        for (const Hit &h : m_hits)
            out.append(Match{choices.at(h.index), h.score, h.index});
        return out;
    }

private:
    // The share of the total that may be lost and still reach the threshold
    // (the cutoff, or once full the worst hit kept), plus the margin.
    void updateLoss()
    {
        double threshold = m_cutoff;
        if (int(m_hits.size()) == m_limit)
            threshold = std::max(threshold, m_hits.front().score);
        m_maxLoss = (100.0 - threshold) / 100.0 + 1e-11;
    }

    int m_limit;
    double m_cutoff;
    double m_maxLoss = 0;
    std::vector<Hit> m_hits;
};

} // namespace

// ---------------------------------------------------------------------------
// Building blocks

namespace fuzz_detail {

std::u32string runes(QStringView text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    forEachRune(text, [&](char32_t r) { out.push_back(r); });
    return out;
}

int lcsTable(std::u32string_view a, std::u32string_view b)
{
    if (a.empty() || b.empty())
        return 0;
    const bool aIsPattern = a.size() <= b.size();
    const std::u32string_view pattern = aIsPattern ? a : b;
    const std::u32string_view text = aIsPattern ? b : a;
    std::vector<int> prev(text.size() + 1, 0);
    std::vector<int> cur(text.size() + 1, 0);
    for (size_t i = 1; i <= pattern.size(); ++i) {
        for (size_t j = 1; j <= text.size(); ++j) {
            cur[j] = pattern[i - 1] == text[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        }
        std::swap(prev, cur);
    }
    return prev[text.size()];
}

int lcsBlocks(std::u32string_view pattern, std::u32string_view text)
{
    if (pattern.empty() || text.empty())
        return 0;
    const int blocks = int((pattern.size() + 63) / 64);
    std::unordered_map<char32_t, std::vector<uint64_t>> masks;
    for (size_t i = 0; i < pattern.size(); ++i) {
        std::vector<uint64_t> &m = masks[pattern[i]];
        m.resize(size_t(blocks), 0);
        m[i / 64] |= uint64_t(1) << (i % 64);
    }
    const std::vector<uint64_t> none(size_t(blocks), 0);
    std::vector<uint64_t> s(size_t(blocks), ~uint64_t(0));
    for (const char32_t r : text) {
        const auto it = masks.find(r);
        lcsStepBlocks(s.data(), it == masks.end() ? none.data() : it->second.data(), blocks);
    }
    return lcsCountBlocks(s.data(), int(pattern.size()));
}

int lcs(std::u32string_view a, std::u32string_view b)
{
    if (a.empty() || b.empty())
        return 0;
    const bool aIsPattern = a.size() <= b.size();
    const std::u32string_view pattern = aIsPattern ? a : b;
    const std::u32string_view text = aIsPattern ? b : a;
    if (pattern.size() > 64)
        return lcsTable(pattern, text);
    return lcsBits64(pattern, text);
}

} // namespace fuzz_detail

// ---------------------------------------------------------------------------
// Pairwise scores

int runeLength(QStringView text)
{
    int n = 0;
    forEachRune(text, [&](char32_t) { ++n; });
    return n;
}

int indelDistance(QStringView a, QStringView b)
{
    return int(indelOf(fuzz_detail::runes(a), fuzz_detail::runes(b)));
}

double ratio(QStringView a, QStringView b)
{
    const std::u32string ra = fuzz_detail::runes(a);
    const std::u32string rb = fuzz_detail::runes(b);
    const qint64 total = qint64(ra.size()) + qint64(rb.size());
    if (total == 0)
        return 100.0;
    return 100.0 * (1.0 - double(indelOf(ra, rb)) / double(total));
}

double tokenSetRatio(QStringView a, QStringView b)
{
    // Buffers kept per thread, so that repeated calls do not allocate.
    thread_local std::vector<QStringView> wa, wb, onlyA, onlyB;
    thread_local std::u32string d1, d2;
    wordSet(a, wa);
    wordSet(b, wb);
    if (wa.empty() || wb.empty())
        return 0.0;
    // Walk both sorted sets once: common words, and the words of each alone.
    onlyA.clear();
    onlyB.clear();
    qint64 k = 0; // runes of the common words joined with spaces
    int commonCount = 0;
    auto ia = wa.begin();
    auto ib = wb.begin();
    while (ia != wa.end() || ib != wb.end()) {
        if (ib == wb.end() || (ia != wa.end() && wordLess(*ia, *ib))) {
            onlyA.push_back(*ia++);
        } else if (ia == wa.end() || wordLess(*ib, *ia)) {
            onlyB.push_back(*ib++);
        } else {
            k += runeLength(*ia) + (commonCount > 0 ? 1 : 0);
            ++commonCount;
            ++ia;
            ++ib;
        }
    }
    if (commonCount > 0 && (onlyA.empty() || onlyB.empty()))
        return 100.0;
    d1.clear();
    d2.clear();
    const qint64 p = appendJoined(onlyA, d1);
    const qint64 q = appendJoined(onlyB, d2);
    return tokenSetScore(indelOf(d1, d2), p, q, k);
}

// ---------------------------------------------------------------------------
// Prepared choices
//
// extract scores every choice, so everything about a choice that does not
// depend on the query is computed once here: its distinct words in ascending
// order as ids of one vocabulary, an index from each word to the choices that
// have it (so the common words of all choices come from the query words'
// lists), each choice's joined word set as small symbol numbers (the text the
// bit-parallel LCS reads), and a histogram of its letters. From the lengths and
// the histograms, an upper bound on the LCS, and so on the score, rules out
// most choices before any LCS is run: a choice is only scored in full when it
// could still reach the cutoff and beat the worst of the best `limit` so far.

namespace {

// Letters counted in 32 buckets of one byte. Several symbols share a bucket;
// the sum over buckets of the smaller of two counts is still an upper bound on
// the number of letters two texts can have in common.
constexpr int kBuckets = 32;

struct alignas(16) Histogram
{
    uint8_t count[kBuckets] = {};
};

// Σ min(a[b], c[b]) over the buckets.
inline int commonLetters(const Histogram &a, const Histogram &c)
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i zero = _mm_setzero_si128();
    const __m128i m0 = _mm_min_epu8(_mm_load_si128(reinterpret_cast<const __m128i *>(a.count)),
                                    _mm_load_si128(reinterpret_cast<const __m128i *>(c.count)));
    const __m128i m1 = _mm_min_epu8(_mm_load_si128(reinterpret_cast<const __m128i *>(a.count + 16)),
                                    _mm_load_si128(reinterpret_cast<const __m128i *>(c.count + 16)));
    const __m128i sums = _mm_add_epi64(_mm_sad_epu8(m0, zero), _mm_sad_epu8(m1, zero));
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
#else
    int total = 0;
    for (int b = 0; b < kBuckets; ++b)
        total += std::min(a.count[b], c.count[b]);
    return total;
#endif
}

// c − (a − d) per bucket, with wrap-around (exact when no count wrapped).
inline Histogram lessCommon(const Histogram &c, const Histogram &a, const Histogram &d)
{
    Histogram out;
#if defined(__SSE2__) || defined(_M_X64)
    for (int half = 0; half < kBuckets; half += 16) {
        const __m128i removed = _mm_sub_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(a.count + half)),
                                             _mm_load_si128(reinterpret_cast<const __m128i *>(d.count + half)));
        _mm_store_si128(reinterpret_cast<__m128i *>(out.count + half),
                        _mm_sub_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(c.count + half)), removed));
    }
#else
    for (int b = 0; b < kBuckets; ++b)
        out.count[b] = uint8_t(c.count[b] - (a.count[b] - d.count[b]));
#endif
    return out;
}

constexpr uint8_t kNoBucket = 0xFF; // the joining space, counted apart

// Symbol numbers by rune, in pages of 256 runes made when first used, so that
// a few scripts cost a few pages whatever their runes.
class SymbolTable
{
public:
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

    // The rune's number; kNone when it has none.
    uint32_t find(char32_t r) const
    {
        const size_t page = size_t(r) >> kPageBits;
        if (page >= m_pageOf.size() || m_pageOf[page] == 0)
            return kNone;
        return m_slots[slotOf(m_pageOf[page], r)];
    }

    // The rune's number, to be set when it is kNone; valid until the next call.
    uint32_t &slot(char32_t r)
    {
        const size_t page = size_t(r) >> kPageBits;
        if (page >= m_pageOf.size())
            m_pageOf.resize(page + 1, 0);
        if (m_pageOf[page] == 0) {
            m_slots.resize(m_slots.size() + kPageSize, kNone);
            m_pageOf[page] = uint32_t(m_slots.size() / kPageSize);
        }
        return m_slots[slotOf(m_pageOf[page], r)];
    }

private:
    static constexpr int kPageBits = 8;
    static constexpr size_t kPageSize = size_t(1) << kPageBits;

    static size_t slotOf(uint32_t page, char32_t r) { return (page - 1) * kPageSize + (size_t(r) & (kPageSize - 1)); }

    std::vector<uint32_t> m_pageOf; // by rune / kPageSize: 1 + the index of its page, 0 for none
    std::vector<uint32_t> m_slots;  // kPageSize numbers per page
};

} // namespace

struct ChoiceSet::Data
{
    QStringList choices;

    // False when the choices use more distinct runes than the symbol numbers
    // hold; extract then scores pair by pair.
    bool prepared = true;

    // Every distinct word of every choice, in ascending code-unit order (views
    // into `choices`); a word's id is its position here, so a choice's word ids
    // in ascending order are its words in ascending order.
    std::vector<QStringView> vocab;
    std::vector<uint32_t> vocabBegin;  // first symbol of each word in `symbols`
    std::vector<uint32_t> vocabLength; // runes of each word

    // Symbol numbers of the runes of the choices, in order of first appearance
    // in the vocabulary; symbol 0 is the space that joins words.
    SymbolTable symbolOf;
    uint32_t symbolCount = 0;
    std::vector<uint8_t> bucketOf; // by symbol
    std::vector<uint16_t> symbols; // the vocabulary's words, then each choice's joined word set

    // One choice; what the scan reads for every choice fits one cache line.
    struct alignas(64) Entry
    {
        Histogram letters;   // letters of the distinct words
        uint32_t wordBegin;  // in wordIds
        uint32_t wordCount;  // distinct words
        uint32_t textBegin;  // in symbols: the distinct words joined with spaces
        uint32_t textLength; // runes of that text
        uint32_t runeSum;    // runes of the words alone
        bool counted;        // `letters` holds exact counts (none above 255)
    };
    std::vector<Entry> entries;
    std::vector<uint32_t> wordIds;

    // For each vocabulary word, the choices that have it, ascending.
    std::vector<uint32_t> postingBegin; // vocab.size() + 1 offsets into postings
    std::vector<uint32_t> postings;
};

namespace {

using Data = ChoiceSet::Data;

// Choices per task when preparing on several threads.
constexpr size_t kChunk = 1024;

size_t chunkCount(size_t count) { return (count + kChunk - 1) / kChunk; }

// Calls f(chunk, begin, end) for each run of kChunk items of [0, count).
template <typename F>
void forEachChunk(size_t count, const F &f)
{
    platform::parallelFor(qsizetype(chunkCount(count)),
                          [&](size_t chunk) { f(chunk, chunk * kChunk, std::min(count, (chunk + 1) * kChunk)); });
}

// FNV-1a over the code units, folded to 32 bits.
uint32_t wordHash(QStringView word)
{
    uint64_t h = 0xCBF29CE484222325u;
    for (const QChar c : word)
        h = (h ^ c.unicode()) * 0x100000001B3u;
    return uint32_t(h ^ (h >> 32));
}

// A word with its first eight code units as two numbers (shorter words padded
// with 0), so that most comparisons read no text: a ≤ b implies
// (high, low)(a) ≤ (high, low)(b), and words of at most eight code units are
// equal when their numbers and sizes are.
struct WordKey
{
    uint64_t high;
    uint64_t low;
    QStringView word;

    explicit WordKey(QStringView w) : high(unitsFrom(w, 0)), low(unitsFrom(w, 4)), word(w) {}

    static uint64_t unitsFrom(QStringView w, qsizetype begin)
    {
        uint64_t out = 0;
        for (qsizetype i = begin; i < begin + 4; ++i)
            out = (out << 16) | (i < w.size() ? w[i].unicode() : 0u);
        return out;
    }

    friend bool operator==(const WordKey &a, const WordKey &b)
    {
        if (a.high != b.high || a.low != b.low || a.word.size() != b.word.size())
            return false;
        return a.word.size() <= 8
            || std::u16string_view(a.word.utf16(), size_t(a.word.size()))
                   == std::u16string_view(b.word.utf16(), size_t(b.word.size()));
    }

    friend bool operator<(const WordKey &a, const WordKey &b)
    {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        return wordLess(a.word, b.word);
    }
};

// The distinct words seen so far, numbered in order of first appearance; an
// open-addressed table of hashes and numbers, at most half full.
class FirstSeen
{
public:
    FirstSeen() : m_slots(kMinSlots, Slot{0, kEmpty}) {}

    // The word's number (hash: its wordHash); the next one when it is new.
    uint32_t idOf(const WordKey &word, uint32_t hash)
    {
        for (size_t i = indexOf(hash);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot &s = m_slots[i];
            if (s.id == kEmpty) {
                s = Slot{hash, uint32_t(m_words.size())};
                m_words.push_back(word);
                if (2 * m_words.size() > m_slots.size())
                    grow();
                return uint32_t(m_words.size() - 1);
            }
            if (s.hash == hash && m_words[s.id] == word)
                return s.id;
        }
    }

    const std::vector<WordKey> &words() const { return m_words; }

private:
    struct Slot
    {
        uint32_t hash;
        uint32_t id;
    };
    static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
    static constexpr size_t kMinSlots = 64;

    size_t indexOf(uint32_t hash) const
    {
        // Fibonacci hashing: the top bits of the product pick the slot.
        return size_t((uint64_t(hash) * 0x9E3779B97F4A7C15u) >> (64 - std::countr_zero(m_slots.size())));
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2, Slot{0, kEmpty});
        old.swap(m_slots);
        for (const Slot &s : old) {
            if (s.id == kEmpty)
                continue;
            size_t i = indexOf(s.hash);
            while (m_slots[i].id != kEmpty)
                i = (i + 1) & (m_slots.size() - 1);
            m_slots[i] = s;
        }
    }

    std::vector<Slot> m_slots;
    std::vector<WordKey> m_words;
};

// The words are split by hash into shards, found and sorted on all cores
// with tables that stay in cache, then merged.
constexpr size_t kMaxShards = 16;

size_t shardOf(uint32_t hash, size_t shards) { return size_t((uint64_t(hash) * shards) >> 32); }

// One word of one choice: where its id goes, relative to its chunk's first.
struct Occurrence
{
    WordKey key;
    uint32_t hash;
    uint32_t position;
};

// A chunk's occurrences by shard, in list order.
using ChunkWords = std::vector<std::vector<Occurrence>>;

// Each choice's distinct words (their wordCount and wordBegin), chunk by chunk.
std::vector<ChunkWords> wordSets(Data &data, size_t shardCount)
{
    const QStringList &list = data.choices;
    const size_t count = size_t(list.size());
    data.entries.resize(count);
    std::vector<ChunkWords> chunks(chunkCount(count), ChunkWords(shardCount));
    forEachChunk(count, [&](size_t chunk, size_t begin, size_t end) {
        std::vector<QStringView> set;
        uint32_t position = 0;
        for (size_t c = begin; c < end; ++c) {
            set.clear();
            data.entries[c].wordCount = uint32_t(appendWordSet(list.at(qsizetype(c)), set));
            for (const QStringView word : set) {
                const uint32_t hash = wordHash(word);
                chunks[chunk][shardOf(hash, shardCount)].push_back(Occurrence{WordKey(word), hash, position++});
            }
        }
    });
    uint32_t total = 0;
    for (Data::Entry &e : data.entries) {
        e.wordBegin = total;
        total += e.wordCount;
    }
    return chunks;
}

// The words of one shard: numbered in the shard, how many choices have each,
// and (once merged) each one's vocabulary id.
struct Shard
{
    FirstSeen seen;
    std::vector<uint32_t> uses;
    std::vector<uint32_t> rank;
};

// A shard's word for the merge.
struct Ranked
{
    WordKey key;
    uint32_t shard;
    uint32_t id; // in the shard

    friend bool operator<(const Ranked &a, const Ranked &b) { return a.key < b.key; }
};

// Each choice's distinct words as ascending ids of the vocabulary, which it
// fills; returns the number of choices that have each word.
std::vector<uint32_t> collectWords(Data &data)
{
    const size_t shardCount = std::clamp<size_t>(size_t(data.choices.size()) / kChunk, 1, kMaxShards);
    const std::vector<ChunkWords> chunks = wordSets(data, shardCount);
    std::vector<uint32_t> ids(data.entries.empty() ? 0 : data.entries.back().wordBegin + data.entries.back().wordCount);
    // Calls f(occurrence, its id) for the occurrences of one shard, in list order.
    auto forEachOf = [&](size_t shard, const auto &f) {
        for (size_t chunk = 0; chunk < chunks.size(); ++chunk) {
            uint32_t *chunkIds = ids.data() + data.entries[chunk * kChunk].wordBegin;
            for (const Occurrence &o : chunks[chunk][shard])
                f(o, chunkIds[o.position]);
        }
    };

    // Each shard numbers its words and sorts them.
    std::vector<Shard> shards(shardCount);
    std::vector<std::vector<Ranked>> sorted(shardCount);
    platform::parallelFor(qsizetype(shardCount), [&](size_t s) {
        Shard &shard = shards[s];
        forEachOf(s, [&](const Occurrence &o, uint32_t &id) {
            id = shard.seen.idOf(o.key, o.hash);
            if (id == shard.uses.size())
                shard.uses.push_back(0);
            ++shard.uses[id];
        });
        for (uint32_t id = 0; id < uint32_t(shard.seen.words().size()); ++id)
            sorted[s].push_back(Ranked{shard.seen.words()[id], uint32_t(s), id});
        std::sort(sorted[s].begin(), sorted[s].end());
    });

    // The vocabulary: the shards' sorted words merged pairwise.
    std::vector<Ranked> merged;
    std::vector<size_t> bounds{0};
    for (const std::vector<Ranked> &part : sorted) {
        merged.insert(merged.end(), part.begin(), part.end());
        bounds.push_back(merged.size());
    }
    for (size_t width = 1; width < shardCount; width *= 2) {
        for (size_t s = 0; s + width < shardCount; s += 2 * width) {
            std::inplace_merge(merged.begin() + ptrdiff_t(bounds[s]), merged.begin() + ptrdiff_t(bounds[s + width]),
                               merged.begin() + ptrdiff_t(bounds[std::min(s + 2 * width, shardCount)]));
        }
    }
    std::vector<uint32_t> uses(merged.size());
    data.vocab.resize(merged.size());
    for (Shard &shard : shards)
        shard.rank.resize(shard.uses.size());
    for (uint32_t rank = 0; rank < uint32_t(merged.size()); ++rank) {
        const Ranked &r = merged[rank];
        data.vocab[rank] = r.key.word;
        uses[rank] = shards[r.shard].uses[r.id];
        shards[r.shard].rank[r.id] = rank;
    }

    // Ids become positions in the vocabulary, which keeps every choice's ids
    // ascending (its words were sorted).
    platform::parallelFor(qsizetype(shardCount), [&](size_t s) {
        forEachOf(s, [&](const Occurrence &, uint32_t &id) { id = shards[s].rank[id]; });
    });
    data.wordIds = std::move(ids);
    return uses;
}

// Numbers the vocabulary's runes and writes its words as symbols at the start
// of `symbols`; returns how often each symbol occurs in the choices.
std::vector<uint64_t> numberSymbols(Data &data, const std::vector<uint32_t> &uses)
{
    data.symbolOf.slot(U' ') = 0;
    data.symbolCount = 1;
    std::vector<uint64_t> frequency(1, 0);
    data.vocabBegin.resize(data.vocab.size());
    data.vocabLength.resize(data.vocab.size());
    for (uint32_t id = 0; id < uint32_t(data.vocab.size()); ++id) {
        data.vocabBegin[id] = uint32_t(data.symbols.size());
        forEachRune(data.vocab[id], [&](char32_t r) {
            uint32_t &sym = data.symbolOf.slot(r);
            if (sym == SymbolTable::kNone) {
                sym = data.symbolCount++;
                frequency.push_back(0);
            }
            data.symbols.push_back(uint16_t(sym));
            frequency[sym] += uses[id];
        });
        data.vocabLength[id] = uint32_t(data.symbols.size()) - data.vocabBegin[id];
    }
    return frequency;
}

// Buckets: the most frequent symbols first, each to the bucket that holds
// the fewest occurrences so far, so that frequent symbols get a bucket of
// their own and rare ones share.
void assignBuckets(Data &data, const std::vector<uint64_t> &frequency)
{
    std::vector<uint32_t> bySymbol;
    for (uint32_t sym = 1; sym < data.symbolCount; ++sym)
        bySymbol.push_back(sym);
    std::stable_sort(bySymbol.begin(), bySymbol.end(),
                     [&](uint32_t a, uint32_t b) { return frequency[a] > frequency[b]; });
    data.bucketOf.assign(data.symbolCount, kNoBucket);
    std::array<uint64_t, kBuckets> load{};
    for (const uint32_t sym : bySymbol) {
        const auto lightest = std::min_element(load.begin(), load.end());
        data.bucketOf[sym] = uint8_t(lightest - load.begin());
        *lightest += frequency[sym];
    }
}

// The choice's words joined with spaces, written as symbols at e.textBegin,
// and its letter histogram.
void fillText(Data &data, Data::Entry &e)
{
    uint16_t *out = data.symbols.data() + e.textBegin;
    std::array<uint32_t, kBuckets> counts{};
    for (uint32_t w = 0; w < e.wordCount; ++w) {
        const uint32_t id = data.wordIds[e.wordBegin + w];
        if (w > 0)
            *out++ = 0;
        const uint16_t *word = data.symbols.data() + data.vocabBegin[id];
        for (uint32_t k = 0; k < data.vocabLength[id]; ++k) {
            *out++ = word[k];
            ++counts[data.bucketOf[word[k]]];
        }
    }
    e.counted = true;
    for (int b = 0; b < kBuckets; ++b) {
        e.counted = e.counted && counts[size_t(b)] <= 255;
        e.letters.count[b] = uint8_t(std::min<uint32_t>(counts[size_t(b)], 255));
    }
}

// Each choice's joined word set after the vocabulary's symbols, and its histogram.
void fillTexts(Data &data)
{
    size_t total = data.symbols.size();
    for (Data::Entry &e : data.entries) {
        e.runeSum = 0;
        for (uint32_t w = 0; w < e.wordCount; ++w)
            e.runeSum += data.vocabLength[data.wordIds[e.wordBegin + w]];
        e.textLength = e.wordCount == 0 ? 0 : e.runeSum + e.wordCount - 1;
        e.textBegin = uint32_t(total);
        total += e.textLength;
    }
    data.symbols.resize(total);
    forEachChunk(data.entries.size(), [&](size_t, size_t begin, size_t end) {
        for (size_t c = begin; c < end; ++c)
            fillText(data, data.entries[c]);
    });
}

// The inverted index: choices by word.
void fillPostings(Data &data)
{
    data.postingBegin.assign(data.vocab.size() + 1, 0);
    for (const uint32_t id : data.wordIds)
        ++data.postingBegin[id + 1];
    for (size_t v = 0; v < data.vocab.size(); ++v)
        data.postingBegin[v + 1] += data.postingBegin[v];
    data.postings.resize(data.wordIds.size());
    std::vector<uint32_t> fill(data.postingBegin.begin(), data.postingBegin.end() - 1);
    for (size_t c = 0; c < data.entries.size(); ++c) {
        const Data::Entry &e = data.entries[c];
        for (uint32_t w = 0; w < e.wordCount; ++w)
            data.postings[fill[data.wordIds[e.wordBegin + w]]++] = uint32_t(c);
    }
}

} // namespace

ChoiceSet::ChoiceSet() : ChoiceSet(QStringList()) {}

ChoiceSet::ChoiceSet(const QStringList &choices)
{
    auto data = std::make_shared<Data>();
    data->choices = choices;
    const std::vector<uint32_t> uses = collectWords(*data);
    const std::vector<uint64_t> frequency = numberSymbols(*data, uses);
    // At most 65535 symbols, so that a query's local numbers (1 + symbols in
    // use) fit 16 bits as well.
    if (data->symbolCount > std::numeric_limits<uint16_t>::max()) {
        data->prepared = false;
        data->symbols.clear(); // truncated numbers
    } else {
        assignBuckets(*data, frequency);
        fillTexts(*data);
        fillPostings(*data);
    }
    d = std::move(data);
}

const QStringList &ChoiceSet::choices() const { return d->choices; }
std::span<const QStringView> ChoiceSet::wordViews() const { return d->vocab; }

qsizetype ChoiceSet::size() const { return d->choices.size(); }
bool ChoiceSet::isEmpty() const { return d->choices.isEmpty(); }

namespace {

// The query's side of an extraction, prepared once per call.
class Query
{
public:
    static constexpr int kMaxWords = 64; // the common words of a choice are a 64-bit set

    Query(QStringView text, const ChoiceSet::Data &data)
    {
        std::vector<QStringView> set;
        wordSet(text, set);
        m_words = int(set.size());
        if (m_words == 0 || m_words > kMaxWords || !data.prepared)
            return;

        // Which vocabulary words are query words (query word index + 1).
        m_wordOf.assign(data.vocab.size(), 0);
        // Query-local numbers of the choices' symbols (0: not in the query).
        m_local.assign(data.symbolCount, 0);
        m_local[0] = 1; // the joining space
        m_localCount = 2;
        m_bucketOfLocal = {kNoBucket, kNoBucket};
        for (int i = 0; i < m_words; ++i) {
            const QStringView word = set[size_t(i)];
            const auto it = std::lower_bound(data.vocab.begin(), data.vocab.end(), word, wordLess);
            if (it != data.vocab.end() && *it == word) {
                m_wordOf[size_t(it - data.vocab.begin())] = uint8_t(i + 1);
                m_known.push_back({i, uint32_t(it - data.vocab.begin())});
            }
            std::vector<uint16_t> locals;
            forEachRune(word, [&](char32_t r) {
                uint16_t local = 0; // a rune no choice has: it never matches
                const uint32_t sym = data.symbolOf.find(r);
                if (sym != SymbolTable::kNone) {
                    if (m_local[sym] == 0) {
                        m_local[sym] = uint16_t(m_localCount++);
                        m_bucketOfLocal.push_back(data.bucketOf[sym]);
                    }
                    local = m_local[sym];
                }
                locals.push_back(local);
            });
            m_runeSum += qint64(locals.size());
            m_wordLocals.push_back(std::move(locals));
        }
        if (m_words <= kDirectWords)
            m_patternIndex.assign(size_t(1) << m_words, -1);
        m_counted = pattern(0).counted;
    }

    // 0 when the query has no words; above kMaxWords when it has too many for
    // the prepared path.
    int words() const { return m_words; }
    qint64 runeSum() const { return m_runeSum; }
    qint64 wordRunes(int i) const { return qint64(m_wordLocals[size_t(i)].size()); }

    // For every choice, the set of query words it has (bit i: query word i).
    std::vector<uint64_t> commonWords(const ChoiceSet::Data &data) const
    {
        std::vector<uint64_t> out(data.entries.size(), 0);
        for (const auto &[index, id] : m_known) {
            for (uint32_t k = data.postingBegin[id]; k < data.postingBegin[id + 1]; ++k)
                out[data.postings[k]] |= uint64_t(1) << index;
        }
        return out;
    }
    const uint8_t *wordOf() const { return m_wordOf.data(); }
    const uint16_t *local() const { return m_local.data(); }
    // The letter histograms are exact (no bucket above 255).
    bool counted() const { return m_counted; }

    // The text d1 of the query words outside `common` (a set of query word
    // indices), joined with spaces, as the pattern of the LCS: its length, its
    // masks by local number (`blocks` words per number) and its letters.
    struct Pattern
    {
        int length = 0;
        int blocks = 0;
        int spaces = 0;
        std::vector<uint64_t> masks;
        Histogram letters;
        bool counted = true;
    };

    const Pattern &pattern(uint64_t common)
    {
        int index;
        if (m_words <= kDirectWords) {
            int &slot = m_patternIndex[size_t(common)];
            if (slot < 0)
                slot = build(common);
            index = slot;
        } else {
            const auto [it, added] = m_patternMap.emplace(common, 0);
            if (added)
                it->second = build(common);
            index = it->second;
        }
        return m_patterns[size_t(index)];
    }

private:
    static constexpr int kDirectWords = 10;

    int build(uint64_t common)
    {
        std::vector<uint16_t> text;
        Pattern p;
        for (int i = 0; i < m_words; ++i) {
            if (common & (uint64_t(1) << i))
                continue;
            if (!text.empty()) {
                text.push_back(m_local[0]);
                ++p.spaces;
            }
            const std::vector<uint16_t> &w = m_wordLocals[size_t(i)];
            text.insert(text.end(), w.begin(), w.end());
        }
        p.length = int(text.size());
        p.blocks = std::max(1, (p.length + 63) / 64);
        p.masks.assign(size_t(m_localCount) * size_t(p.blocks), 0);
        std::array<uint32_t, kBuckets> counts{};
        for (int i = 0; i < p.length; ++i) {
            const uint16_t local = text[size_t(i)];
            if (local == 0)
                continue;
            p.masks[size_t(local) * size_t(p.blocks) + size_t(i / 64)] |= uint64_t(1) << (i % 64);
            const uint8_t bucket = m_bucketOfLocal[local];
            if (bucket != kNoBucket)
                ++counts[bucket];
        }
        for (int b = 0; b < kBuckets; ++b) {
            p.counted = p.counted && counts[size_t(b)] <= 255;
            p.letters.count[b] = uint8_t(std::min<uint32_t>(counts[size_t(b)], 255));
        }
        m_patterns.push_back(std::move(p));
        return int(m_patterns.size()) - 1;
    }

    int m_words = 0;
    qint64 m_runeSum = 0;
    bool m_counted = false;
    std::vector<uint8_t> m_wordOf;
    std::vector<std::pair<int, uint32_t>> m_known; // query word index, vocabulary id
    std::vector<uint16_t> m_local;
    std::vector<uint8_t> m_bucketOfLocal;
    int m_localCount = 0;
    std::vector<std::vector<uint16_t>> m_wordLocals;
    std::deque<Pattern> m_patterns; // stable references while new ones are added
    std::vector<int> m_patternIndex;
    std::unordered_map<uint64_t, int> m_patternMap;
};

// LCS of a pattern against a run of symbols (one block).
inline uint64_t runBits(uint64_t s, const uint16_t *text, uint32_t length, const uint16_t *local,
                        const uint64_t *masks)
{
    for (uint32_t j = 0; j < length; ++j)
        s = lcsStep(s, masks[local[text[j]]]);
    return s;
}

inline void runBlocks(uint64_t *s, int blocks, const uint16_t *text, uint32_t length, const uint16_t *local,
                      const uint64_t *masks)
{
    for (uint32_t j = 0; j < length; ++j)
        lcsStepBlocks(s, masks + size_t(local[text[j]]) * size_t(blocks), blocks);
}

// LCS of a query pattern and a choice's words joined with spaces, skipping
// the words that `skip` marks (the common words; null: none). `state` has room
// for the pattern's blocks.
int lcsOfChoice(const Query::Pattern &pattern, const ChoiceSet::Data &data, const ChoiceSet::Data::Entry &e,
                const uint16_t *local, const uint8_t *skip, uint64_t *state)
{
    const uint64_t *masks = pattern.masks.data();
    const int blocks = pattern.blocks;
    if (!skip) {
        // The choice's joined text is stored as one run.
        const uint16_t *text = data.symbols.data() + e.textBegin;
        if (blocks == 1)
            return lcsCount(runBits(~uint64_t(0), text, e.textLength, local, masks), pattern.length);
        std::fill(state, state + blocks, ~uint64_t(0));
        runBlocks(state, blocks, text, e.textLength, local, masks);
        return lcsCountBlocks(state, pattern.length);
    }
    const uint64_t *spaceMask = masks + size_t(local[0]) * size_t(blocks);
    bool first = true;
    uint64_t s = ~uint64_t(0);
    std::fill(state, state + blocks, ~uint64_t(0));
    for (uint32_t w = 0; w < e.wordCount; ++w) {
        const uint32_t id = data.wordIds[e.wordBegin + w];
        if (skip[id])
            continue;
        const uint16_t *word = data.symbols.data() + data.vocabBegin[id];
        const uint32_t length = data.vocabLength[id];
        if (blocks == 1) {
            if (!first)
                s = lcsStep(s, *spaceMask);
            s = runBits(s, word, length, local, masks);
        } else {
            if (!first)
                lcsStepBlocks(state, spaceMask, blocks);
            runBlocks(state, blocks, word, length, local, masks);
        }
        first = false;
    }
    return blocks == 1 ? lcsCount(s, pattern.length) : lcsCountBlocks(state, pattern.length);
}

} // namespace

QList<Match> extract(QStringView query, const ChoiceSet &choices, int limit, double scoreCutoff)
{
    const ChoiceSet::Data &data = choices.data();
    const int count = int(data.choices.size());
    if (limit <= 0 || count == 0)
        return {};
    Best best(limit, scoreCutoff);

    Query q(query, data);
    if (q.words() == 0) {
        // Every choice scores 0: the first `limit` of them, if 0 reaches the cutoff.
        for (int i = 0; i < count && best.canKeep(0.0); ++i)
            best.offer(0.0, i);
        return best.take(data.choices);
    }
    if (!data.prepared || q.words() > Query::kMaxWords) {
        for (int i = 0; i < count; ++i)
            best.offer(tokenSetRatio(query, data.choices.at(i)), i);
        return best.take(data.choices);
    }

    const Query::Pattern &whole = q.pattern(0);
    std::vector<uint64_t> state(size_t(whole.blocks));
    const std::vector<uint64_t> commonWords = q.commonWords(data);

    for (int i = 0; i < count; ++i) {
        const ChoiceSet::Data::Entry &e = data.entries[size_t(i)];
        if (e.wordCount == 0) {
            best.offer(0.0, i);
            continue;
        }
        const uint64_t common = commonWords[size_t(i)];
        if (common == 0) {
            // No common word: d1 is the whole query, d2 the whole choice.
            const qint64 p = whole.length;
            const qint64 qq = e.textLength;
            // Upper bound on the LCS: letters both have, and spaces. (A
            // choice's count capped at 255 does no harm here: the query's
            // count is exact and at most 255, so the smaller one is exact.)
            const qint64 most = q.counted() ? commonLetters(whole.letters, e.letters)
                                              + std::min<qint64>(whole.spaces, e.wordCount - 1)
                                        : std::min(p, qq);
            if (best.surelyOut(p + qq - 2 * most, p + qq))
                continue;
            const int l = lcsOfChoice(whole, data, e, q.local(), nullptr, state.data());
            best.offer(tokenSetScore(p + qq - 2 * l, p, qq, 0), i);
            continue;
        }

        // The query words this choice shares, and their runes.
        int shared = 0;
        qint64 commonRunes = 0;
        for (uint64_t bits = common; bits; bits &= bits - 1) {
            ++shared;
            commonRunes += q.wordRunes(std::countr_zero(bits));
        }
        const int restQuery = q.words() - shared;
        const int restChoice = int(e.wordCount) - shared;
        if (restQuery == 0 || restChoice == 0) {
            best.offer(100.0, i);
            continue;
        }
        const qint64 k = commonRunes + shared - 1;
        const qint64 p = q.runeSum() - commonRunes + restQuery - 1;
        const qint64 qq = qint64(e.runeSum) - commonRunes + restChoice - 1;
        const qint64 l1 = k + 1 + p;
        const qint64 l2 = k + 1 + qq;
        // r1 and r2, and r0 with the LCS as long as d1 and d2 allow.
        const bool commonOut = best.surelyOut(p + 1, l1 + k) && best.surelyOut(qq + 1, k + l2);
        if (commonOut && best.surelyOut(std::abs(p - qq), l1 + l2))
            continue;
        const Query::Pattern &pattern = q.pattern(common);
        qint64 most = std::min(p, qq);
        if (q.counted() && e.counted) {
            // d2's letters: the choice's less the common words' (the query's
            // less d1's).
            const Histogram rest = lessCommon(e.letters, whole.letters, pattern.letters);
            most = commonLetters(pattern.letters, rest) + std::min(pattern.spaces, restChoice - 1);
        }
        if (commonOut && best.surelyOut(p + qq - 2 * most, l1 + l2))
            continue;
        const double withoutLcs = commonPartScore(p, qq, k);
        const double bound = std::max(withoutLcs, tokenSetScore(p + qq - 2 * most, p, qq, k));
        if (!best.canKeep(bound))
            continue;
        if (bound == withoutLcs) {
            // Even the longest possible LCS cannot beat r1 or r2.
            best.offer(withoutLcs, i);
            continue;
        }
        // d2: the choice's words that the query lacks, joined with spaces.
        const int l = lcsOfChoice(pattern, data, e, q.local(), q.wordOf(), state.data());
        best.offer(tokenSetScore(p + qq - 2 * l, p, qq, k), i);
    }
    return best.take(data.choices);
}

QList<Match> extract(QStringView query, const QStringList &choices, int limit, double scoreCutoff)
{
    return extract(query, ChoiceSet(choices), limit, scoreCutoff);
}

std::optional<Match> extractOne(QStringView query, const QStringList &choices)
{
    // The best of extract (score descending, index ascending) is the first
    // choice with the highest score; every score reaches the cutoff 0.
    const QList<Match> hits = extract(query, choices, 1, 0);
    if (hits.isEmpty())
        return std::nullopt;
    return hits.first();
}

} // namespace order_intake

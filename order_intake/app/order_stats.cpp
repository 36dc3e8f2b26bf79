/*
 * Turns processed orders into compact records, keeps them as a JSON array and derives figures from
 * them: totals, a customer's history, customers who are late with an order, and probable
 * duplicates. On reading, a large text is cut at record borders, the pieces are parsed on separate
 * threads, each with its own parser and text cache, and the records are joined in file order. The
 * cutting depends on the exact bytes the writer produces, so the two sides must change together.
 * The figures work on a record list passed in and keep nothing between calls. Days are days of the
 * local zone, so UTC times are converted before their date is taken.
 */
#include "order_intake/app/order_stats.h"

#include "platform/regex/ecma_regex.h"
#include "platform/time/local_time.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// Both customerHistory and lateCustomers count an order as recent within this many days, by way of
// periodStart.
constexpr int historyDays = 183;

// An exact match with one of four words: by hand, correction, assistant, repeat. OrderStat::of
// asks this before it looks at the score, so such a row counts as fixed even at a score of 100.
bool isFixedHow(const QString &how)
{
    return how == u"χειροκίνητα"_s || how == u"διόρθωση"_s || how == u"βοηθός"_s || how == u"επανάληψη"_s;
}

// A quantity text read as a number: "3" → 3, "2,5" → 2.5; 0 when it is none.
double piecesOfQty(const QString &qty)
{
    const QString text = QString(qty).replace(u',', u'.').trimmed();
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return double(whole);
    const double decimal = text.toDouble(&ok);
    return ok && std::isfinite(decimal) ? decimal : 0;
}

// A number as the shortest text, whole values without a decimal part.
QString numberText(double value)
{
    // The shortest form that reads back as the same double: 3.0 gives "3", 2.5 gives "2.5".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

using Element = simdjson::dom::element;
using ElementType = simdjson::dom::element_type;

// A missing key and an explicit null are treated alike. Callers may dereference the optional once
// this has returned false.
bool isNothing(const std::optional<Element> &value)
{
    return !value || value->type() == ElementType::NULL_VALUE;
}

// Decodes into a string with its own data, so the result stays valid after the parser and its
// buffers are gone.
QString textOf(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The text form of a value, as the statistics have always read it: texts as
// they are, whole numbers without a decimal part, other values as JSON.
QString textForm(const Element &value)
{
    // The unsafe getters below skip the type check; they rely on the case label having settled the
    // type.
    switch (value.type()) {
    case ElementType::STRING:
        return textOf(value.get_string().value_unsafe());
    case ElementType::BOOL:
        return value.get_bool().value_unsafe() ? u"true"_s : u"false"_s;
    case ElementType::INT64:
        return QString::number(value.get_int64().value_unsafe());
    case ElementType::UINT64:
        return QString::number(value.get_uint64().value_unsafe());
    case ElementType::DOUBLE: {
        const double number = value.get_double().value_unsafe();
        // Below 9.0e15 a double holds whole numbers exactly and fits in 64 bits, so 3.0 becomes
        // "3" here, while 2.5 goes on to the shortest form.
        if (number == std::trunc(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case ElementType::NULL_VALUE:
        return u"null"_s;
    case ElementType::ARRAY:
    case ElementType::OBJECT:
        return QString::fromStdString(simdjson::minify(value));
    }
    return u"null"_s;
}

// A JSON text, empty when absent or null.
QString optionalText(const std::optional<Element> &value)
{
    return isNothing(value) ? QString() : textForm(*value);
}

// Reads a date-time first, then a date alone, which stands for the start of that day. An invalid
// date gives an invalid start of day, so one check afterwards covers both attempts.
std::optional<QDateTime> parseTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDate::fromString(text, Qt::ISODate).startOfDay();
    if (!time.isValid())
        return std::nullopt;
    // A text with "Z" or an offset is brought to the local zone; one without a zone is already
    // read as local.
    return time.timeSpec() == Qt::LocalTime ? time : platform::LocalTime::system().local(time);
}

// One reading of the file: texts seen before are shared rather than decoded
// again (codes, names, customers and units repeat across thousands of
// records), and each day's offset from UTC is asked of the kept local zone
// once.
class Reading
{
public:
    // The text form of a value (textForm), shared with earlier equal texts.
    QString text(const Element &value)
    {
        // Sharing applies to strings; numbers and other values are formed anew on each call.
        if (value.type() != ElementType::STRING)
            return textForm(value);
        const std::string_view bytes = value.get_string().value_unsafe();
        // Looking up by a view of the raw UTF-8 bytes means a repeated text costs neither decoding
        // nor an allocation.
        const QByteArrayView key(bytes.data(), qsizetype(bytes.size()));
        const auto found = m_texts.constFind(key);
        if (found != m_texts.cend())
            return *found;
        return *m_texts.insert(key, textOf(bytes));
    }

    // A JSON text, empty when absent or null.
    QString optionalText(const std::optional<Element> &value) { return isNothing(value) ? QString() : text(*value); }

    // The local time of "yyyy-MM-ddTHH:mm:ss.zzz" in a zone of its fixed offset from UTC;
    // other forms as QDateTime reads them, in local time.
    std::optional<QDateTime> time(const std::optional<Element> &value)
    {
        // The quick path handles the form timeText writes; everything else falls through to
        // parseTime.
        if (value && value->type() == ElementType::STRING) {
            if (const auto fixed = fixedForm(value->get_string().value_unsafe()))
                return local(fixed->first, fixed->second);
        }
        // An absent value becomes the text "null", which is no date, so the result is empty and
        // recordOf drops the record.
        return parseTime(value ? textForm(*value) : u"null"_s);
    }

private:
    static std::optional<std::pair<QDate, QTime>> fixedForm(std::string_view text)
    {
        // A '0' stands for any digit; the other characters must match exactly.
        static constexpr std::string_view shape = "0000-00-00T00:00:00.000";
        // With the length settled here, the fixed positions used further down are within the text.
        if (text.size() != shape.size())
            return std::nullopt;
        for (size_t i = 0; i < shape.size(); ++i) {
            const bool digit = text[i] >= '0' && text[i] <= '9';
            if (shape[i] == '0' ? !digit : text[i] != shape[i])
                return std::nullopt;
        }
        // Builds a number from digits already checked against the shape. For
        // "2024-03-05T14:07:09.250", number(0, 4) is 2024, number(5, 2) is 3 and number(20, 3) is
        // 250.
        const auto number = [&text](size_t at, size_t length) {
            int value = 0;
            for (size_t i = at; i < at + length; ++i)
                value = value * 10 + (text[i] - '0');
            return value;
        };
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime clock(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
        // The shape admits impossible values such as 2024-02-30; these are left to parseTime.
        if (!date.isValid() || !clock.isValid())
            return std::nullopt;
        return std::pair(date, clock);
    }

    // Attaches the day's offset to a wall-clock time. The first time met on a day costs two zone
    // conversions, and later times on that day reuse the answer.
    QDateTime local(QDate date, QTime clock)
    {
        platform::LocalTime &zone = platform::LocalTime::system();
        auto offset = m_offsets.find(date.toJulianDay());
        if (offset == m_offsets.end()) {
            // A day on which the offset changes is left to the full conversion.
            const int first = zone.fromLocal(date, QTime(0, 0)).offsetFromUtc();
            // Equal offsets at the first and last millisecond are taken to hold for the whole day.
            // Where they differ, the empty entry is stored too, so the test is not repeated.
            const int last = zone.fromLocal(date, QTime(23, 59, 59, 999)).offsetFromUtc();
            offset = m_offsets.emplace(date.toJulianDay(), first == last ? std::optional<int>(first) : std::nullopt)
                         .first;
        }
        if (!offset->second)
            return zone.fromLocal(date, clock);
        // The clock reading is kept as it stands in the file, so date() on the result gives the
        // local day.
        return QDateTime(date, clock, Qt::OffsetFromUTC, *offset->second);
    }

    QHash<QByteArrayView, QString> m_texts; // views into the parsed document
    std::unordered_map<qint64, std::optional<int>> m_offsets; // by Julian day; none when it changes that day
};

// A number, 0 when absent or null. Throws StatsFormatError on anything else.
double number(const std::optional<Element> &value)
{
    if (isNothing(value))
        return 0;
    double result = 0;
    // get_double also converts whole numbers and returns a nonzero error code on failure. A number
    // in quotes or a boolean ends here, and the exception makes readStats give up the entire file,
    // not one record.
    if (!value->is_number() || value->get_double().get(result))
        throw StatsFormatError(u"Το αρχείο στατιστικών δεν είναι έγκυρο."_s);
    return result;
}

// Drops the fraction and limits the value before the cast, because casting a double outside the
// range of int is undefined. 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
int count(const std::optional<Element> &value)
{
    const double truncated = std::trunc(number(value));
    return int(std::clamp(truncated, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Accepts a date alone or the date part of a date-time, taken as written with no zone conversion.
std::optional<QDate> parseDate(const QString &text)
{
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODateWithMs).date();
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// "t": local date-time without zone, with milliseconds.
QString timeText(const QDateTime &time)
{
    // UTC times are the ones converted; others carry their own clock reading and are printed with
    // it. The pattern is the shape Reading::fixedForm recognises, so written times are read back
    // on the quick path.
    const QDateTime local = time.timeSpec() == Qt::UTC ? platform::LocalTime::system().local(time) : time;
    return local.toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s);
}

// The positions are code, name, pieces, quantity text, unit, in the order OrderStat::toJson writes
// them. The caller must have checked that there are at least three.
StatItem itemOf(const simdjson::dom::array &entry, Reading &reading)
{
    // No bounds error is reported here, so an index has to be below the entry's size. The optional
    // wrapper is there because number() takes one.
    const auto field = [&entry](size_t index) { return std::optional<Element>(entry.at(index).value_unsafe()); };
    StatItem item;
    item.code = reading.text(*field(0));
    item.name = reading.text(*field(1));
    item.pieces = number(field(2));
    // Quantity and unit are read together or not at all; a shorter entry leaves both empty.
    if (entry.size() >= 5) {
        item.qty = reading.text(*field(3));
        item.unit = reading.text(*field(4));
    }
    return item;
}

// The record of a value of the file; nothing for a value that is no object or
// has no readable time "t". Throws StatsFormatError on a value of the wrong type.
// The members a record is read from, found in one pass over its fields; of
// a repeated key the first counts, as a look-up by key finds it.
struct RecordFields
{
    // These refer into the parser's document and must not be kept beyond it; recordOf uses them up
    // within one call.
    std::optional<Element> time, id, customer, customerCode, salesName, source, via, lines, automatic, fixed, unsure,
        items, delivery;

    explicit RecordFields(const simdjson::dom::object &record)
    {
        for (const simdjson::dom::key_value_pair field : record) {
            // A null value fills its slot too: {"c":null,"c":"A"} leaves the customer empty.
            if (std::optional<Element> *slot = slotOf(field.key); slot && !*slot)
                *slot = field.value;
        }
    }

private:
    // Sorts by key length first, so front() is reached just for a key of one character. A null
    // result means the key is not used, and its value is ignored.
    std::optional<Element> *slotOf(std::string_view key)
    {
        if (key.size() == 2)
            return key == "id" ? &id : key == "cc" ? &customerCode : key == "dl" ? &delivery : nullptr;
        if (key.size() != 1)
            return nullptr;
        switch (key.front()) {
        case 't':
            return &time;
        case 'c':
            return &customer;
        case 'r':
            return &salesName;
        case 's':
            return &source;
        case 'v':
            return &via;
        case 'n':
            return &lines;
        case 'a':
            return &automatic;
        case 'f':
            return &fixed;
        case 'u':
            return &unsure;
        case 'i':
            return &items;
        default:
            return nullptr;
        }
    }
};

// The record of a value of the file; nothing for a value that is no object or
// has no readable time "t". Throws StatsFormatError on a value of the wrong type.
std::optional<OrderStat> recordOf(const Element &value, Reading &reading)
{
    simdjson::dom::object record;
    // A value that is no object is skipped without failing the file, as is one without a readable
    // time; wrong types inside a record are what throws.
    if (value.get_object().get(record))
        return std::nullopt;
    const RecordFields fields(record);
    const auto time = reading.time(fields.time);
    if (!time)
        return std::nullopt;
    OrderStat stat;
    stat.time = *time;
    // Decoded directly and not through the Reading, so ids take up no room in its map of shared
    // texts.
    stat.id = optionalText(fields.id);
    stat.customer = reading.optionalText(fields.customer);
    stat.customerCode = reading.optionalText(fields.customerCode);
    stat.salesName = reading.optionalText(fields.salesName);
    stat.source = reading.optionalText(fields.source);
    stat.via = reading.optionalText(fields.via);
    stat.lines = count(fields.lines);
    stat.automatic = count(fields.automatic);
    stat.fixed = count(fields.fixed);
    stat.unsure = count(fields.unsure);
    if (!isNothing(fields.items)) {
        simdjson::dom::array entries;
        // Items that are present but no array fail the whole file.
        if (fields.items->get_array().get(entries))
            throw StatsFormatError(u"Το αρχείο στατιστικών δεν είναι έγκυρο."_s);
        stat.items.reserve(qsizetype(entries.size()));
        for (const Element entry : entries) {
            simdjson::dom::array itemFields;
            // A single entry that is no array or has fewer than three fields is left out, and the
            // rest of the order is kept.
            if (!entry.get_array().get(itemFields) && itemFields.size() >= 3)
                stat.items.append(itemOf(itemFields, reading));
        }
    }
    // Lenient, unlike the counts: a value that is no string or no readable date leaves the
    // delivery day unset.
    if (fields.delivery && fields.delivery->is_string())
        stat.delivery = parseDate(textForm(*fields.delivery));
    return stat;
}

void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // char may be signed. Without the cast the bytes of Greek letters would be negative, fall
        // below 0x20 and be escaped one by one; as unsigned values they pass through as plain
        // UTF-8.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendMember(QByteArray &out, const char *key, const QString &text)
{
    // The key comes with its own punctuation, such as {"id": or ,"c": with quotes and colon, and
    // goes out unchanged.
    out += key;
    appendString(out, text);
}

void appendMember(QByteArray &out, const char *key, int count)
{
    out += key;
    out += QByteArray::number(count);
}

// In UTC, so that comparing it with thousands of records does not convert it each time.
QDateTime periodStart(const QDateTime &now)
{
    // Goes back to the start of the day, so the whole of the first day counts. With now on 2 July
    // 2024 the period begins on 1 January 2024.
    return now.date().addDays(-historyDays).startOfDay().toUTC();
}

// The middle one of the whole-day gaps between the sorted days.
int usualInterval(const QList<QDate> &days)
{
    // Expects at least two days; with fewer there is no gap to pick from. The callers ask for
    // three and four days.
    QList<qint64> gaps;
    for (qsizetype i = 1; i < days.size(); ++i)
        gaps.append(days.at(i - 1).daysTo(days.at(i)));
    std::sort(gaps.begin(), gaps.end());
    // With an even number of gaps this takes the upper of the two middle ones. Gaps 7, 7, 10 give
    // index 1 and so 7; gaps 5, 9 also give index 1 and so 9.
    return int(gaps.at(gaps.size() / 2));
}

// Coming from a set, the days are distinct, so neighbours in the sorted list are at least one day
// apart.
QList<QDate> sortedDays(const QSet<QDate> &set)
{
    QList<QDate> days(set.cbegin(), set.cend());
    std::sort(days.begin(), days.end());
    return days;
}

// Needs at least one day and an interval of 1 or more, since it divides by the interval; callers
// check both before the call.
QString usualText(const QList<QDate> &days, int interval)
{
    static const std::array<QString, 7> weekdays = {u"Δευτέρα"_s,   u"Τρίτη"_s,   u"Τετάρτη"_s, u"Πέμπτη"_s,
                                                    u"Παρασκευή"_s, u"Σάββατο"_s, u"Κυριακή"_s};
    const int weekday = days.first().dayOfWeek();
    const bool sameWeekday =
        std::all_of(days.cbegin(), days.cend(), [weekday](const QDate &day) { return day.dayOfWeek() == weekday; });
    // The weekday is named when it is the same for every day. All Fridays at an interval of 14
    // gives "κάθε 2 εβδομάδες (Παρασκευή)".
    if (sameWeekday && interval % 7 == 0) {
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, and the array starts with Monday.
        const QString &name = weekdays.at(std::size_t(weekday - 1));
        if (interval == 7)
            return u"κάθε "_s + name;
        return u"κάθε "_s + QString::number(interval / 7) + u" εβδομάδες ("_s + name + u')';
    }
    if (interval == 7)
        return u"κάθε εβδομάδα"_s;
    // An interval of 3 gives 7 / 3 = 2.33, so 2 times a week. An interval of 5 gives 1.4, rounded
    // to 1, and is worded in days instead.
    const long perWeek = std::lround(7.0 / interval);
    if (interval < 7 && perWeek > 1)
        return QString::number(perWeek) + u" φορές την εβδομάδα"_s;
    return u"κάθε "_s + QString::number(interval) + u" ημέρες"_s;
}

// The key with the largest count; ties go to the one counted first.
QString mostFrequent(const QList<std::pair<QString, int>> &counts)
{
    // max_element returns the first of equal elements, which is what settles ties.
    const auto best = std::max_element(counts.cbegin(), counts.cend(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    // Nothing counted gives an empty text, as for a late customer whose orders name no sales
    // person.
    return best == counts.cend() ? QString() : best->first;
}

// New keys go to the end, so the list stays in order of first appearance; the tie rule of
// mostFrequent depends on that.
void countIn(QList<std::pair<QString, int>> &counts, const QString &key)
{
    for (auto &entry : counts) {
        if (entry.first == key) {
            ++entry.second;
            return;
        }
    }
    counts.append({key, 1});
}

// Sums by text. Read records share their texts, so a text is looked up by
// its characters only the first time its shared data is met; after that by
// the data's address and length.
template<typename Value>
class Tally
{
public:
    // The reference points into a vector that may move when a new text is added, so finish with it
    // before the next call on the same Tally.
    Value &operator[](const QString &text)
    {
        // An address stands for a text just as long as its data lives, so texts passed in must
        // outlive the Tally. In Totals::of they belong to the records or to named locals.
        const auto [seen, fresh] = m_bySharing.try_emplace({text.constData(), text.size()}, 0);
        // The 0 put in above is a placeholder. Equal texts with separate data each get their own
        // sharing entry, and all of these must end up with the index found or made here.
        if (fresh) {
            auto byText = m_byText.constFind(text);
            if (byText == m_byText.cend()) {
                // The size before push_back is the index the new entry will get, so these two
                // steps cannot be swapped.
                byText = m_byText.insert(text, m_entries.size());
                m_entries.push_back({text, Value{}});
            }
            seen->second = *byText;
        }
        return m_entries[seen->second].second;
    }

    // Moves the sums out, which leaves the Tally used up; call it once, after the last count.
    QHash<QString, Value> take()
    {
        QHash<QString, Value> sums;
        sums.reserve(qsizetype(m_entries.size()));
        for (auto &[text, value] : m_entries)
            sums.insert(text, std::move(value));
        return sums;
    }

private:
    using Sharing = std::pair<const QChar *, qsizetype>;
    struct SharingHash
    {
        size_t operator()(const Sharing &sharing) const
        {
            return std::hash<const void *>()(sharing.first) ^ (size_t(sharing.second) << 1);
        }
    };

    // Both maps hold indexes into m_entries, not pointers, so they stay right when the vector
    // grows.
    std::unordered_map<Sharing, size_t, SharingHash> m_bySharing;
    QHash<QString, size_t> m_byText;
    std::vector<std::pair<QString, Value>> m_entries;
};

// About 2,000 records: a file this large is read in two pieces, up to four.
constexpr qsizetype pieceBytes = 500000;

// The records of a JSON array text; nothing when it is no array. Throws
// StatsFormatError on a value of the wrong type.
std::optional<QList<OrderStat>> readArray(const simdjson::padded_string &text)
{
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    // Broken JSON and valid JSON that is no array give the same empty result. In readStats that is
    // also the sign that a cut fell in the wrong place.
    if (parser.parse(text).get_array().get(array))
        return std::nullopt;
    // One Reading goes with one parsed document, because its map keys are views into the parser's
    // buffers. Being local, it is also used by a single thread and needs no lock.
    Reading reading;
    QList<OrderStat> records;
    records.reserve(qsizetype(array.size()));
    for (const Element value : array) {
        if (auto stat = recordOf(value, reading))
            records.append(*std::move(stat));
    }
    return records;
}

// The file's array cut into up to count arrays of whole records, at the
// commas between one record and the next as the file writes them; none when
// the text is not cut (too small, or no such comma). Were a cut made inside a
// record, its pieces would not be arrays. Pieces that are all arrays make the
// whole text an array of the same records.
std::vector<simdjson::padded_string> arrayPieces(QByteArrayView text, size_t count)
{
    // Relies on writeStats putting a bare comma between records and on toJson writing "id" first
    // without spaces. A file laid out differently is simply not cut.
    static constexpr QByteArrayView between = "},{\"id\":";
    const QByteArrayView inner = text.trimmed();
    if (count < 2 || inner.size() < 2 || inner.front() != '[' || inner.back() != ']')
        return {};
    const QByteArrayView records = inner.sliced(1, inner.size() - 2);
    const auto array = [](QByteArrayView part) {
        // Two extra bytes for the brackets, which make each part a complete array; padded_string
        // adds the padding simdjson needs by itself.
        simdjson::padded_string piece(size_t(part.size()) + 2);
        piece.data()[0] = '[';
        std::copy(part.begin(), part.end(), piece.data() + 1);
        piece.data()[part.size() + 1] = ']';
        return piece;
    };
    std::vector<simdjson::padded_string> pieces;
    qsizetype from = 0;
    for (size_t piece = 1; piece < count; ++piece) {
        // The search starts at this piece's even share of the text, but never before the end of
        // the previous piece, which may already reach past that point.
        const qsizetype cut = records.indexOf(between, std::max(from, qsizetype(records.size() * piece / count)));
        // No border further on means fewer pieces than asked for, not a failure.
        if (cut < 0)
            break;
        // The match starts at the closing brace, which belongs to this piece. With a cut at 9 the
        // piece ends with byte 9, the comma at 10 is dropped and the next piece starts at 11.
        pieces.push_back(array(records.sliced(from, cut + 1 - from)));
        from = cut + 2;
    }
    if (pieces.empty())
        return {};
    pieces.push_back(array(records.sliced(from)));
    return pieces;
}

} // namespace

// Each row falls into exactly one of fixed, unsure and automatic, so the three add up to lines.
OrderStat OrderStat::of(QString id, QDateTime time, QString customer, QString customerCode, QString salesName,
                        QString source, QString via, const QList<Row> &rows, std::optional<QDate> delivery)
{
    OrderStat stat;
    stat.id = std::move(id);
    stat.time = std::move(time);
    stat.customer = std::move(customer);
    stat.customerCode = std::move(customerCode);
    stat.salesName = std::move(salesName);
    stat.source = std::move(source);
    stat.via = std::move(via);
    stat.delivery = delivery;
    stat.lines = int(rows.size());
    for (const Row &row : rows) {
        // The order of the tests matters: a row settled by one of the fixed words is not judged by
        // its score. Of the others, 89 is unsure and 90 is automatic.
        if (isFixedHow(row.how))
            ++stat.fixed;
        else if (row.score < 90)
            ++stat.unsure;
        else
            ++stat.automatic;
        // A row without a code is counted above but gives no item, so there can be fewer items
        // than lines. Pieces that were supplied win over those read from the quantity text: "2,5"
        // without pieces gives 2.5.
        if (!row.code.isEmpty())
            stat.items.append({row.code, row.name, row.qty, row.unit, row.pieces ? *row.pieces : piecesOfQty(row.qty)});
    }
    return stat;
}

QByteArray OrderStat::toJson() const
{
    QByteArray out;
    // An estimate to avoid repeated growth; longer texts still fit.
    out.reserve(200 + items.size() * 80);
    // "id" has to stay the first key, since arrayPieces finds the borders between records by it.
    appendMember(out, "{\"id\":", id);
    appendMember(out, ",\"t\":", timeText(time));
    appendMember(out, ",\"c\":", customer);
    appendMember(out, ",\"cc\":", customerCode);
    appendMember(out, ",\"r\":", salesName);
    appendMember(out, ",\"s\":", source);
    appendMember(out, ",\"v\":", via);
    appendMember(out, ",\"n\":", lines);
    appendMember(out, ",\"a\":", automatic);
    appendMember(out, ",\"f\":", fixed);
    appendMember(out, ",\"u\":", unsure);
    out += ",\"i\":[";
    // The position of a field is its meaning here: itemOf reads the same order back by index.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const StatItem &item = items.at(i);
        out += i > 0 ? ",[" : "[";
        appendString(out, item.code);
        out += ',';
        appendString(out, item.name);
        out += ',';
        out += numberText(std::isfinite(item.pieces) ? item.pieces : 0).toLatin1(); // JSON has no infinities
        out += ',';
        appendString(out, item.qty);
        out += ',';
        appendString(out, item.unit);
        out += ']';
    }
    out += ']';
    // The key is left out when there is no delivery day, which recordOf reads back as unset.
    if (delivery)
        appendMember(out, ",\"dl\":", delivery->toString(Qt::ISODate).left(10));
    out += '}';
    return out;
}

// Taking date() of a UTC time directly could give the neighbouring day: at an offset of +2 hours,
// 23:30 UTC is already 01:30 of the next day.
QDate localDay(const QDateTime &time)
{
    return time.timeSpec() == Qt::UTC ? platform::LocalTime::system().local(time).date() : time.date();
}

QString statsFileName()
{
    return u"stats.json"_s;
}

// The number of pieces is the size divided by pieceBytes, held between 1 and 4: 1,200,000 bytes
// give 2 and 3,000,000 give 4, while a count of 1 is not cut. An empty optional means the text
// could not be read; an empty array gives an empty list.
std::optional<QList<OrderStat>> readStats(const QByteArray &bytes)
{
    // Qt's JSON reader takes most of a second for a full file; simdjson a few
    // milliseconds. A large file is read in pieces side by side, each parsed
    // and made into records by a thread of its own.
    const std::vector<simdjson::padded_string> pieces =
        arrayPieces(bytes, size_t(std::clamp<qsizetype>(bytes.size() / pieceBytes, 1, 4)));
    // Both vectors have their final size before a thread starts, and a thread writes just to the
    // slot of its own piece, so no lock is needed.
    std::vector<std::optional<QList<OrderStat>>> read(pieces.size());
    std::vector<std::exception_ptr> failures(pieces.size());
    const auto readPiece = [&](size_t piece) {
        try {
            read[piece] = readArray(pieces[piece]);
        } catch (...) {
            // An exception leaving a std::thread would end the program, so it is kept here. It is
            // later tested for, not thrown again.
            failures[piece] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (size_t piece = 1; piece < pieces.size(); ++piece)
        helpers.emplace_back(readPiece, piece);
    // The calling thread takes the first piece itself, so there is one helper fewer than there are
    // pieces.
    if (!pieces.empty())
        readPiece(0);
    // The slots may be looked at only after every helper has finished.
    for (std::thread &helper : helpers)
        helper.join();
    try {
        // One piece that is no array or has failed discards all the pieces. The whole text is then
        // read again, and that reading decides the outcome: a real type error throws once more and
        // ends in an empty result.
        const bool whole = std::all_of(read.cbegin(), read.cend(), [](const auto &piece) { return piece.has_value(); })
                           && std::none_of(failures.cbegin(), failures.cend(), [](const auto &f) { return bool(f); });
        if (pieces.empty() || !whole) {
            // Not cut, or cut where no record ends: the file as one text.
            return readArray(simdjson::padded_string(bytes.constData(), size_t(bytes.size())));
        }
    } catch (const StatsFormatError &) {
        return std::nullopt;
    }
    // At this point there is at least one piece and all have a value. Appending them by piece
    // number keeps the order of the file.
    QList<OrderStat> records = *std::move(read.front());
    for (size_t piece = 1; piece < read.size(); ++piece)
        std::move(read[piece]->begin(), read[piece]->end(), std::back_inserter(records));
    return records;
}

QByteArray writeStats(const QList<OrderStat> &records)
{
    QByteArray out;
    out.reserve(records.size() * 256);
    out += '[';
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The comma stands alone, with no space or line break, so that the borders match what
        // arrayPieces searches for.
        if (i > 0)
            out += ',';
        out += records.at(i).toJson();
    }
    out += ']';
    return out;
}

QByteArray historyCsv(const QList<OrderStat> &records)
{
    const auto cell = [](QString text) {
        // Spreadsheets take a cell that starts with one of these as a formula. The apostrophe put
        // in front makes it text: =A1 is written as '=A1, and a piece count of -2 as '-2.
        static const QString formulaStarts = u"=+-@\t\r"_s;
        if (!text.isEmpty() && formulaStarts.contains(text.front()))
            text.prepend(u'\'');
        // Every cell is quoted, and quotes inside it are doubled, so semicolons and line breaks in
        // a name cannot break up the row.
        return QString(u'"' + text.replace(u'"', u"\"\""_s) + u'"');
    };
    const auto row = [&cell](const QStringList &texts) {
        QStringList cells;
        cells.reserve(texts.size());
        for (const QString &text : texts)
            cells.append(cell(text));
        return cells.join(u';');
    };
    QStringList rows = {row({u"Ημερομηνία"_s, u"Πελάτης"_s, u"Κωδικός πελάτη"_s, u"Είδος"_s, u"Περιγραφή"_s,
                             u"Ποσότητα"_s, u"Μονάδα"_s, u"Τεμάχια"_s})};
    // One row per item, with the order's time and customer repeated; an order without items leaves
    // no row.
    for (const OrderStat &stat : records) {
        const QString time = timeText(stat.time);
        for (const StatItem &item : stat.items)
            rows.append(row({time, stat.customer, stat.customerCode, item.code, item.name, item.qty, item.unit,
                             numberText(item.pieces)}));
    }
    // The leading bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding and show the Greek text correctly.
    return QByteArray("\xEF\xBB\xBF") + rows.join(u"\r\n"_s).toUtf8();
}

QString orderSource(const QString &id)
{
    // The prefix separates scans from mail; among scans the ending decides, and an ending not
    // listed below counts as a photo.
    if (!id.startsWith(u"scan:"_s))
        return u"Email"_s;
    if (id.endsWith(u".voice"_s))
        return u"Φωνή"_s;
    if (id.endsWith(u".msg"_s))
        return u"Viber / μήνυμα"_s;
    if (id.endsWith(u".pdf"_s))
        return u"Σαρωμένο PDF"_s;
    return u"Φωτογραφία"_s;
}

QString repFromBody(const QString &content)
{
    // Static, so the pattern is built once. The group takes as little as it can, which leaves
    // trailing blanks, and the "\r" that splitting at "\n" leaves behind, to the \s* after it.
    static const QRegularExpression salesLine = platform::ecmaRegex(u"^\\s*Παραγγελία από (.+?)\\s*$");
    const QStringList lines = content.split(u'\n');
    // The first line that matches wins; without one the result is empty.
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = salesLine.match(line);
        if (match.hasMatch())
            return match.captured(1).trimmed();
    }
    return {};
}

// An invalid from sets no limit and takes in all records; otherwise the day from itself is
// included.
Totals Totals::of(const QList<OrderStat> &records, QDate from)
{
    Totals totals;
    Tally<CustomerTotal> customers;
    Tally<ItemTotal> items;
    Tally<int> salesNames;
    Tally<int> sources;
    // Named once outside the loop, so the Tally meets the same shared data each time and the text
    // outlives it.
    const QString unknownCustomer = u"Άγνωστος πελάτης"_s;
    const QString noSalesName = u"—"_s;
    for (const OrderStat &stat : records) {
        const QDate day = localDay(stat.time);
        if (from.isValid() && !(day >= from))
            continue;
        ++totals.orders;
        totals.lines += stat.lines;
        totals.automatic += stat.automatic;
        totals.fixed += stat.fixed;
        totals.unsure += stat.unsure;
        // Customers are told apart by name here, not by code, and those without a name are summed
        // as one.
        CustomerTotal &customer = customers[stat.customer.isEmpty() ? unknownCustomer : stat.customer];
        ++customer.orders;
        customer.lines += stat.lines;
        for (const StatItem &item : stat.items) {
            ItemTotal &itemTotal = items[item.code];
            itemTotal.pieces += item.pieces;
            ++itemTotal.times;
            // The name met last stays. The sharing test merely spares an assignment that would
            // change nothing.
            if (!itemTotal.name.isSharedWith(item.name)) // read records share their texts
                itemTotal.name = item.name;
        }
        ++salesNames[stat.salesName.isEmpty() ? noSalesName : stat.salesName];
        ++sources[stat.source];
        ++totals.days[day];
    }
    totals.customers = customers.take();
    totals.items = items.take();
    totals.salesNames = salesNames.take();
    totals.sources = sources.take();
    return totals;
}

std::optional<QDateTime> CustomerHistory::last() const
{
    // Relies on the newest-first order that customerHistory gives to orders.
    return orders.isEmpty() ? std::nullopt : std::optional<QDateTime>(orders.first().time);
}

bool sameCustomer(const OrderStat &stat, const QString &name, const QString &code)
{
    // When both sides have a code, the codes alone decide: the same name under codes 12 and 13
    // means two customers. If either code is missing, the names are compared without outer blanks
    // or case, and a record without a name matches nobody.
    if (!stat.customerCode.isEmpty() && !code.isEmpty())
        return stat.customerCode == code;
    const QString own = stat.customer.trimmed().toLower();
    return !own.isEmpty() && own == name.trimmed().toLower();
}

std::optional<OrderStat> lastOrderOf(const QList<OrderStat> &records, const QString &name, const QString &code)
{
    const OrderStat *newest = nullptr;
    for (const OrderStat &stat : records) {
        // An order without items is passed over. Of two with the same time, the one earlier in the
        // list stays, as the comparison is strict.
        if (!stat.items.isEmpty() && sameCustomer(stat, name, code) && (!newest || stat.time > newest->time))
            newest = &stat;
    }
    return newest ? std::optional<OrderStat>(*newest) : std::nullopt;
}

CustomerHistory customerHistory(const QList<OrderStat> &records, const QString &name, const QString &code,
                                const QDateTime &now)
{
    const QDateTime start = periodStart(now);
    CustomerHistory history;
    for (const OrderStat &stat : records) {
        if (sameCustomer(stat, name, code))
            history.orders.append(stat);
    }
    // last() and the steps below need the newest order first; stable sorting keeps the list order
    // for equal times.
    std::stable_sort(history.orders.begin(), history.orders.end(),
                     [](const OrderStat &a, const OrderStat &b) { return a.time > b.time; });
    // In newest-first order, the first order from before the period marks the end of the recent
    // ones. The older ones stay in orders but do not enter the figures.
    const auto recentEnd = std::find_if(history.orders.cbegin(), history.orders.cend(),
                                        [&start](const OrderStat &stat) { return stat.time < start; });
    const QList<OrderStat> recent(history.orders.cbegin(), recentEnd);
    history.recent = int(recent.size());

    QSet<QDate> daySet;
    for (const OrderStat &stat : recent)
        daySet.insert(localDay(stat.time));
    // Several orders on one day count as one day. Three days give the two gaps that are the least
    // a rhythm is drawn from.
    if (daySet.size() >= 3) {
        const QList<QDate> days = sortedDays(daySet);
        const int interval = usualInterval(days);
        if (interval >= 1 && interval <= 60)
            history.rhythm = usualText(days, interval);
    }

    struct Usual
    {
        QString code;
        QString name;
        int times = 0;
        QList<std::pair<QString, int>> quantities;
    };
    QList<Usual> usual;
    QHash<QString, qsizetype> usualIndex;
    qsizetype itemCount = 0;
    for (const OrderStat &stat : recent) {
        itemCount += stat.items.size();
        // The hash has no order, so the list keeps the codes in order of first appearance. A code
        // repeated within an order counts once, with its last entry: A, B, A gives A, B with the
        // second A's quantity.
        QList<QString> codes;
        QHash<QString, StatItem> byCode;
        for (const StatItem &item : stat.items) {
            if (!byCode.contains(item.code))
                codes.append(item.code);
            byCode.insert(item.code, item);
        }
        for (const QString &itemCode : codes) {
            const StatItem &item = byCode[itemCode];
            const auto found = usualIndex.constFind(itemCode);
            Usual &entry = found != usualIndex.cend() ? usual[*found] : usual.emplaceBack();
            if (found == usualIndex.cend()) {
                entry.code = itemCode;
                // The index is taken after emplaceBack, so the new entry is the last one, at size
                // - 1.
                usualIndex.insert(itemCode, usual.size() - 1);
            }
            ++entry.times;
            entry.name = item.name;
            // Without a quantity text the pieces are used, as in "3 ΤΕΜ"; otherwise quantity and
            // unit are joined, and trimming removes the blank an empty unit leaves.
            const QString quantity = item.qty.isEmpty() ? numberText(item.pieces) + u" ΤΕΜ"_s
                                                        : QString(item.qty + u' ' + item.unit).trimmed();
            countIn(entry.quantities, quantity);
        }
    }
    std::stable_sort(usual.begin(), usual.end(), [](const Usual &a, const Usual &b) { return a.times > b.times; });
    for (const Usual &entry : usual)
        history.usual.append({entry.code, entry.name, mostFrequent(entry.quantities), entry.times});

    if (history.recent >= 3) {
        QSet<QString> newestCodes;
        for (const StatItem &item : history.orders.first().items)
            newestCodes.insert(item.code);
        for (const UsualItem &item : std::as_const(history.usual)) {
            // Usual means present in more than half of the recent orders: of 5, 3 times is enough
            // (6 > 5) and 2 times is not (4 < 5).
            if (item.times * 2 > history.recent && !newestCodes.contains(item.code))
                history.missing.append(item);
        }
    }
    // Avoids dividing by zero without recent orders. A code repeated in an order counts each time
    // here, unlike in usual.
    history.avgItems = recent.isEmpty() ? 0 : double(itemCount) / double(recent.size());
    return history;
}

QList<LateCustomer> lateCustomers(const QList<OrderStat> &records, const QDateTime &now)
{
    const QDateTime start = periodStart(now);
    const QDate today = now.date();
    struct Group
    {
        QString name;
        QSet<QDate> days;
        QList<std::pair<QString, int>> salesNames;
    };
    QList<Group> groups;
    QHash<QString, qsizetype> groupIndex;
    for (const OrderStat &stat : records) {
        if (stat.time < start)
            continue;
        // The prefixes keep a code from being taken for an equal name. A bare "n:" means neither
        // code nor name, and such records cannot be assigned to anyone.
        const QString key = stat.customerCode.isEmpty() ? u"n:"_s + stat.customer.trimmed().toLower()
                                                        : u"c:"_s + stat.customerCode;
        if (key == u"n:"_s)
            continue;
        const auto found = groupIndex.constFind(key);
        Group &group = found != groupIndex.cend() ? groups[*found] : groups.emplaceBack();
        if (found == groupIndex.cend())
            groupIndex.insert(key, groups.size() - 1);
        group.name = stat.customer.isEmpty() ? stat.customerCode : stat.customer;
        group.days.insert(localDay(stat.time));
        if (!stat.salesName.isEmpty())
            countIn(group.salesNames, stat.salesName);
    }

    QList<LateCustomer> late;
    for (const Group &group : std::as_const(groups)) {
        // Four different days give at least three gaps, so a single odd gap does not set the
        // interval.
        if (group.days.size() < 4)
            continue;
        const QList<QDate> days = sortedDays(group.days);
        const int interval = usualInterval(days);
        if (interval < 1 || interval > 45)
            continue;
        const int daysSince = int(days.last().daysTo(today));
        // Both tests must be passed. At an interval of 7, 10 days since the last order is too few
        // (under 10.5), while 11 days lists the customer as 4 late. At an interval of 2, the
        // second test holds back until day 5.
        if (daysSince < 1.5 * interval || daysSince - interval < 3)
            continue;
        late.append({group.name, usualText(days, interval), mostFrequent(group.salesNames), daysSince,
                     daysSince - interval});
    }
    std::stable_sort(late.begin(), late.end(),
                     [](const LateCustomer &a, const LateCustomer &b) { return a.daysLate > b.daysLate; });
    return late;
}

std::optional<Duplicate> duplicateOf(const QList<OrderStat> &records, const QList<QString> &codes,
                                     const QString &name, const QString &code, const QString &id,
                                     const QDateTime &now)
{
    // Different codes are what counts; empty ones and repeats add nothing, and an order without
    // any code has no duplicate.
    QSet<QString> orderCodes;
    for (const QString &itemCode : codes) {
        if (!itemCode.isEmpty())
            orderCodes.insert(itemCode);
    }
    if (orderCodes.isEmpty())
        return std::nullopt;
    // Converted to UTC once, as in periodStart, to keep the comparison with many records cheap.
    const QDateTime since = now.addSecs(-48 * 3600).toUTC();
    // One shared code is enough for an order that has just one; larger orders need at least two,
    // so one common item does not make a duplicate.
    const int minimum = orderCodes.size() == 1 ? 1 : 2;
    const OrderStat *best = nullptr;
    int bestShared = 0;
    for (const OrderStat &stat : records) {
        // Passing over its own id keeps an order already in the records from being found as its
        // own duplicate.
        if (stat.time < since || stat.id == id || !sameCustomer(stat, name, code))
            continue;
        QSet<QString> shared;
        for (const StatItem &item : stat.items) {
            if (orderCodes.contains(item.code))
                shared.insert(item.code);
        }
        const int sharedCount = int(shared.size());
        // The share is measured against the new order's codes: with 4 codes the limit is 2.4, so 2
        // are too few and 3 suffice. Further items in the earlier order do not count against it.
        if (sharedCount < minimum || sharedCount < 0.6 * double(orderCodes.size()))
            continue;
        // More shared codes win; with equal numbers the newer order does.
        if (!best || sharedCount > bestShared || (sharedCount == bestShared && stat.time > best->time)) {
            best = &stat;
            bestShared = sharedCount;
        }
    }
    return best ? std::optional<Duplicate>(Duplicate{*best, bestShared}) : std::nullopt;
}

} // namespace order_intake

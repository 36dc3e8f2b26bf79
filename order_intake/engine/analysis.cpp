#include "order_intake/engine/analysis.h"

#include "order_intake/engine/catalog.h"
#include "order_intake/engine/classify.h"
#include "order_intake/engine/matcher.h"
#include "order_intake/engine/quantities.h"
#include "order_intake/engine/text.h"
#include "platform/regex/ecma_regex.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::EcmaFlag;

namespace order_intake {
namespace {

struct Patterns
{
    QRegularExpression lead = platform::ecmaRegex(u"^[\\s*•·>,;:\\-–—]+");
    QRegularExpression numDot = platform::ecmaRegex(uR"re(^(\d{1,4})(?:\.(?=\p{L})|\.{2,}))re", EcmaFlag::Unicode);
    QRegularExpression wordDot = platform::ecmaRegex(uR"re((?<=\p{L})\.(?=\p{L}))re", EcmaFlag::Unicode);
    QRegularExpression listSep = platform::ecmaRegex(uR"re([,;]\s+)re");
    QRegularExpression trailingPunctuation = platform::ecmaRegex(u"[,;.]+$");
};

const Patterns &patterns()
{
    static const Patterns compiled;
    return compiled;
}

struct TableHeader
{
    qsizetype qtyColumn = 0;
    std::optional<qsizetype> unitColumn;
};

bool startsWithDigit(QStringView text)
{
    return !text.isEmpty() && text.front() >= u'0' && text.front() <= u'9';
}

bool isTableLine(QStringView line)
{
    return line.contains(u'|') || line.contains(u'\t');
}

bool hasAny(const QStringList &words, const QStringList &wanted)
{
    return std::any_of(words.begin(), words.end(), [&](const QString &word) { return wanted.contains(word); });
}

QString fixDots(const QString &text)
{
    if (text.contains(u'@') || text.contains("://"_L1) || text.toLower().contains("www."_L1))
        return text;
    const Patterns &p = patterns();
    QString fixed = text;
    if (const QRegularExpressionMatch m = p.numDot.match(fixed); m.hasMatch())
        fixed.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + u' ');
    fixed.replace(p.wordDot, u" "_s);
    return fixed;
}

// A spreadsheet cell of several lines becomes the lines that name a unit,
// when at least two do.
QStringList splitCell(const QString &line)
{
    if (!line.contains(u'\n'))
        return {line};
    QString cell = line;
    cell.remove(u'\r');
    QStringList withUnit;
    for (const QString &piece : cell.split(u'\n')) {
        if (!piece.trimmed().isEmpty() && !qtyUnit(piece).unit.isEmpty())
            withUnit.append(piece);
    }
    return withUnit.size() >= 2 ? withUnit : QStringList{line};
}

// "2 κιβ. σιρόπι, 3 κιβ. λικέρ" becomes two lines.
QStringList splitList(const QString &line)
{
    if (isTableLine(line))
        return {line};
    const QStringList parts = line.split(patterns().listSep);
    const auto numbered = std::count_if(parts.begin(), parts.end(), [](const QString &p) { return startsWithDigit(p); });
    if (parts.size() < 2 || numbered < 2)
        return {line};
    QStringList pieces;
    for (const QString &part : parts) {
        QString piece = part.trimmed();
        piece.remove(patterns().trailingPunctuation);
        piece = piece.trimmed();
        if (piece.isEmpty())
            continue;
        if (startsWithDigit(part) || pieces.isEmpty())
            pieces.append(piece);
        else
            pieces.last() += ", "_L1 + piece;
    }
    return pieces;
}

// Line index -> the quantity-only line that belongs to it.
QHash<qsizetype, QString> qtyLinesMap(const QStringList &lines)
{
    QHash<qsizetype, QString> paired;
    qsizetype i = 0;
    while (i < lines.size()) {
        if (!isQtyOnly(lines[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < lines.size() && isQtyOnly(lines[j]))
            ++j;
        const qsizetype run = j - i;
        QList<qsizetype> above;
        for (qsizetype k = i - 1; k >= 0 && above.size() < run && !isQtyOnly(lines[k]); --k)
            above.prepend(k);
        if (above.size() == run) {
            for (qsizetype k = 0; k < run; ++k)
                paired.insert(above[k], lines[i + k]);
        } else if (!above.isEmpty()) {
            paired.insert(i - 1, lines[i]);
        }
        i = j;
    }
    return paired;
}

bool startsNotOrder(QStringView line)
{
    const QString key = norm(line);
    if (key.contains(u"ΑΚΙΝΗΣΙ"_s) || key.contains(u"ΑΙΤΗΜΑ ΕΠΙΣΤΡΟΦ"_s))
        return true;
    if (!isTableLine(line))
        return false;
    const QStringList keyWords = words(key);
    return hasAny(keyWords, {u"ΑΠΟΘΕΜΑ"_s, u"STOCK"_s, u"ΥΠΟΛΟΙΠΟ"_s})
           && hasAny(keyWords, {u"ΚΩΔΙΚΟΣ"_s, u"ΠΡΟΙΟΝΤΟΣ"_s, u"ΠΕΡΙΓΡΑΦΗ"_s, u"ΟΝΟΜΑ"_s, u"CODE"_s,
                                u"DESCRIPTION"_s});
}

QStringList cells(QStringView line)
{
    QStringList out;
    for (const QStringView cell : line.split(u'|'))
        out.append(cell.trimmed().toString());
    return out;
}

std::optional<TableHeader> tableHeader(QStringView line)
{
    if (!line.contains(u'|') || !isHeader(line))
        return std::nullopt;
    static const QStringList qtyWords = {u"ΠΟΣΟΤΗΤΑ"_s, u"ΠΟΣ"_s, u"QTY"_s, u"QUANTITY"_s, u"ΤΕΜΑΧΙΑ"_s, u"ΚΙΒΩΤΙΑ"_s};
    static const QStringList unitWords = {u"ΜΟΝ"_s, u"ΜΜ"_s, u"UNIT"_s, u"ΜΟΝΑΔΑ"_s};
    std::optional<qsizetype> qtyColumn;
    std::optional<qsizetype> unitColumn;
    const QStringList headerCells = cells(line);
    for (qsizetype i = 0; i < headerCells.size(); ++i) {
        const QStringList cellWords = words(norm(headerCells[i]));
        if (!qtyColumn && hasAny(cellWords, qtyWords))
            qtyColumn = i;
        else if (!unitColumn && hasAny(cellWords, unitWords))
            unitColumn = i;
    }
    if (!qtyColumn)
        return std::nullopt;
    return TableHeader{*qtyColumn, unitColumn};
}

std::optional<QtyUnit> tableQty(QStringView line, const TableHeader &header)
{
    const QStringList row = cells(line);
    if (header.qtyColumn >= row.size())
        return std::nullopt;
    QString qty = qtyUnit(row[header.qtyColumn]).qty;
    QString dotted = qty;
    dotted.replace(u',', u'.');
    if (const auto value = parseDouble(dotted); value && *value == 0)
        qty.clear();
    if (qty.isEmpty())
        return std::nullopt;
    QString unit;
    if (header.unitColumn && *header.unitColumn < row.size())
        unit = qtyUnit(QString(u"1 "_s + row[*header.unitColumn])).unit;
    return QtyUnit{qty, unit};
}

} // namespace

QStringList prepareLines(const QStringList &lines)
{
    QStringList prepared;
    for (const QString &line : lines) {
        for (const QString &piece : splitCell(line)) {
            QString text = piece.trimmed();
            text.remove(patterns().lead);
            text = fixDots(text.trimmed());
            if (text.isEmpty())
                prepared.append(text);
            else
                prepared += splitList(text);
            if (prepared.size() >= maxOrderLines) {
                prepared.resize(maxOrderLines);
                return prepared;
            }
        }
    }
    return prepared;
}

QList<Row> analyze(const QStringList &input, const QString &customer, const Catalog &catalog, const Store &store,
                   const QString &orderNo)
{
    const QStringList lines = prepareLines(input);
    const QHash<qsizetype, QString> paired = qtyLinesMap(lines);
    QList<Row> rows;
    QSet<QString> seen;
    QSet<QString> hints;
    bool skipping = false;
    std::optional<TableHeader> header;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (startsNotOrder(line)) {
            skipping = true;
            continue;
        }
        if (skipping && isTableLine(line))
            continue;
        if (const auto found = tableHeader(line)) {
            header = found;
            skipping = false;
            continue;
        }
        if (!line.contains(u'|'))
            header.reset();
        LineContext context;
        if (header) {
            context.tableQty = tableQty(line, *header);
            if (!context.tableQty) {
                skipping = false;
                continue;
            }
        }
        context.hints = hints;
        context.orderNo = orderNo;
        context.qtyLine = paired.value(i);
        if (const std::optional<Row> row = matchLine(line, catalog, store, customer, context)) {
            const QString key = row->code + QChar(0) + row->qty + QChar(0) + row->unit;
            if (!seen.contains(key)) {
                seen.insert(key);
                rows.append(*row);
            }
        } else {
            const QStringList heading = meaningful(line);
            if (!heading.isEmpty() && heading.size() <= 3 && qtyUnit(line).qty.isEmpty() && !paired.contains(i)
                && !isQtyOnly(line))
                hints = QSet<QString>(heading.begin(), heading.end());
        }
        skipping = false;
    }
    return rows;
}

namespace {

// A message line as the source texts of rows are compared with it.
QString sourceForm(QStringView line) { return fixDots(line.trimmed().toString()); }

// A trimmed source text of at least this many characters also comes from a
// line that contains it.
constexpr qsizetype shortestPart = 3;

} // namespace

QList<int> rowsOfLineAt(QStringView line, const QList<Row> &rows)
{
    const QString fixed = sourceForm(line);
    QList<int> found;
    for (int at = 0; at < rows.size(); ++at) {
        const QString src = rows.at(at).src.trimmed();
        if (!src.isEmpty() && (src == fixed || (src.size() >= shortestPart && fixed.contains(src))))
            found.append(at);
    }
    return found;
}

QList<Row> rowsOfLine(QStringView line, const QList<Row> &rows)
{
    QList<Row> found;
    for (const int at : rowsOfLineAt(line, rows))
        found.append(rows.at(at));
    return found;
}

LineSources::LineSources(const QList<Row> &rows)
{
    for (const Row &row : rows) {
        const QString src = row.src.trimmed();
        if (src.isEmpty() || m_sources.contains(src))
            continue;
        m_sources.insert(src);
        if (src.size() >= shortestPart)
            m_parts.append(src);
    }
}

bool LineSources::gaveRows(QStringView line) const
{
    const QString fixed = sourceForm(line);
    return m_sources.contains(fixed)
        || std::any_of(m_parts.cbegin(), m_parts.cend(), [&fixed](const QString &src) { return fixed.contains(src); });
}

} // namespace order_intake

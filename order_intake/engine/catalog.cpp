#include "order_intake/engine/catalog.h"

#include "order_intake/engine/quantities.h"
#include "order_intake/engine/text.h"
#include "platform/concurrency/parallel_for.h"
#include "platform/errors/format_error.h"
#include "platform/regex/ecma_regex.h"
#include "platform/xlsx/xlsx_reader.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

struct ColumnRule
{
    QString role;
    QStringList exact;
    QStringList stems;
    QStringList excluded;
};

const QList<ColumnRule> &itemColumnRules()
{
    static const QList<ColumnRule> rules = {
        {u"code"_s,
         {u"Κωδικός"_s, u"Κωδικός Είδους"_s, u"Κωδ. Είδους"_s, u"Κωδ Είδους"_s, u"Code"_s, u"Item Code"_s, u"SKU"_s},
         {u"ΚΩΔΙΚ"_s, u"ΚΩΔ "_s, u"CODE"_s},
         {u"ΒΟΗΘ"_s, u"ΕΡΓΟΣΤ"_s, u"ΠΡΟΜΗΘ"_s, u"BARCODE"_s, u"ΠΕΛΑΤ"_s}},
        {u"name"_s,
         {u"Όνομα"_s, u"Περιγραφή"_s, u"Περιγραφή Είδους"_s, u"Όνομα Είδους"_s, u"Description"_s, u"Name"_s,
          u"Item"_s},
         {u"ΠΕΡΙΓΡ"_s, u"ΟΝΟΜΑ"_s, u"DESCR"_s},
         {u"ΠΡΟΜΗΘ"_s, u"ΟΙΚΟΓ"_s, u"ΚΑΤΗΓ"_s, u"ΑΠΟΘΗΚ"_s}},
        {u"aux"_s, {u"Βοηθητικός Κωδικός"_s}, {u"ΒΟΗΘ"_s}, {}},
        {u"factory"_s, {u"Κωδικός Εργοστασίου"_s}, {u"ΕΡΓΟΣΤ"_s}, {}},
        {u"barcode"_s, {u"Barcode"_s, u"EAN"_s}, {u"BARCODE"_s, u"EAN"_s}, {}},
        {u"supplier"_s, {u"Όνομα - Προμηθευτής"_s}, {u"ΠΡΟΜΗΘ"_s, u"SUPPLIER"_s}, {}},
        {u"active"_s, {u"Ενεργό"_s}, {u"ΕΝΕΡΓ"_s, u"ACTIVE"_s}, {u"ΑΝΕΝΕΡΓ"_s}},
        {u"unit1"_s, {u"1η Μ.Μ."_s}, {u"1Η Μ Μ"_s, u"ΜΟΝΑΔΑ ΜΕΤΡ"_s}, {}},
        {u"unit2"_s, {u"2η Μ.Μ."_s}, {u"2Η Μ Μ"_s}, {}},
        {u"per_box"_s,
         {u"Τεμ/Κιβώτιο"_s, u"Τεμάχια ανά κιβώτιο"_s},
         {u"ΣΧΕΣΗ"_s, u"ΣΥΝΤΕΛ"_s, u"ΤΕΜ ΚΙΒ"_s, u"ΤΕΜΑΧΙΑ ΑΝΑ"_s, u"PER BOX"_s, u"PER CASE"_s},
         {}},
    };
    return rules;
}

QString firstColumns(const QStringList &columns)
{
    return columns.mid(0, 12).join(", "_L1);
}

QString cell(const QStringList &row, qsizetype column)
{
    return row.value(column).trimmed();
}

// Nearest hundredth, halves away from zero.
double hundredths(double value)
{
    return std::round(value * 100) / 100;
}

QString withoutSpaces(QString text)
{
    text.remove(u' ');
    return text;
}

bool hasDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Words of four or more Latin or Greek capitals, from the distinct words of
// the active items' canonical names in ascending order.
Vocabulary vocabularyOf(const ChoiceSet &choices)
{
    const auto capitalsOnly = [](QStringView word) {
        return std::all_of(word.begin(), word.end(), [](QChar c) {
            return (c >= u'A' && c <= u'Z') || (c >= QChar(0x0391) && c <= QChar(0x03A9));
        });
    };
    Vocabulary vocab;
    for (const QStringView view : choices.wordViews()) {
        if (view.size() >= 4 && capitalsOnly(view)) {
            const QString word = view.toString();
            vocab.words.insert(word);
            vocab.byFirst[word.front()].append(word);
        }
    }
    return vocab;
}

// The texts derived from the name and the codes.
void deriveTexts(Item &item)
{
    item.nname = oneScript(item.name);
    item.cname = canon(item.name, item.nname);
    const QString codes[] = {norm(item.code), norm(item.aux), norm(item.factory), norm(item.barcode)};
    qsizetype size = item.nname.size() + 1 + item.cname.size();
    for (const QString &code : codes)
        size += 1 + code.size();
    item.hay.reserve(size);
    item.hay += item.nname + u' ' + item.cname;
    for (const QString &code : codes)
        item.hay += u' ' + code;
}

// The item's keys in the code index: its code-like values in norm form without
// spaces, of at least three characters with a digit, each once.
ItemIndex::Keys codeKeys(const Item &item)
{
    ItemIndex::Keys keys;
    for (const QString *value : {&item.code, &item.aux, &item.factory, &item.barcode}) {
        const QString key = withoutSpaces(norm(*value));
        if (key.size() >= 3 && hasDigit(key) && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

ItemIndex::Keys codeOf(const Item &item)
{
    return {item.code};
}

} // namespace

Catalog::Catalog()
    : d(std::make_shared<Data>())
{
}

Catalog::Catalog(QList<ItemPtr> items)
{
    std::shared_ptr<Data> data = newData();
    data->items = std::move(items);
    // The indexes do not depend on each other: they are built side by side.
    QFuture<void> names = QtConcurrent::run([&data] {
        QStringList activeNames;
        for (const ItemPtr &item : std::as_const(data->items)) {
            if (item->active) {
                data->active.append(item);
                activeNames.append(item->cname);
            }
        }
        data->choices = ChoiceSet(activeNames);
        data->vocab = vocabularyOf(data->choices);
    });
    QFuture<void> codes = QtConcurrent::run(
        [&data] { data->codeIndex = ItemIndex(data->items, codeKeys, ItemIndex::Order::activeFirst); });
    data->byCode = ItemIndex(data->items, codeOf, ItemIndex::Order::sheet);
    names.waitForFinished();
    codes.waitForFinished();
    d = std::move(data);
}

std::shared_ptr<Catalog::Data> Catalog::newData()
{
    // Freeing tens of thousands of items would hold up the thread that lets
    // go of a catalogue; without a pool (the application is closing), here.
    return std::shared_ptr<Data>(new Data, [](const Data *data) {
        if (QThreadPool *pool = QThreadPool::globalInstance())
            pool->start([data] { delete data; });
        else
            delete data;
    });
}

Catalog Catalog::fromSheet(const platform::Sheet &sheet)
{
    const ItemColumns columns = itemColumns(sheet.columns);
    if (!columns.contains(u"code"_s) || !columns.contains(u"name"_s)) {
        throw platform::FormatError(u"Δεν βρέθηκαν στήλες για κωδικό και περιγραφή είδους.\nΧρειάζεται στήλη «Κωδικός» "
                          "και στήλη «Όνομα» ή «Περιγραφή».\n\nΣτήλες του αρχείου: "_s
                          + firstColumns(sheet.columns));
    }
    // A role's column position, -1 (an empty cell) for none.
    const auto column = [&](const QString &role) -> qsizetype {
        const auto it = columns.constFind(role);
        return it == columns.cend() ? -1 : sheet.columns.indexOf(*it);
    };
    const qsizetype perBoxColumn = column(u"per_box"_s);
    double threshold = 1;
    if (perBoxColumn >= 0) {
        const QString header = norm(sheet.columns.at(perBoxColumn));
        if (header.contains(u"ΚΙΒ"_s) || header.contains("PER BOX"_L1) || header.contains("PER CASE"_L1))
            threshold = 0;
    }
    static const QStringList inactiveWords = {u"ΟΧΙ"_s, u"NO"_s, u"FALSE"_s, u"0"_s};
    const qsizetype codeColumn = column(u"code"_s);
    const qsizetype nameColumn = column(u"name"_s);
    const qsizetype auxColumn = column(u"aux"_s);
    const qsizetype factoryColumn = column(u"factory"_s);
    const qsizetype barcodeColumn = column(u"barcode"_s);
    const qsizetype supplierColumn = column(u"supplier"_s);
    const qsizetype activeColumn = column(u"active"_s);

    // Rows are read on all cores; rows without a code are dropped afterwards.
    QList<ItemPtr> rows(sheet.rows.size());
    ItemPtr *const items = rows.data();
    platform::parallelFor(sheet.rows.size(), [&](qsizetype i) {
        const QStringList &row = sheet.rows.at(i);
        Item item;
        item.code = cell(row, codeColumn);
        if (item.code.isEmpty())
            return;
        item.name = cell(row, nameColumn);
        item.aux = cell(row, auxColumn);
        item.factory = cell(row, factoryColumn);
        item.barcode = cell(row, barcodeColumn);
        item.supplier = cell(row, supplierColumn);
        if (const auto count = toNum(cell(row, perBoxColumn)); count && *count > threshold)
            item.perBox = *count;
        else if (const auto fromName = perBoxFromName(item.name))
            item.perBox = *fromName;
        item.active = !inactiveWords.contains(norm(cell(row, activeColumn)));
        deriveTexts(item);
        items[i] = std::make_shared<const Item>(std::move(item));
    });
    rows.removeIf([](const ItemPtr &item) { return !item; });
    return Catalog(std::move(rows));
}

void Catalog::applyPerBox(const QHash<QString, double> &perBox)
{
    // Copies of this catalogue may be in use elsewhere: the changed items are
    // changed copies. Positions and names stay, and with them every index.
    QList<ItemPtr> items = d->items;
    bool changed = false;
    for (qsizetype i = 0; i < d->items.size(); ++i) {
        const Item &item = *d->items.at(i);
        const auto it = perBox.constFind(item.code);
        if (it == perBox.cend() || item.perBox == *it)
            continue;
        auto copy = std::make_shared<Item>(item);
        copy->perBox = *it;
        items[i] = std::move(copy);
        changed = true;
    }
    if (!changed)
        return;
    std::shared_ptr<Data> data = newData();
    data->items = std::move(items);
    for (const ItemPtr &item : std::as_const(data->items)) {
        if (item->active)
            data->active.append(item);
    }
    data->byCode = d->byCode.over(data->items);
    data->codeIndex = d->codeIndex.over(data->items);
    data->vocab = d->vocab;
    data->choices = d->choices;
    d = std::move(data);
}

BoxesPieces Catalog::boxesPieces(const QString &code, QStringView quantity, QStringView unit) const
{
    const std::optional<double> q = toNum(quantity);
    if (!q)
        return {};
    const ItemPtr found = item(code);
    const bool known = found && found->perBox.has_value();
    const double perBox = known ? *found->perBox : 0;
    const auto when = [known](double value) { return known ? std::optional(hundredths(value)) : std::nullopt; };
    if (unit == boxUnit)
        return {hundredths(*q), when(*q * perBox)};
    if (unit == pieceUnit)
        return {when(*q / perBox), hundredths(*q)};
    return {};
}

QList<ItemPtr> Catalog::search(QStringView query, int limit, bool activeOnly) const
{
    const QList<ItemPtr> &pool = activeOnly ? d->active : d->items;
    const QString canonical = canon(query);
    const QStringList queryWords = words(canonical);
    if (queryWords.isEmpty())
        return pool.mid(0, limit);

    // The closest names fill in below this many hits; past it and past the
    // limit more hits change nothing, so the scan stops there.
    constexpr qsizetype fewHits = 15;
    const qsizetype enough = std::max<qsizetype>(limit, fewHits);
    QList<ItemPtr> hits;
    for (const ItemPtr &item : pool) {
        if (std::all_of(queryWords.begin(), queryWords.end(),
                        [&](const QString &word) { return item->hay.contains(word); }))
            hits.append(item);
        if (hits.size() >= enough)
            break;
    }
    if (hits.size() < fewHits && !pool.isEmpty()) {
        QList<Match> closest;
        if (activeOnly) {
            closest = extract(canonical, d->choices, 30);
        } else {
            QStringList names;
            for (const ItemPtr &item : pool)
                names.append(item->cname);
            closest = extract(canonical, names, 30);
        }
        for (const Match &match : std::as_const(closest)) {
            const ItemPtr &item = pool.at(match.index);
            if (match.score >= 50 && !hits.contains(item))
                hits.append(item);
        }
    }
    return hits.mid(0, limit);
}

ItemPtr Catalog::activeAlternative(const QString &code) const
{
    const ItemPtr inactive = item(code);
    if (!inactive || inactive->active || d->active.isEmpty())
        return nullptr;
    const QList<Match> best = extract(inactive->cname, d->choices, 1);
    if (best.isEmpty() || best.first().score < 60)
        return nullptr;
    return d->active.at(best.first().index);
}

ItemColumns itemColumns(const QStringList &columns)
{
    ItemColumns found;
    for (const ColumnRule &rule : itemColumnRules()) {
        if (const auto column = pickCol(columns, rule.exact, rule.stems, rule.excluded))
            found.insert(rule.role, *column);
    }
    return found;
}

std::optional<QString> pickCol(const QStringList &columns, const QStringList &exact, const QStringList &stems,
                               const QStringList &excluded)
{
    QHash<QString, QString> byNorm;
    QStringList norms;
    for (const QString &column : columns) {
        norms.append(norm(column));
        byNorm.insert(norms.last(), column);
    }
    for (const QString &name : exact) {
        if (const auto it = byNorm.constFind(norm(name)); it != byNorm.cend())
            return *it;
    }
    const auto holdsAny = [](const QString &header, const QStringList &parts) {
        return std::any_of(parts.begin(), parts.end(), [&](const QString &part) { return header.contains(part); });
    };
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (holdsAny(norms[i], stems) && !holdsAny(norms[i], excluded))
            return columns[i];
    }
    return std::nullopt;
}

std::optional<int> perBoxFromName(QStringView name)
{
    static const QRegularExpression patterns[] = {
        re(uR"re((?:KIB|\u039A\u0399\u0392)\s*(\d{1,3})\s*(?:TMX|\u03A4\u039C\u03A7))re"_s, true),
        re(uR"re((?<![\d\u03A7X])(\d{1,2})\s*[xX\u03C7\u03A7]\s*\d+(?:[.,]\d+)?\s*(?:KG|LT?|CL|ML|GR?)\b)re"_s,
           true),
    };
    for (const QRegularExpression &pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch()) {
            const int count = match.captured(1).toInt();
            if (count > 1)
                return count;
        }
    }
    return std::nullopt;
}

QHash<QString, double> loadPerBox(const platform::Sheet &sheet)
{
    const auto code = pickCol(sheet.columns, {u"Κωδικός"_s, u"Κωδικός Είδους"_s}, {u"ΚΩΔΙΚ"_s, u"ΚΩΔ "_s, u"CODE"_s},
                              {u"ΒΟΗΘ"_s, u"ΕΡΓΟΣΤ"_s});
    const auto count = pickCol(sheet.columns, {u"Τεμ/Κιβώτιο"_s},
                               {u"ΚΙΒΩΤ"_s, u"ΣΧΕΣΗ"_s, u"ΣΥΝΤΕΛ"_s, u"ΤΕΜ ΚΙΒ"_s, u"PER BOX"_s, u"PER CASE"_s});
    if (!code || !count) {
        throw platform::FormatError(u"Το αρχείο χρειάζεται στήλη «Κωδικός» και στήλη «Τεμ/Κιβώτιο».\n\nΣτήλες του αρχείου: "_s
                          + firstColumns(sheet.columns));
    }
    const qsizetype codeColumn = sheet.columns.indexOf(*code);
    const qsizetype countColumn = sheet.columns.indexOf(*count);
    QHash<QString, double> perBox;
    for (const QStringList &row : sheet.rows) {
        const std::optional<double> value = toNum(cell(row, countColumn));
        const QString itemCode = cell(row, codeColumn);
        if (value && !itemCode.isEmpty() && *value > 0)
            perBox.insert(itemCode, *value);
    }
    return perBox;
}

std::optional<double> toNum(QStringView text)
{
    QString dotted = text.trimmed().toString();
    dotted.replace(u',', u'.');
    return parseDouble(dotted);
}

} // namespace order_intake

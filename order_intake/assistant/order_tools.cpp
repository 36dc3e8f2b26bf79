/*
 * Offers the open order, the catalogue and the mail list to a model as named tools: orderTools()
 * describes them as JSON schemas, and run() picks the method by name and returns its result as
 * JSON text. The editing tools check their arguments before they touch the order, then note the
 * change for the clerk and mark the open order as touched. Items put on existing rows wait in a
 * list until confirmChanges() has them learned. With a privacy object, people's names leave as
 * aliases and mail lines are filtered. listEmails() hands out short mail ids, which readEmail()
 * and openEmail() turn back into the real ones.
 */
#include "order_intake/assistant/order_tools.h"

#include "order_intake/ai/privacy.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/engine/classify.h"
#include "platform/ai/json_values.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/json/ordered_json.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

using platform::AppError;
using platform::EncodedMembers;
using platform::ai::textOf;

const QString customerKind = u"Πελάτης"_s;
const QString senderKind = u"Αποστολέας"_s;
const QString boxUnit = u"ΚΙΒ"_s;
const QString pieceUnit = u"ΤΕΜ"_s;
const QString assistantHow = u"βοηθός"_s;

constexpr qsizetype orderLines = 80;
constexpr qsizetype mailLines = 150;
constexpr qsizetype cloudMails = 20;
constexpr qsizetype localMails = 60;
constexpr qsizetype subjectLength = 80;
constexpr int searchLimit = 10;

QByteArray json(const QJsonValue &value)
{
    return platform::jsonText(value);
}

// An unset value is written as null instead of being left out, so the model sees that the number
// is unknown.
QByteArray jsonNumber(std::optional<double> value)
{
    return value ? json(QJsonValue(*value)) : QByteArrayLiteral("null");
}

QJsonObject property(const QString &type, const QString &description = {})
{
    QJsonObject property{{u"type"_s, type}};
    if (!description.isEmpty())
        property.insert(u"description"_s, description);
    return property;
}

// The two enum values must stay the ones that unit() accepts.
QJsonObject unitProperty()
{
    return QJsonObject{{u"type"_s, u"string"_s}, {u"enum"_s, QJsonArray{pieceUnit, boxUnit}}};
}

// Each tool in orderTools() lists all its properties as required, so the model has to state even
// the yes/no filters. A new property therefore belongs in both arguments.
platform::ai::ToolDefinition tool(const QString &name, const QString &description, const QJsonObject &properties,
                            const QStringList &required)
{
    return {name, description,
            QJsonObject{{u"type"_s, u"object"_s},
                        {u"properties"_s, properties},
                        {u"required"_s, QJsonArray::fromStringList(required)},
                        {u"additionalProperties"_s, false}}};
}

double number(const QJsonObject &arguments, const QString &name)
{
    const QJsonValue value = arguments.value(name);
    // Only a JSON number passes. The text "3" is refused, and so is a missing argument, whose
    // value is undefined.
    if (!value.isDouble())
        throw AppError(u"Το όρισμα "_s + name + u" πρέπει να είναι αριθμός."_s);
    return value.toDouble();
}

// A whole number, the fraction cut off.
qint64 integer(const QJsonObject &arguments, const QString &name)
{
    // Converting a double outside the range of qint64 is undefined behaviour, so the value is
    // clamped first; whole numbers up to this limit are exact in a double. For example 2.9 becomes
    // 2, and 1e20 becomes 1e15, which rowAt() then rejects as a row number.
    constexpr double limit = 1e15;
    return qint64(std::clamp(std::trunc(number(arguments, name)), -limit, limit));
}

// 3 for 3.0; 2,5 for 2.5.
QString quantityText(double quantity)
{
    // Whole values go through an integer because the 'g' format may switch to an exponent:
    // 100000000 would come out as 1e+08. The bound keeps the cast within range.
    if (quantity == std::trunc(quantity) && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'g', QLocale::FloatingPointShortest).replace(u'.', u',');
}

QString unit(const QJsonObject &arguments)
{
    const QString unit = textOf(arguments.value(u"unit"_s));
    // Compared exactly: a lower-case or abbreviated spelling throws, and the message tells the
    // model the two allowed words.
    if (unit != pieceUnit && unit != boxUnit)
        throw AppError(u"Η μονάδα πρέπει να είναι ΤΕΜ ή ΚΙΒ."_s);
    return unit;
}

QByteArray itemObject(const Item &item)
{
    EncodedMembers members{{u"code"_s, json(item.code)}, {u"name"_s, json(item.name)},
                           {u"pieces_per_box"_s, jsonNumber(item.perBox)}};
    // The member is written only for an inactive item, so its absence means the item is active.
    if (!item.active)
        members.append({u"active"_s, json(false)});
    return platform::orderedObject(members);
}

// The quantity goes out as the row's own text, not as a number: 2.5 set through setRowQuantity()
// reads back as "2,5". The row number is the list index plus one, the same counting that rowAt()
// expects.
QByteArray rowObject(const Row &row, qsizetype number)
{
    return platform::orderedObject({
        {u"row"_s, json(qint64(number))},
        {u"code"_s, json(row.code)},
        {u"name"_s, json(row.name)},
        {u"quantity"_s, json(row.qty)},
        {u"unit"_s, json(row.unit)},
        {u"pieces"_s, jsonNumber(row.pieces)},
        {u"boxes"_s, jsonNumber(row.boxes)},
        {u"pieces_per_box"_s, jsonNumber(row.piecesPerBox)},
        {u"confidence"_s, json(row.score)},
        {u"needs_check"_s, json(row.score < sureScore)},
        {u"email_text"_s, json(row.src)},
    });
}

// The row and the item of a change.
QByteArray rowItem(const QString &rowKey, qint64 number, const Row &row)
{
    // The key is a parameter because deleteRow() reports "deleted_row" where the other changes
    // report "row"; the number then names a place the row no longer has.
    return platform::orderedObject(
        {{rowKey, json(number)}, {u"code"_s, json(row.code)}, {u"name"_s, json(row.name)}});
}

} // namespace

// Built on the first call and shared afterwards. The names are matched as plain text, so a new or
// renamed tool also needs its branch in run() and its label in toolLabel().
const QList<platform::ai::ToolDefinition> &orderTools()
{
    static const QList<platform::ai::ToolDefinition> tools{
        tool(u"get_current_order"_s,
             u"Η παραγγελία που είναι ανοιχτή στην οθόνη: πελάτης, θέμα, αποστολέας και οι γραμμές με αριθμό γραμμής, "
             u"κωδικό, όνομα, ποσότητα, μονάδα, τεμάχια, κιβώτια, τεμάχια/κιβώτιο, βεβαιότητα (κάτω από 90 = θέλει "
             u"έλεγχο) και το αρχικό κείμενο του email. Επίσης το πλήρες κείμενο του email."_s,
             {}, {}),
        tool(u"search_items"_s,
             u"Αναζήτηση στον κατάλογο ειδών με όνομα, μέρος ονόματος ή κωδικό (ελληνικά ή λατινικά). Επιστρέφει "
             u"κωδικό, όνομα, τεμάχια ανά κιβώτιο."_s,
             {{u"query"_s, property(u"string"_s, u"Λέξεις ή κωδικός, π.χ. 'giffard passion syrup'"_s)},
              {u"include_inactive"_s, property(u"boolean"_s, u"Και ανενεργά είδη"_s)}},
             {u"query"_s, u"include_inactive"_s}),
        tool(u"change_row_item"_s,
             u"Αλλάζει το είδος μιας γραμμής της ανοιχτής παραγγελίας. Η εφαρμογή το θυμάται για την επόμενη φορά, "
             u"όταν το επιβεβαιώσει ο χρήστης."_s,
             {{u"row"_s, property(u"integer"_s, u"Αριθμός γραμμής (από 1)"_s)},
              {u"code"_s, property(u"string"_s, u"Κωδικός είδους από search_items"_s)}},
             {u"row"_s, u"code"_s}),
        tool(u"set_row_quantity"_s,
             u"Ορίζει ποσότητα και μονάδα μιας γραμμής. Η άλλη μονάδα υπολογίζεται μόνη της."_s,
             {{u"row"_s, property(u"integer"_s)}, {u"quantity"_s, property(u"number"_s)}, {u"unit"_s, unitProperty()}},
             {u"row"_s, u"quantity"_s, u"unit"_s}),
        tool(u"add_row"_s, u"Προσθέτει είδος στην ανοιχτή παραγγελία."_s,
             {{u"code"_s, property(u"string"_s)}, {u"quantity"_s, property(u"number"_s)}, {u"unit"_s, unitProperty()}},
             {u"code"_s, u"quantity"_s, u"unit"_s}),
        tool(u"delete_row"_s, u"Διαγράφει μια γραμμή της ανοιχτής παραγγελίας."_s, {{u"row"_s, property(u"integer"_s)}},
             {u"row"_s}),
        tool(u"list_emails"_s,
             u"Τα email της λίστας (τελευταίες ημέρες), νεότερα πρώτα: id, ημερομηνία, αν είναι σημερινό (today), "
             u"αποστολέας, θέμα, αν μοιάζει με παραγγελία και αν έχει ήδη σταλεί στο γραφείο. Δίνει και σύνολα."_s,
             {{u"only_orders"_s, property(u"boolean"_s, u"Μόνο πιθανές παραγγελίες"_s)},
              {u"only_not_sent"_s, property(u"boolean"_s, u"Μόνο όσα δεν έχουν σταλεί στο γραφείο"_s)}},
             {u"only_orders"_s, u"only_not_sent"_s}),
        tool(u"read_email"_s,
             u"Το κείμενο ενός email της λίστας (και των συνημμένων του), χωρίς να ανοίξει στην οθόνη."_s,
             {{u"email_id"_s, property(u"string"_s, u"Το id από list_emails"_s)}}, {u"email_id"_s}),
        tool(u"open_email"_s, u"Ανοίγει ένα email της λίστας στην οθόνη, ώστε να γίνει η ανοιχτή παραγγελία."_s,
             {{u"email_id"_s, property(u"string"_s)}}, {u"email_id"_s}),
    };
    return tools;
}

QString toolLabel(const QString &name)
{
    static const QHash<QString, QString> labels{
        {u"get_current_order"_s, u"διαβάζω την παραγγελία"_s}, {u"search_items"_s, u"ψάχνω στον κατάλογο"_s},
        {u"change_row_item"_s, u"αλλάζω είδος"_s},             {u"set_row_quantity"_s, u"αλλάζω ποσότητα"_s},
        {u"add_row"_s, u"προσθέτω είδος"_s},                   {u"delete_row"_s, u"διαγράφω γραμμή"_s},
        {u"list_emails"_s, u"κοιτάζω τα email"_s},             {u"read_email"_s, u"διαβάζω email"_s},
        {u"open_email"_s, u"ανοίγω email"_s},
    };
    // An unknown name is its own label, so the step shown to the clerk has a text even for a tool
    // that run() is about to refuse.
    return labels.value(name, name);
}

// Without a privacy object names, addresses and mail lines go out unchanged. A given one is only
// pointed to and must outlive the toolbox.
OrderToolbox::OrderToolbox(AppState &state, Privacy *privacy, MailOpener openMail, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_privacy(privacy)
    , m_openMail(std::move(openMail))
{
}

// The arguments are taken by value, so the coroutine owns them across a wait. Only the last two
// tools wait; the others finish at once. Bad input throws, while an empty result comes from those
// two when the toolbox was destroyed during the wait.
QCoro::Task<QByteArray> OrderToolbox::run(QString name, QJsonObject arguments)
{
    if (name == u"get_current_order"_s)
        co_return currentOrder();
    if (name == u"search_items"_s)
        co_return searchItems(arguments);
    if (name == u"change_row_item"_s)
        co_return changeRowItem(arguments);
    if (name == u"set_row_quantity"_s)
        co_return setRowQuantity(arguments);
    if (name == u"add_row"_s)
        co_return addRow(arguments);
    if (name == u"delete_row"_s)
        co_return deleteRow(arguments);
    if (name == u"list_emails"_s)
        co_return listEmails(arguments);
    if (name == u"read_email"_s)
        co_return co_await readEmail(textOf(arguments.value(u"email_id"_s)));
    if (name == u"open_email"_s)
        co_return co_await openEmail(arguments.value(u"email_id"_s));
    throw AppError(u"Άγνωστο εργαλείο "_s + name);
}

void OrderToolbox::clearChanges()
{
    // Only the notes and the pending items are forgotten. The rows keep their edits, and the short
    // mail ids stay valid.
    m_changes.clear();
    m_unconfirmed.clear();
}

QCoro::Task<> OrderToolbox::confirmChanges()
{
    // Taken out of the member before the first wait: a second call meanwhile finds nothing to
    // learn twice. The loop then works only on locals and on the state, not on the toolbox's
    // members.
    const QList<Unconfirmed> pending = std::exchange(m_unconfirmed, {});
    AppState &state = m_state;
    for (const Unconfirmed &change : pending) {
        const QList<Row> &rows = change.order->rows;
        // Matched by source text and code, not by position, because rows may have moved or changed
        // since. If a row first got item A and then item B, both are pending, but the row now
        // carries B, so the entry for A finds no match there. The row as it stands now is what
        // gets learned, including a quantity set later.
        const auto kept = std::find_if(rows.cbegin(), rows.cend(), [&change](const Row &row) {
            return row.src == change.row.src && row.code == change.row.code;
        });
        if (kept != rows.cend())
            co_await state.learn(*change.order, *kept);
    }
}

Order &OrderToolbox::order() const
{
    // The editing tools fetch the order through here, so without an open one they fail with a
    // message the model can read.
    if (!m_state.openOrder)
        throw AppError(u"Δεν υπάρχει ανοιχτή παραγγελία."_s);
    return *m_state.openOrder;
}

QString OrderToolbox::who(const QString &name, const QString &kind) const
{
    return m_privacy ? m_privacy->alias(name, kind) : name;
}

QString OrderToolbox::senderText(const QString &name, const QString &address) const
{
    // With privacy the address is left out altogether; only the alias of the name remains.
    return m_privacy ? who(name, senderKind) : name + u" <"_s + address + u'>';
}

QJsonValue OrderToolbox::lines(const QStringList &lines, qsizetype count) const
{
    QJsonArray kept;
    for (const QString &line : lines) {
        // The limit counts kept lines, not lines read. With privacy, blank lines and lines that do
        // not look like items are skipped without using it up; without privacy every line counts,
        // blank ones too.
        if (kept.size() >= count)
            break;
        if (!m_privacy || (!line.trimmed().isEmpty() && looksLikeItem(line)))
            kept.append(line);
    }
    return kept;
}

QString OrderToolbox::shortId(const QString &id)
{
    if (const auto known = m_shortIds.constFind(id); known != m_shortIds.cend())
        return *known;
    // Ids are numbered by first appearance: e1, e2 and so on. The number comes from the size of
    // the map, so entries must not be removed, or a number would be given twice. Both maps are
    // filled together, one for each direction.
    const QString made = u'e' + QString::number(m_shortIds.size() + 1);
    m_shortIds.insert(id, made);
    m_realIds.insert(made, id);
    return made;
}

QString OrderToolbox::realId(const QString &text) const
{
    const QString trimmed = text.trimmed();
    // Text that is not a known short id is passed on trimmed, so a real mail id works as well.
    return m_realIds.value(trimmed, trimmed);
}

void OrderToolbox::changed(const QString &note)
{
    // Callers edit the rows first, so the order already has its new content when touch() runs.
    m_changes.append(note);
    m_state.touch(AppState::Area::openOrder);
}

QByteArray OrderToolbox::currentOrder() const
{
    // Unlike in order(), a missing order is a normal answer here: the model is told that nothing
    // is open and can go on from that.
    if (!m_state.openOrder)
        return platform::orderedObject(
            {{u"open_order"_s, "null"}, {u"note"_s, json(u"Δεν είναι ανοιχτό κάποιο email."_s)}});
    const Order &open = *m_state.openOrder;
    QList<QByteArray> rows;
    for (qsizetype i = 0; i < open.rows.size(); ++i)
        rows.append(rowObject(open.rows[i], i + 1));
    return platform::orderedObject({
        {u"customer"_s, json(who(open.customer ? open.customer->name : QString(), customerKind))},
        {u"subject"_s, json(open.mail.subject)},
        {u"from"_s, json(senderText(open.mail.name, open.mail.from))},
        {u"date"_s, json(open.header.date.toString(Qt::ISODate))},
        {u"order_no"_s, json(open.orderNo)},
        {u"rows"_s, platform::jsonArrayOf(rows)},
        {u"email_lines"_s, json(lines(open.mail.lines, orderLines))},
    });
}

QByteArray OrderToolbox::searchItems(const QJsonObject &arguments) const
{
    if (!m_state.catalog)
        throw AppError(u"Δεν έχει φορτωθεί ο κατάλογος ειδών."_s);
    const QString query = textOf(arguments.value(u"query"_s));
    // Only a literal true brings in inactive items; a missing flag or the text "true" leaves the
    // search to active ones.
    const bool activeOnly = arguments.value(u"include_inactive"_s) != QJsonValue(true);
    const QList<ItemPtr> hits = m_state.catalog->search(query, searchLimit, activeOnly);
    // The query is echoed as the model wrote it, before the conversion to text; a missing one is
    // reported as null.
    const QJsonValue asked = arguments.contains(u"query"_s) ? arguments.value(u"query"_s) : QJsonValue();
    if (hits.isEmpty())
        return platform::orderedObject({{u"query"_s, json(asked)},
                                        {u"best_match"_s, "null"},
                                        {u"note"_s, json(u"Δεν βρέθηκε κανένα είδος."_s)}});
    // The first hit is reported apart as the best match, so this list starts at index 1. The
    // search is asked for 10 hits, which leaves up to nine here.
    QList<QByteArray> others;
    for (qsizetype i = 1; i < hits.size(); ++i)
        others.append(itemObject(*hits[i]));
    return platform::orderedObject({{u"query"_s, json(asked)},
                                    {u"best_match"_s, itemObject(*hits.first())},
                                    {u"other_matches"_s, platform::jsonArrayOf(others)}});
}

namespace {

// The open order's line n (from 1).
Row &rowAt(Order &order, qint64 n)
{
    // On an empty order every number fails. The message states how many rows there are, so the
    // model can choose again. The returned reference holds only until rows are added or removed.
    if (n < 1 || n > order.rows.size())
        throw AppError(u"Δεν υπάρχει γραμμή "_s + QString::number(n) + u" (η παραγγελία έχει "_s
                       + QString::number(order.rows.size()) + u" γραμμές)."_s);
    return order.rows[n - 1];
}

ItemPtr itemWithCode(const std::optional<Catalog> &catalog, const QString &code)
{
    if (!catalog)
        throw AppError(u"Δεν έχει φορτωθεί ο κατάλογος ειδών."_s);
    // Blanks around the code are ignored. An unknown code throws with a pointer to search_items,
    // which steers the model away from guessing.
    const ItemPtr item = catalog->item(code.trimmed());
    if (!item)
        throw AppError(u"Δεν υπάρχει είδος με κωδικό "_s + code + u". Βρες τον με search_items."_s);
    return item;
}

} // namespace

QByteArray OrderToolbox::changeRowItem(const QJsonObject &arguments)
{
    const qint64 n = integer(arguments, u"row"_s);
    Row &row = rowAt(order(), n);
    // The row and the item are both found before the first assignment, so a wrong number or code
    // leaves the row untouched.
    const ItemPtr item = itemWithCode(m_state.catalog, textOf(arguments.value(u"code"_s)));
    row.code = item->code;
    row.name = item->name;
    row.score = 100;
    row.how = assistantHow;
    // Must follow the new code, because the totals depend on the item; the row's quantity and unit
    // are kept.
    m_state.fillTotals(row);
    // Stores a copy of the row together with its order, so confirmChanges() can still look for it
    // after another email has been opened. Only this tool adds to the list: new rows and changed
    // quantities are not queued for learning.
    m_unconfirmed.append({m_state.openOrder, row});
    changed(u"Γραμμή "_s + QString::number(n) + u": είδος → "_s + item->code + u' ' + item->name);
    return rowItem(u"row"_s, n, row);
}

QByteArray OrderToolbox::setRowQuantity(const QJsonObject &arguments)
{
    const qint64 n = integer(arguments, u"row"_s);
    Row &row = rowAt(order(), n);
    // The quantity and the unit are both checked before either is written, so a bad unit cannot
    // leave a row with only the new quantity.
    const QString quantity = quantityText(number(arguments, u"quantity"_s));
    const QString newUnit = unit(arguments);
    row.qty = quantity;
    row.unit = newUnit;
    m_state.fillTotals(row);
    changed(u"Γραμμή "_s + QString::number(n) + u": "_s + quantity + u' ' + newUnit);
    // The recalculated pieces and boxes go back, so the model can state the other unit without
    // working it out.
    return platform::orderedObject({{u"row"_s, json(n)},
                                    {u"quantity"_s, json(quantity)},
                                    {u"unit"_s, json(newUnit)},
                                    {u"pieces"_s, jsonNumber(row.pieces)},
                                    {u"boxes"_s, jsonNumber(row.boxes)}});
}

QByteArray OrderToolbox::addRow(const QJsonObject &arguments)
{
    Order &open = order();
    const ItemPtr item = itemWithCode(m_state.catalog, textOf(arguments.value(u"code"_s)));
    // Filled apart from the order and appended last: a missing quantity or a wrong unit throws
    // while the order is still unchanged.
    Row row;
    row.code = item->code;
    row.name = item->name;
    row.qty = quantityText(number(arguments, u"quantity"_s));
    row.unit = unit(arguments);
    row.score = 100;
    row.how = assistantHow;
    m_state.fillTotals(row);
    open.rows.append(row);
    // The size after the append is the new row's number: with five rows before, it is 6.
    const qint64 n = open.rows.size();
    changed(u"Νέα γραμμή "_s + QString::number(n) + u": "_s + row.code + u' ' + row.name);
    return rowItem(u"row"_s, n, row);
}

QByteArray OrderToolbox::deleteRow(const QJsonObject &arguments)
{
    const qint64 n = integer(arguments, u"row"_s);
    Order &open = order();
    // A copy, not a reference, because the code and name are still needed for the note and the
    // result after the row is gone.
    const Row removed = rowAt(open, n);
    // rowAt() has already checked the range. The rows behind it move up, so after deleting row 2
    // the former row 3 is row 2, and a model deleting several rows must count anew.
    open.rows.removeAt(n - 1);
    changed(u"Διαγράφηκε η γραμμή "_s + QString::number(n) + u": "_s + removed.code + u' ' + removed.name);
    return rowItem(u"deleted_row"_s, n, removed);
}

QByteArray OrderToolbox::listEmails(const QJsonObject &arguments)
{
    // Both filters apply only on a literal true; otherwise they let every mail through.
    const bool onlyOrders = arguments.value(u"only_orders"_s) == QJsonValue(true);
    const bool onlyNotSent = arguments.value(u"only_not_sent"_s) == QJsonValue(true);
    const QDate today = QDate::currentDate();
    QList<QByteArray> mails;
    qsizetype total = 0;
    qsizetype totalToday = 0;
    const QList<MailHeader> all = m_state.allMails();
    for (const MailHeader &mail : all) {
        const bool sent = m_state.sent.contains(mail.id);
        if ((onlyOrders && !m_state.isOrder(mail)) || (onlyNotSent && sent))
            continue;
        // The day is judged in the computer's time zone: two hours ahead of UTC, a mail of 22:30
        // UTC belongs to the next day.
        const QDateTime local = mail.date.toLocalTime();
        const bool isToday = local.date() == today;
        // Both totals count every mail that passes the filters, including those cut from the list.
        // With 35 matches and privacy on, the total says 35 while 20 are listed.
        ++total;
        totalToday += isToday ? 1 : 0;
        // With privacy a nameless sender gets the alias of a fixed placeholder word, so the
        // address does not stand in for the name; without privacy it does.
        const QString from = m_privacy ? who(mail.name.isEmpty() ? u"άγνωστος"_s : mail.name, senderKind)
                                       : (mail.name.isEmpty() ? mail.from : mail.name);
        // The ISO time is cut to 16 characters, which ends it at the minutes. Each match gets its
        // short id here, even when the limit below drops it.
        mails.append(platform::orderedObject({
            {u"id"_s, json(shortId(mail.id))},
            {u"date"_s, json(local.toString(Qt::ISODate).left(16))},
            {u"today"_s, json(isToday)},
            {u"from"_s, json(from)},
            {u"subject"_s, json(mail.subject.left(subjectLength))},
            {u"is_order"_s, json(m_state.isOrder(mail))},
            {u"sent"_s, json(sent)},
        }));
    }
    // Nothing is sorted here: the newest-first promise rests on the order in which allMails()
    // gives the headers, and the limit keeps the front of that list.
    return platform::orderedObject({
        {u"today"_s, json(today.toString(Qt::ISODate))},
        {u"total"_s, json(qint64(total))},
        {u"total_today"_s, json(qint64(totalToday))},
        {u"emails_newest_first"_s, platform::jsonArrayOf(mails.first(std::min(mails.size(),
                                                                                m_privacy ? cloudMails : localMails)))},
    });
}

QCoro::Task<QByteArray> OrderToolbox::readEmail(QString id)
{
    const platform::LifetimeGuard alive(this);
    const std::optional<MailRead> read = co_await alive(m_state.readMail(realId(id)));
    // Empty means the toolbox was destroyed during the wait, so no member may be used any more.
    if (!read)
        co_return QByteArray();
    EncodedMembers members{
        {u"from"_s, json(senderText(read->name, read->from))},
        {u"subject"_s, json(read->subject)},
        {u"lines"_s, json(lines(read->lines, mailLines))},
    };
    // Tells the model that lines were left out, so it does not take the list for the whole email.
    if (m_privacy)
        members.append({u"note"_s, json(u"Για λόγους απορρήτου στέλνονται μόνο οι γραμμές με είδη."_s)});
    members.append({u"notes"_s, json(QJsonArray::fromStringList(read->notes))});
    co_return platform::orderedObject(members);
}

QCoro::Task<QByteArray> OrderToolbox::openEmail(QJsonValue id)
{
    // Stays null when no opener was given and also when the opener returns no order; both end in
    // the same message below.
    std::shared_ptr<Order> opened;
    if (m_openMail) {
        // The copy lives in the coroutine's frame, so the callable stays valid during the wait
        // even if the toolbox is destroyed.
        const MailOpener open = m_openMail;
        const platform::LifetimeGuard alive(this);
        std::optional<std::shared_ptr<Order>> result = co_await alive(open(realId(textOf(id))));
        if (!result)
            co_return QByteArray();
        opened = *std::move(result);
    }
    if (!opened)
        throw AppError(u"Το email δεν βρέθηκε στη λίστα."_s);
    // Returns the id as the model wrote it, usually the short one, not the real mail id.
    co_return platform::orderedObject({{u"opened"_s, json(id)}});
}

} // namespace order_intake

/*
 * Keeps one page's order in step with the app state's open order and carries out the clerk's edits
 * on its rows. An order is handed in or read by load(), then take() makes it the open one; from
 * then on edits run only while the state still holds that same order. An edit that asks the clerk
 * something remembers the row's key before the wait and looks the row up again afterwards, because
 * rows can move or vanish meanwhile. Changes to a row go through rowChanged() or m_rows, so totals
 * are filled before the views hear of them. The mail lines that gave no row are worked out anew
 * when the order or the marks change.
 */
#include "order_intake/ui/order_page/order_page_controller.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/engine/analysis.h"
#include "order_intake/engine/classify.h"
#include "order_intake/engine/quantities.h"
#include "order_intake/engine/text.h"
#include "order_intake/ui/common.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/ui/screen_context.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// A row of the item, chosen by the clerk for the source line (none for a row added by hand).
Row chosenRow(const Item &item, const QString &src, const QString &qty, const QString &unit)
{
    Row row;
    row.src = src;
    row.code = item.code;
    row.name = item.name;
    row.qty = qty;
    row.unit = unit;
    row.score = 100;
    row.how = chosenByHand;
    return row;
}

} // namespace

// Listens to the state before the order is taken, so the announcement made by take() can already
// reach these handlers.
OrderPageController::OrderPageController(AppState &state, OrderPageUi &ui, MailHeader mail,
                                         std::shared_ptr<Order> order, bool desk, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_stateAlive(&state)
    , m_ui(ui)
    , m_mail(std::move(mail))
    , m_desk(desk)
    , m_rows(state, [this](QCoro::Task<> task) { m_ui.run(std::move(task)); })
{
    // The signal may concern another page's order; only a change to this one is worked through.
    connect(&state, &AppState::openOrderChanged, this, [this] {
        if (holdsOpenOrder()) {
            findMissLines();
            Q_EMIT changed();
        }
    });
    connect(&state, &AppState::catalogueChanged, this, [this] {
        if (m_order)
            Q_EMIT changed();
    });
    // loadNotItems() emits changed() itself once the marks are in.
    connect(&state, &AppState::learnedChanged, this, [this] {
        if (m_order)
            loadNotItems();
    });
    if (order)
        take(std::move(order));
    else
        load();
}

// Gives up the open order only if it is still this page's, so closing an old page leaves a newer
// page's order alone. The state may be destroyed first, hence the check of m_stateAlive before
// m_state is touched.
OrderPageController::~OrderPageController()
{
    if (m_stateAlive && m_order && m_state.openOrder == m_order) {
        m_state.openOrder.reset();
        m_state.touch(AppState::Area::openOrder);
    }
}

bool OrderPageController::suiteOrder() const { return m_mail.id.startsWith(u"scan:suite_"_s); }

QCoro::Task<> OrderPageController::load()
{
    const platform::LifetimeGuard alive(this);
    // Stays empty when the page went during the read; a read order fills it.
    std::optional<std::shared_ptr<Order>> opened;
    std::exception_ptr failure;
    try {
        opened = co_await alive(m_state.open(m_mail));
    } catch (...) {
        // Kept for later because members such as m_readError may be touched only after the check
        // that the page is still there.
        failure = std::current_exception();
    }
    // An order read after the page closed is nobody's: it never becomes the
    // open order of a page that is not shown, nor the assistant's.
    if (!alive)
        co_return;
    if (failure) {
        m_readError = platform::ui::failureText(failure);
        Q_EMIT changed();
    } else if (opened) {
        take(*std::move(opened));
    }
}

// Both pointers are set before the announcement, so holdsOpenOrder() is already true for whoever
// reacts to it. The marks arrive later; until then findMissLines() leaves its list empty.
void OrderPageController::take(std::shared_ptr<Order> order)
{
    m_order = std::move(order);
    m_state.openOrder = m_order;
    m_state.touch(AppState::Area::openOrder);
    loadNotItems();
}

// The first test matters before loading: two null pointers would otherwise compare equal and count
// as an open order.
bool OrderPageController::holdsOpenOrder() const { return m_order && m_state.openOrder == m_order; }

// Finds where a row stands now. An index is good only until the next wait, a key for as long as
// the row exists; no result means the row is gone or the order is no longer the open one.
std::optional<int> OrderPageController::indexOf(const RowKey &key) const
{
    if (!holdsOpenOrder())
        return std::nullopt;
    for (int at = 0; at < m_order->rows.size(); ++at) {
        if (m_order->rows.at(at).key.sameRow(key))
            return at;
    }
    return std::nullopt;
}

// The selection is held as a key, so it follows its row when rows above are removed, and a key
// whose row is gone reads as no selection.
std::optional<int> OrderPageController::selected() const
{
    return m_selected ? indexOf(*m_selected) : std::nullopt;
}

std::optional<int> OrderPageController::selectedOrHint()
{
    const std::optional<int> at = selected();
    if (!at)
        m_ui.showStatus(order_intake::tr(u"Διαλέξτε πρώτα μια γραμμή του πίνακα."_s));
    return at;
}

void OrderPageController::select(std::optional<RowKey> key)
{
    m_selected = std::move(key);
    Q_EMIT changed();
}

// An index outside the table leaves the selection as it was.
void OrderPageController::pick(int row)
{
    if (holdsOpenOrder() && row >= 0 && row < m_order->rows.size())
        select(m_order->rows.at(row).key);
}

// The index must be valid; callers check it or get it from indexOf(). Totals come first so that
// the views redraw with the new figures.
void OrderPageController::rowChanged(int row)
{
    m_state.fillTotals(m_order->rows[row]);
    m_rows.rowsChanged(row, row);
}

void OrderPageController::appendRow(Row row)
{
    m_state.fillTotals(row);
    m_rows.appendRow(std::move(row));
}

QString OrderPageController::missText(qsizetype count)
{
    if (count == 1)
        return order_intake::tr(u"1 γραμμή του email (κόκκινη) μοιάζει με είδος αλλά δεν πέρασε"_s);
    return trf(u"{0} γραμμές του email (κόκκινες) μοιάζουν με είδη αλλά δεν πέρασαν"_s, {QString::number(count)});
}

// Rebuilds the list from scratch and emits nothing: callers emit changed() afterwards.
void OrderPageController::findMissLines()
{
    m_missLines.clear();
    // Until the marks are read every line would look missing.
    if (!m_order || !m_notItemsRead)
        return;
    const LineSources sources(m_order->rows);
    for (const QString &line : std::as_const(m_order->mail.lines)) {
        const QString text = line.trimmed();
        // Most lines gave a row: that look-up goes first.
        if (text.isEmpty() || sources.gaveRows(text) || !looksLikeItem(text) || m_notItems.contains(norm(text)))
            continue;
        m_missLines.append(text);
    }
}

QCoro::Task<> OrderPageController::loadNotItems()
{
    // Numbers each load so that only the latest counts: if load 1 is still waiting when load 2
    // starts, load 1 finds the counter at 2 and drops its result.
    const quint64 load = ++m_notItemLoads;
    const platform::LifetimeGuard alive(this);
    std::optional<QSet<QString>> marks;
    try {
        marks = co_await alive(m_state.notItems());
    } catch (const std::exception &) {
        // An unreadable document marks nothing.
        marks = QSet<QString>();
    }
    // The page's life is tested first, since m_notItemLoads is a member and may be read only while
    // the page exists.
    if (!alive || !marks || load != m_notItemLoads)
        co_return;
    m_notItems = *std::move(marks);
    m_notItemsRead = true;
    findMissLines();
    Q_EMIT changed();
}

// Gives null for no order, an index outside the rows, or a row whose item is not inactive.
ItemPtr OrderPageController::alternativeFor(int row) const
{
    if (!m_order || row < 0 || row >= m_order->rows.size() || !m_state.isInactive(m_order->rows.at(row)))
        return nullptr;
    return m_state.catalog->activeAlternative(m_order->rows.at(row).code);
}

QCoro::Task<> OrderPageController::edit(int row)
{
    if (!holdsOpenOrder() || row < 0 || row >= m_order->rows.size())
        co_return;
    const RowKey key = m_order->rows.at(row).key;
    const platform::LifetimeGuard alive(this);
    // The outer optional is empty when the page went during the dialog, the inner one when the
    // clerk gave no edit.
    const std::optional<std::optional<RowEdit>> answer = co_await alive(m_ui.editRow(m_order->rows.at(row)));
    if (!answer || !*answer)
        co_return;
    // A new match may have replaced the rows meanwhile: the edit goes with its row.
    const std::optional<int> at = indexOf(key);
    if (!at)
        co_return;
    const RowEdit &edit = **answer;
    if (edit.result == RowEdit::Result::remove) {
        m_rows.removeRowAt(*at);
        co_return;
    }
    m_order->rows[*at] = edit.row;
    rowChanged(*at);
    // Started only after the row is stored and its totals filled, and through run(), so that a
    // failure to learn is shown without undoing the edit.
    m_ui.run(m_state.learn(*m_order, m_order->rows.at(*at)));
}

// Works on the given row, or on the selected one when none is given. Quantity and unit stay; only
// the item changes, and rowChanged() works out the totals for it.
QCoro::Task<> OrderPageController::changeItem(std::optional<int> row)
{
    if (row && (!holdsOpenOrder() || *row < 0 || *row >= m_order->rows.size()))
        co_return;
    const std::optional<int> start = row ? row : selectedOrHint();
    if (!start)
        co_return;
    // A reference into the row list, used only up to the wait; the key is copied because it is
    // needed after it.
    const Row &current = m_order->rows.at(*start);
    const RowKey key = current.key;
    const platform::LifetimeGuard alive(this);
    const std::optional<ItemPtr> item =
        co_await alive(m_ui.chooseItem(current.src.isEmpty() ? current.name : current.src));
    if (!item || !*item)
        co_return;
    const std::optional<int> at = indexOf(key);
    if (!at)
        co_return;
    Row &changedRow = m_order->rows[*at];
    changedRow.code = (*item)->code;
    changedRow.name = (*item)->name;
    changedRow.score = 100;
    changedRow.how = chosenByHand;
    rowChanged(*at);
    co_await m_state.learn(*m_order, m_order->rows.at(*at));
}

// With a unit, asks for the amount in that unit and switches the row to it; without one, edits the
// quantity in the row's own unit. A row with 2 boxes and 12 pieces, asked in pieces, starts the
// dialog at 12. A blank answer changes nothing.
QCoro::Task<> OrderPageController::changeQty(std::optional<QString> unit)
{
    const std::optional<int> start = selectedOrHint();
    if (!start)
        co_return;
    // A copy, since its key and unit are needed after the wait, when the row may have moved.
    const Row current = m_order->rows.at(*start);
    const QString newUnit = unit.value_or(current.unit);
    const bool boxes = newUnit == boxUnit;
    const QString title = order_intake::tr(boxes ? u"Κιβώτια"_s : u"Τεμάχια"_s);
    const QString text = unit ? fmt(boxes ? current.boxes : current.pieces) : current.qty;
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<QString>> answer =
        co_await alive(m_ui.ask(title, current.name + u'\n' + title, text));
    if (!answer || !*answer || (*answer)->trimmed().isEmpty())
        co_return;
    const std::optional<int> at = indexOf(current.key);
    if (!at)
        co_return;
    Row &changedRow = m_order->rows[*at];
    // Quantities are kept with a decimal comma: 2.5 is stored as 2,5.
    changedRow.qty = (*answer)->trimmed().replace(u'.', u',');
    changedRow.unit = newUnit;
    rowChanged(*at);
}

// Only the unit flips, the number stays: 3 boxes become 3 pieces. A unit other than the box one
// turns into boxes.
void OrderPageController::toggleUnit()
{
    const std::optional<int> at = selectedOrHint();
    if (!at)
        return;
    Row &row = m_order->rows[*at];
    row.unit = row.unit == boxUnit ? pieceUnit.toString() : boxUnit.toString();
    rowChanged(*at);
}

void OrderPageController::confirm()
{
    const std::optional<int> at = selectedOrHint();
    if (!at)
        return;
    const int i = *at;
    const QList<Row> &rows = m_order->rows;
    const int count = int(rows.size());
    Row &row = m_order->rows[i];
    row.score = 100;
    row.how = corrected;
    // The next row to check after this one, going round; else the next row.
    std::optional<RowKey> next;
    // With 5 rows and row 3 confirmed, this looks at 4, 0, 1 and 2, and never at the confirmed row
    // itself. A single row skips the loop.
    for (int step = 1; step < count && !next; ++step) {
        const Row &other = rows.at((i + step) % count);
        if (other.score < sureScore)
            next = other.key;
    }
    if (!next && i + 1 < count)
        next = rows.at(i + 1).key;
    // Confirming the last row with nothing left to check keeps it selected. The selection moves
    // before the views are told, so they redraw with the new one.
    m_selected = next.value_or(row.key);
    m_rows.rowsChanged(i, i);
    m_ui.run(m_state.learn(*m_order, rows.at(i)));
}

QCoro::Task<> OrderPageController::setPerBox()
{
    const std::optional<int> start = selectedOrHint();
    if (!start || !m_state.catalog)
        co_return;
    const Row current = m_order->rows.at(*start);
    if (!m_state.catalog->item(current.code))
        co_return;
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<QString>> answer =
        co_await alive(m_ui.ask(order_intake::tr(u"Τεμάχια ανά κιβώτιο"_s),
                                order_intake::tr(u"Πόσα τεμάχια έχει ένα κιβώτιο;"_s),
                                fmt(current.piecesPerBox.value_or(6))));
    if (!answer || !*answer)
        co_return;
    bool whole = false;
    // Text that is not a whole number, such as 6,5, is refused, and so are zero and negative
    // numbers.
    const int perBox = (*answer)->trimmed().toInt(&whole);
    if (!whole || perBox <= 0)
        co_return;
    if (!co_await alive(m_state.setPerBox(current.code, perBox)) || !holdsOpenOrder())
        co_return;
    // The new size belongs to the item, and several rows may carry it, so the totals of the whole
    // order are filled again.
    for (Row &row : m_order->rows)
        m_state.fillTotals(row);
    // An empty order would give the range 0 to -1.
    if (!m_order->rows.isEmpty())
        m_rows.rowsChanged(0, int(m_order->rows.size()) - 1);
}

// The next selection is chosen before the removal, while the neighbours' keys can still be read by
// index. Of rows A, B, C, deleting B selects C and deleting C selects B; deleting the only row
// clears the selection.
void OrderPageController::deleteRow()
{
    const std::optional<int> at = selectedOrHint();
    if (!at)
        return;
    const QList<Row> &rows = m_order->rows;
    // The row that takes its place, else the new last row.
    if (*at + 1 < rows.size())
        m_selected = rows.at(*at + 1).key;
    else if (*at > 0)
        m_selected = rows.at(*at - 1).key;
    else
        m_selected.reset();
    m_rows.removeRowAt(*at);
}

QCoro::Task<> OrderPageController::addRow()
{
    if (!holdsOpenOrder() || !m_state.catalog)
        co_return;
    const platform::LifetimeGuard alive(this);
    const std::optional<ItemPtr> item = co_await alive(m_ui.chooseItem(QString()));
    // The order may have been replaced while the picker was open, so it is checked again before a
    // row is added.
    if (!item || !*item || !holdsOpenOrder())
        co_return;
    const Row row = chosenRow(**item, QString(), u"1"_s, pieceUnit.toString());
    // On the desk the new row is selected at once, ready for the next key.
    if (m_desk)
        m_selected = row.key;
    appendRow(row);
}

QCoro::Task<> OrderPageController::missTap(QString line)
{
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<LineChoice>> choice = co_await alive(m_ui.chooseForLine(line));
    if (!choice || !*choice)
        co_return;
    if (**choice == LineChoice::pickItem) {
        co_await addFromLine(line);
        co_return;
    }
    if (!co_await alive(m_state.setNotItem(line, true)))
        co_return;
    // Updates the local set too, so the line stops being red at once, without waiting for the
    // marks to be read again.
    m_notItems.insert(norm(line));
    findMissLines();
    Q_EMIT changed();
    m_ui.offerUndo(order_intake::tr(u"Η γραμμή δεν θα ξαναβγεί κόκκινη."_s),
                   [self = QPointer(this), state = QPointer(&m_state), line] {
                       if (self)
                           self->m_ui.run(self->unmarkNotItem(line));
                       else if (state)
                           state->setNotItem(line, false);
                   });
}

QCoro::Task<> OrderPageController::unmarkNotItem(QString line)
{
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(m_state.setNotItem(line, false)))
        co_return;
    m_notItems.remove(norm(line));
    findMissLines();
    Q_EMIT changed();
}

QCoro::Task<> OrderPageController::addFromLine(QString line)
{
    if (!holdsOpenOrder() || !m_state.catalog)
        co_return;
    const platform::LifetimeGuard alive(this);
    const std::optional<ItemPtr> item = co_await alive(m_ui.chooseItem(line));
    if (!item || !*item || !holdsOpenOrder())
        co_return;
    const QtyUnit read = qtyUnit(line);
    // The mail line becomes the row's source, which is how findMissLines() later knows that it
    // gave a row. A line with no readable quantity or unit counts as 1 piece.
    const Row row = chosenRow(**item, line, read.qty.isEmpty() ? u"1"_s : read.qty,
                              read.unit.isEmpty() ? pieceUnit.toString() : read.unit);
    m_selected = row.key;
    appendRow(row);
    // The row just added is the last one; learning reads it from the order, with its totals
    // filled.
    co_await m_state.learn(*m_order, m_order->rows.constLast());
}

// Nothing is awaited between the check and the change, so the index stays good and no key is
// needed.
QCoro::Task<> OrderPageController::takeAlternative(int row)
{
    const ItemPtr alternative = holdsOpenOrder() ? alternativeFor(row) : ItemPtr();
    if (!alternative)
        co_return;
    Row &changedRow = m_order->rows[row];
    changedRow.code = alternative->code;
    changedRow.name = alternative->name;
    changedRow.score = 100;
    changedRow.how = corrected;
    rowChanged(row);
    co_await m_state.learn(*m_order, m_order->rows.at(row));
}

QCoro::Task<> OrderPageController::addWrittenProducts()
{
    if (!holdsOpenOrder() || !suiteOrder())
        co_return;
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<QString>> text = co_await alive(m_ui.writeProducts());
    if (!text || !*text || (*text)->trimmed().isEmpty())
        co_return;
    bool failed = false;
    try {
        if (!co_await alive(m_state.addWrittenSuiteProducts(m_order, **text)))
            co_return;
    } catch (const std::exception &) {
        // Only noted here, because C++ forbids co_await inside a catch block and the message has
        // to be awaited.
        failed = true;
    }
    // The failure may have come after the page closed; m_ui must not be used then.
    if (!alive)
        co_return;
    if (failed) {
        co_await m_ui.info(order_intake::tr(u"Προϊόντα"_s),
                           order_intake::tr(u"Η αναγνώριση των προϊόντων δεν ολοκληρώθηκε. Ελέγξτε ότι ο κατάλογος "
                                            u"ειδών είναι φορτωμένος (Ρυθμίσεις → Κατάλογος)."_s));
        co_return;
    }
    // The rows and mail lines were added to the order: every view reads it anew.
    m_state.touch(AppState::Area::openOrder);
}

QCoro::Task<> OrderPageController::deleteScan()
{
    if (!AppState::isScan(m_mail.id))
        co_return;
    const platform::LifetimeGuard alive(this);
    const std::optional<bool> confirmed = co_await alive(m_ui.confirmDeleteScan());
    if (!confirmed || !*confirmed)
        co_return;
    // Closing comes last, as the page and this controller may go with it.
    if (co_await alive(m_state.deleteScan(m_mail.id)))
        m_ui.closePage();
}

// Writes straight to the order and emits nothing; before an order is open the text is dropped.
void OrderPageController::setOrderNo(const QString &text)
{
    if (m_order)
        m_order->orderNo = text.trimmed();
}

} // namespace order_intake

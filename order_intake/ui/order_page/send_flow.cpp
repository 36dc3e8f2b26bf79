/*
 * Carries one order from the review page to the office, to an Excel file or into Pylon. Each
 * action first checks that it has an order with rows and is not busy, then awaits okToGo(), and
 * only after that sets busy and calls AppState. The coroutines keep the order in a shared pointer
 * and pass each wait through a lifetime guard, whose empty result ends the action before it
 * touches the flow again. The static text builders take plain values and read no flow state.
 * send() closes the page at its end, while exportOrder() and sendPylon() leave it open.
 */
#include "order_intake/ui/order_page/send_flow.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/order_flow_ui.h"
#include "order_intake/ui/order_page/order_page_controller.h"
#include "order_intake/ui/tips.h"
#include "platform/concurrency/lifetime_guard.h"

#include <QPointer>
#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// These three bound what a dialog shows: unread mail lines, items of the earlier order, and
// characters of a Pylon reply. The first two limits add an ellipsis line when something was left
// out, the reply is simply cut.
constexpr qsizetype listedMissLines = 6;
constexpr qsizetype listedItems = 5;
constexpr qsizetype shownReply = 400;

// Clears the flow's busy flag when the action ends, while the flow lives.
class BusyScope
{
public:
    // Turns busy on at once, so the scope must be created only after the questions are answered.
    // Otherwise the actions would be disabled while the clerk is still deciding.
    BusyScope(SendFlow *flow, std::function<void(bool)> set)
        : m_flow(flow)
        , m_set(std::move(set))
    {
        m_set(true);
    }
    // A coroutine frame can be destroyed after the flow. The setter captures the flow's bare this
    // pointer, so it is called only while the QPointer still holds the flow.
    ~BusyScope()
    {
        if (m_flow)
            m_set(false);
    }
    // A copy would switch busy off a second time, possibly in the middle of the action.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QPointer<SendFlow> m_flow;
    std::function<void(bool)> m_set;
};

// "  • " before each line, one per line.
QString bullets(const QStringList &lines)
{
    QStringList marked;
    for (const QString &line : lines)
        marked.append(u"  • "_s + line);
    return marked.join(u'\n');
}

// The mark starts with its own line break, so it can follow the last bullet directly and adds no
// blank line when nothing was left out.
QString moreMark(bool more) { return more ? u"\n  • …"_s : QString(); }

// Counts each code once and leaves out rows without one: rows with codes A, A, none and B give 2.
// duplicateText() shows this as the total that the shared items are measured against.
qsizetype distinctCodes(const QList<Row> &rows)
{
    QSet<QString> codes;
    for (const Row &row : rows) {
        if (!row.code.isEmpty())
            codes.insert(row.code);
    }
    return codes.size();
}

} // namespace

SendFlow::SendFlow(OrderPageController &page, OrderFlowUi &ui, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_ui(ui)
{
}

void SendFlow::setBusy(bool busy)
{
    // An unchanged value emits nothing. The member is set before the signal, because the layouts
    // read busy() again in their slots.
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

// Builds one line for each count above zero, then a blank line and the question. With 8 missed
// lines the heading says 8, six are listed and an ellipsis bullet follows; with exactly 6 there is
// no ellipsis.
std::optional<QString> SendFlow::checkText(qsizetype toCheck, qsizetype inactive, const QStringList &missLines)
{
    if (toCheck == 0 && inactive == 0 && missLines.isEmpty())
        return std::nullopt;
    QStringList lines;
    if (toCheck > 0) {
        lines.append(trn(toCheck, u"{0} γραμμή δεν έχει ελεγχθεί (κίτρινη)."_s,
                         u"{0} γραμμές δεν έχουν ελεγχθεί (κίτρινες)."_s, {QString::number(toCheck)}));
    }
    if (inactive > 0) {
        lines.append(trn(inactive, u"{0} είδος είναι ανενεργό στον κατάλογο (μάλλον δεν υπάρχει πια)."_s,
                         u"{0} είδη είναι ανενεργά στον κατάλογο (μάλλον δεν υπάρχουν πια)."_s,
                         {QString::number(inactive)}));
    }
    if (!missLines.isEmpty()) {
        lines.append(trf(u"{0} στην παραγγελία:\n{1}{2}"_s,
                         {OrderPageController::missText(missLines.size()), bullets(missLines.first(
                                                                               qMin(missLines.size(), listedMissLines))),
                          moreMark(missLines.size() > listedMissLines)}));
    }
    lines.append(QString());
    lines.append(order_intake::tr(u"Να συνεχίσω έτσι κι αλλιώς;"_s));
    return lines.join(u'\n');
}

// The 'g' format drops trailing zeros, and 15 significant digits hide binary rounding: 12.0 gives
// "12", and 0.1 + 0.2 gives "0.3" instead of 0.30000000000000004.
QString SendFlow::plainNumber(double value)
{
    return QString::number(value, 'g', 15);
}

QString SendFlow::duplicateText(const Duplicate &duplicate, qsizetype codes, const QDateTime &now)
{
    const OrderStat &earlier = duplicate.stat;
    // Days are compared by calendar date, not by hours passed. An order sent at 23:50 counts as
    // yesterday at 00:10, and one from two days earlier shows its day and month.
    const QDate day = earlier.time.date();
    const QString dayText = day == now.date()              ? order_intake::tr(u"σήμερα"_s)
                            : day == now.date().addDays(-1) ? order_intake::tr(u"χθες"_s)
                                                            : day.toString(u"dd/MM"_s);
    QStringList items;
    // The quantity text is preferred as it stands, and the number of pieces is formatted only when
    // that text is empty. The qMin keeps first() within the list when the order has fewer than
    // five items.
    for (const StatItem &item : earlier.items.first(qMin(earlier.items.size(), listedItems)))
        items.append(item.name + u' ' + (item.qty.isEmpty() ? plainNumber(item.pieces) : item.qty) + u' '
                     + lower(item.unit));
    return trf(u"Για τον πελάτη «{0}» στάλθηκε {1} {2} ({3}) παραγγελία με τα ίδια είδη (ταιριάζουν {4} από {5}):"
               u"\n\n{6}{7}\n\nΜήπως ήρθε η ίδια παραγγελία δύο φορές (π.χ. και με email και με Viber);"_s,
               {earlier.customer, dayText, hhmm(earlier.time), order_intake::tr(earlier.source),
                QString::number(duplicate.shared), QString::number(codes), bullets(items),
                moreMark(earlier.items.size() > listedItems)});
}

// Chooses between dialog and toast through the title: a failed direct sending gets a title, so the
// clerk must confirm it, while the other results leave it empty. The error counts only for the
// mail program and sharing channels.
SendFlow::Report SendFlow::sentReport(SendChannel channel, bool share, const std::optional<QString> &error,
                                      const QString &office)
{
    const QString automatic = order_intake::tr(u"Αυτόματη αποστολή"_s);
    switch (channel) {
    case SendChannel::sent:
        return {QString(), trf(u"Στάλθηκε στο γραφείο ({0})."_s, {office})};
    case SendChannel::email:
        if (error) {
            return {automatic, trf(u"Δεν στάλθηκε απευθείας ({0}). Η παραγγελία άνοιξε σε νέο μήνυμα στο πρόγραμμα "
                                   u"email: στείλτε το από εκεί."_s,
                                   {*error})};
        }
        return {QString(),
                order_intake::tr(u"Η παραγγελία άνοιξε σε νέο μήνυμα στο πρόγραμμα email: στείλτε το από εκεί."_s)};
    case SendChannel::share:
        if (error) {
            return {automatic, trf(u"Δεν στάλθηκε απευθείας ({0}) ούτε άνοιξε πρόγραμμα email: το Excel της "
                                   u"παραγγελίας δόθηκε για κοινοποίηση. Στείλτε το από εκεί."_s,
                                   {*error})};
        }
        // Sharing the clerk asked for needs only a confirmation. Without that request, sharing was
        // the fallback, so the text also tells the clerk to finish sending from there.
        if (share)
            return {QString(), order_intake::tr(u"Το Excel της παραγγελίας δόθηκε για κοινοποίηση."_s)};
        return {QString(), order_intake::tr(u"Δεν άνοιξε πρόγραμμα email: το Excel της παραγγελίας δόθηκε για "
                                            u"κοινοποίηση. Στείλτε το από εκεί."_s)};
    case SendChannel::exported:
        break;
    }
    // A saved workbook is told by the export action itself.
    return {};
}

// Asks about the order's own problems first and looks for an earlier order only if the clerk goes
// on, so a refusal saves the second lookup. The title is taken by value because the coroutine
// still needs it after it suspends.
QCoro::Task<bool> SendFlow::okToGo(QString title)
{
    const platform::LifetimeGuard alive(this);
    const std::optional<bool> checkedOk = co_await alive(checked(title));
    if (!checkedOk || !*checkedOk)
        co_return false;
    const std::optional<bool> fresh = co_await alive(notDuplicate());
    co_return fresh && *fresh;
}

QCoro::Task<bool> SendFlow::checked(QString title)
{
    // The shared pointer keeps this order alive during the wait, even if the page changes to
    // another one.
    const std::shared_ptr<Order> order = m_page.order();
    if (!order)
        co_return false;
    const AppState &state = m_page.state();
    qsizetype inactive = 0;
    for (const Row &row : std::as_const(order->rows))
        inactive += state.isInactive(row) ? 1 : 0;
    const std::optional<QString> text = checkText(order->toCheck(), inactive, m_page.missLines());
    if (!text)
        co_return true;
    Question question;
    question.kind = Question::Kind::check;
    question.title = title;
    question.text = *text;
    question.answers = QStringList{order_intake::tr(u"Έλεγχος"_s), order_intake::tr(u"Συνέχεια"_s)};
    question.tips = QStringList{order_intake::tr(u"Επιστρέφει στην παραγγελία για έλεγχο."_s),
                                tipFor(u"Συνέχεια"_s)};
    const platform::LifetimeGuard alive(this);
    const std::optional<int> answer = co_await alive(m_ui.question(question));
    // The answers are numbered in the order they were listed, so 1 is the one that continues.
    // Going back, or ending with no answer, gives false; reordering the answers means changing
    // this number too.
    co_return answer && *answer == 1;
}

QCoro::Task<bool> SendFlow::notDuplicate()
{
    const std::shared_ptr<Order> order = m_page.order();
    if (!order)
        co_return false;
    const platform::LifetimeGuard alive(this);
    // Two levels of optional: the outer one is empty when the guarded wait gave no result, the
    // inner one when no similar order was found. The first stops the action and the second lets it
    // pass.
    const std::optional<std::optional<Duplicate>> duplicate = co_await alive(m_page.state().duplicateFor(*order));
    if (!duplicate)
        co_return false;
    if (!*duplicate)
        co_return true;
    Question question;
    question.kind = Question::Kind::duplicate;
    question.title = order_intake::tr(u"Μοιάζει με παραγγελία που έχει σταλεί"_s);
    question.text = duplicateText(**duplicate, distinctCodes(order->rows), QDateTime::currentDateTime());
    question.answers = QStringList{order_intake::tr(u"Άκυρο"_s), order_intake::tr(u"Αποστολή κι έτσι"_s)};
    question.tips = QStringList{tipFor(u"Άκυρο"_s), tipFor(u"Αποστολή κι έτσι"_s)};
    const std::optional<int> answer = co_await alive(m_ui.question(question));
    co_return answer && *answer == 1;
}

QCoro::Task<> SendFlow::send(bool share)
{
    const std::shared_ptr<Order> order = m_page.order();
    if (!order || order->rows.isEmpty() || m_busy)
        co_return;
    const platform::LifetimeGuard alive(this);
    const std::optional<bool> go = co_await alive(okToGo(order_intake::tr(u"Αποστολή"_s)));
    if (!go || !*go)
        co_return;
    AppState &state = m_page.state();
    const QString office = state.settings.officeEmail;
    // Sharing needs no office address, so only the direct way stops here. The address was copied
    // before the sending, so the report names the same one even if the settings change meanwhile.
    if (!share && office.isEmpty()) {
        co_await m_ui.info(order_intake::tr(u"Αποστολή"_s),
                           order_intake::tr(u"Ορίστε πρώτα το email του γραφείου: Ρυθμίσεις → Αποστολή στο γραφείο."_s));
        co_return;
    }
    // Declared outside the block because the report is still needed after busy has been switched
    // off.
    std::optional<Report> report;
    {
        const BusyScope busy(this, [this](bool on) { setBusy(on); });
        const std::optional<std::optional<SendChannel>> channel = co_await alive(
            showingFailure(this, m_ui, order_intake::tr(u"Αποστολή"_s), u"{0}"_s, state.send(*order, false, share)));
        // An empty inner value means the sending gave no channel. The page then stays open with
        // the order on it.
        if (!channel || !*channel)
            co_return;
        report = sentReport(**channel, share, state.sendError, office);
        // This dialog is awaited inside the busy block, so the actions stay disabled until it is
        // dismissed.
        if (!report->title.isEmpty() && !co_await alive(m_ui.info(report->title, report->text)))
            co_return;
    }
    if (report->title.isEmpty() && !report->text.isEmpty())
        m_ui.toast(report->text);
    // The order left: the page goes.
    m_ui.closePage();
}

QCoro::Task<> SendFlow::exportOrder()
{
    const std::shared_ptr<Order> order = m_page.order();
    if (!order || order->rows.isEmpty() || m_busy)
        co_return;
    const platform::LifetimeGuard alive(this);
    const std::optional<bool> go = co_await alive(okToGo(order_intake::tr(u"Εξαγωγή"_s)));
    if (!go || !*go)
        co_return;
    // Lives until the coroutine ends, so busy also goes off on the early return below.
    const BusyScope busy(this, [this](bool on) { setBusy(on); });
    AppState &state = m_page.state();
    const std::optional<std::optional<SendChannel>> saved = co_await alive(
        showingFailure(this, m_ui, order_intake::tr(u"Εξαγωγή Excel"_s), u"{0}"_s, state.send(*order, true, false)));
    if (!saved || !*saved)
        co_return;
    m_ui.showStatus(trf(u"Αποθηκεύτηκε: {0}"_s, {state.lastExport.value_or(QString())}));
}

QCoro::Task<> SendFlow::sendPylon()
{
    const std::shared_ptr<Order> order = m_page.order();
    if (!order || order->rows.isEmpty() || m_busy)
        co_return;
    const platform::LifetimeGuard alive(this);
    const QString title = u"Pylon"_s;
    const std::optional<bool> go = co_await alive(okToGo(title));
    if (!go || !*go)
        co_return;
    AppState &state = m_page.state();
    const bool bridge = state.pylonBridge();
    QString vat = state.afmOf(*order);
    // The number is asked for only when none is known and there is no bridge. With a bridge an
    // empty number is passed on as it is.
    if (vat.isEmpty() && !bridge) {
        const std::optional<std::optional<QString>> typed =
            co_await alive(m_ui.askVat(order->customer ? order->customer->name : QString()));
        if (!typed || !*typed)
            co_return;
        vat = **typed;
        // Keeps only the digits 0 to 9, so "EL 123 456 789" becomes "123456789" and passes the
        // length test. Any other length ends the action before busy is set.
        vat.removeIf([](QChar c) { return c < u'0' || c > u'9'; });
        if (vat.size() != 9)
            co_return;
    }
    const BusyScope busy(this, [this](bool on) { setBusy(on); });
    const std::optional<std::optional<QString>> reply =
        co_await alive(showingFailure(this, m_ui, title, u"{0}"_s, state.sendPylon(*order, vat)));
    if (!reply || !*reply)
        co_return;
    // A bridge reply is shown whole. Otherwise a success sentence comes first, followed by at most
    // the first 400 characters of the reply.
    const QString text = bridge ? **reply : worded(u"Η παραγγελία καταχωρήθηκε στο Pylon.\n\n{0}"_s,
                                                   (*reply)->left(shownReply));
    co_await m_ui.info(title, text);
}

} // namespace order_intake

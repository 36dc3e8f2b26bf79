/*
 * Shows what one customer has ordered. load() fetches the order statistics, showRecords() reduces
 * them to m_history, and showHistory() builds the figures and the two cards from that. Because
 * showHistory() clears the content and builds it anew, resizeEvent() can call it again for another
 * layout without loading anything. m_history is empty until the records arrive, and the card
 * builders read it unchecked, so they may run only after showRecords() has set it.
 */
#include "order_intake/ui/stats/customer_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/help/chat.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/stats/stats_figures.h"
#include "order_intake/ui/stats/stats_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// The page width in pixels at which the cards go side by side: 699 still stacks them, 700 does
// not.
constexpr int wideFrom = 700;
constexpr qsizetype usualShown = 15;
constexpr qsizetype ordersShown = 40;

QWidget *figure(const QString &label, const QString &value, const QString &name)
{
    auto *tile = new QFrame;
    tile->setObjectName(name);
    tile->setProperty("card", true);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(2);
    layout->addWidget(captionText(label));
    auto *shown = boldText(value);
    shown->setObjectName(u"value"_s);
    // The layout disregards the text's own width, so a long value cannot force the tile wider.
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(shown);
    return tile;
}

// An order of the history: its heading and, once tapped, its lines.
QString itemsText(qint64 count)
{
    return trn(count, u"{0} είδος"_s, u"{0} είδη"_s, {QString::number(count)});
}

// Builds the heading and the item lines together, with the lines hidden; a tap just toggles them,
// so nothing is created later.
QWidget *orderEntry(const OrderStat &order)
{
    auto *entry = new QWidget;
    entry->setObjectName(u"order"_s);
    auto *layout = new QVBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *head = new TapRow;
    head->setObjectName(u"heading"_s);
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(6, 6, 6, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(boldText(historyDay(localDay(order.time))));
    QStringList parts = {order.source};
    if (!order.salesName.isEmpty())
        parts.append(order.salesName);
    texts->addWidget(captionText(parts.join(u" · "_s)));
    row->addLayout(texts, 1);
    // Counts the entries of the order, not their quantities: three entries of ten pieces each
    // count as 3.
    row->addWidget(boldText(itemsText(order.items.size())));
    layout->addWidget(head);
    auto *lines = new QWidget;
    lines->setObjectName(u"lines"_s);
    auto *lineLayout = new QVBoxLayout(lines);
    lineLayout->setContentsMargins(14, 0, 6, 6);
    lineLayout->setSpacing(2);
    for (const StatItem &item : order.items) {
        auto *line = new QHBoxLayout;
        auto *name = captionText(item.name);
        // A long name gives way here, which leaves the quantity beside it its full width.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(name, 1);
        line->addWidget(boldText(historyQuantity(item)));
        lineLayout->addLayout(line);
    }
    lines->hide();
    layout->addWidget(lines);
    // The lines widget is also the context of the connection, so the slot goes away together with
    // the pointer it captures.
    QObject::connect(head, &QAbstractButton::clicked, lines, [lines] { lines->setVisible(!lines->isVisible()); });
    return entry;
}

} // namespace

CustomerPage::CustomerPage(AppState &state, QString name, QString code, QWidget *parent)
    : Page(parent)
    , m_state(state)
    , m_name(std::move(name))
    , m_code(std::move(code))
    , m_loading(nullptr)
    , m_content(nullptr)
{
    setObjectName(u"customerPage"_s);
    const TitledColumn frame =
        titledColumn(this, u"arrow_back"_s, order_intake::tr(u"Πίσω"_s), m_name, u" "_s, [this] { finish(); });
    m_caption = frame.caption;
    m_caption->setText(m_code);
    m_caption->setProperty("role", u"caption"_s);

    const LoadingBody body = loadingBody(frame.column, 12);
    m_loading = body.loading;
    m_content = body.column;
    // Has to stay last: the coroutine starts at once, and if the records are ready without a wait,
    // showRecords() uses the caption, the loading widget and the content before the constructor
    // returns.
    load();
}

QCoro::Task<> CustomerPage::load()
{
    // The page may be closed during the wait, so no member is touched afterwards until this
    // pointer is checked.
    const QPointer<CustomerPage> self(this);
    const QList<OrderStat> records = co_await m_state.loadStats();
    if (self)
        showRecords(records);
}

void CustomerPage::showRecords(const QList<OrderStat> &records)
{
    m_history = customerHistory(records, m_name, m_code);
    // Replaces the bare code set by the constructor with the code and the sales name of the
    // history's first order, joined by a dot. Either may be missing; with neither the caption is
    // hidden.
    QStringList parts;
    if (!m_code.isEmpty())
        parts.append(m_code);
    if (!m_history->orders.isEmpty() && !m_history->orders.first().salesName.isEmpty())
        parts.append(m_history->orders.first().salesName);
    m_caption->setText(parts.join(u" · "_s));
    m_caption->setVisible(!parts.isEmpty());
    m_loading->hide();
    // Found by object name, so a scroll area called "body" must exist under this page by now.
    findChild<QScrollArea *>(u"body"_s)->show();
    showHistory();
}

void CustomerPage::showHistory()
{
    // Remembers which layout is being built; resizeEvent() compares against it to see whether a
    // rebuild is due.
    m_shownWide = width() >= wideFrom;
    // A rebuild starts from nothing, so orders the user had unfolded are folded again.
    clearLayout(m_content);
    const CustomerHistory &history = *m_history;
    // The early return also keeps an empty history away from the code below, which dereferences
    // history.last() and needs a value there.
    if (history.orders.isEmpty()) {
        auto *none = new QLabel(order_intake::tr(u"Δεν υπάρχουν ακόμα παραγγελίες αυτού του πελάτη από αυτή τη "
                                                 u"συσκευή."_s));
        none->setObjectName(u"nothing"_s);
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        m_content->addSpacing(32);
        m_content->addWidget(none);
        m_content->addStretch(1);
        return;
    }
    auto *figures = new QGridLayout;
    figures->setSpacing(10);
    figures->addWidget(figure(order_intake::tr(u"Παραγγελίες (6 μήνες)"_s), QString::number(history.recent),
                              u"recent"_s), 0, 0);
    figures->addWidget(figure(order_intake::tr(u"Συνήθως"_s), history.rhythm.isEmpty() ? u"—"_s : history.rhythm,
                              u"rhythm"_s), 0, 1);
    figures->addWidget(figure(order_intake::tr(u"Τελευταία"_s),
                              historyAgo(localDay(*history.last()), QDate::currentDate()), u"last"_s), 1, 0);
    // The average is rounded to a whole number, halves upwards: 2.4 reads as 2 and 2.5 as 3.
    figures->addWidget(figure(order_intake::tr(u"Μέσος όρος"_s),
                              itemsText(std::lround(history.avgItems)), u"average"_s), 1,
                       1);
    m_content->addLayout(figures);
    // Both layouts hold the same cards with equal stretch; the direction alone differs. Top
    // alignment keeps the shorter card from being stretched to the height of its neighbour.
    auto *cards = new QBoxLayout(*m_shownWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    cards->setSpacing(12);
    cards->addWidget(usualCard(), 1, Qt::AlignTop);
    cards->addWidget(ordersCard(), 1, Qt::AlignTop);
    m_content->addLayout(cards);
    auto *footer = captionText(order_intake::tr(u"Από τις παραγγελίες που στάλθηκαν από την εφαρμογή σε αυτή τη συσκευή."_s));
    footer->setWordWrap(true);
    m_content->addWidget(footer);
    m_content->addStretch(1);
}

QWidget *CustomerPage::usualCard() const
{
    const CustomerHistory &history = *m_history;
    const Card usual = card(order_intake::tr(u"Τι παίρνει συνήθως"_s), u"usual"_s);
    // first() must not be asked for more than the list holds: 4 items give 4 rows, 30 give 15.
    for (const UsualItem &item : history.usual.first(std::min(usualShown, history.usual.size()))) {
        auto *row = new QHBoxLayout;
        auto *name = new QLabel(item.name);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(fullText(item.name, name), 1);
        // Times 5 with 8 recent orders reads 5/8; the second number is the one shown in the first
        // figure.
        auto *times = captionText(QString::number(item.times) + u'/' + QString::number(history.recent));
        // Every row is a layout of its own, so fixed widths are what lines the columns up from row
        // to row.
        times->setFixedWidth(56);
        times->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(times);
        auto *typical = boldText(order_intake::lower(item.typical));
        typical->setFixedWidth(80);
        typical->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(typical);
        usual.rows->addLayout(row);
    }
    if (!history.missing.isEmpty()) {
        auto *divider = new QFrame;
        divider->setProperty("divider", true);
        usual.rows->addWidget(divider);
        QStringList names;
        for (const UsualItem &item : history.missing)
            names.append(item.name);
        // The label reads rich text, so the names are escaped: an ampersand or angle bracket in
        // one appears as written, and only the bold tags added here act as markup.
        auto *missing = new QLabel(order_intake::tr(u"Δεν πήρε την τελευταία φορά: "_s).toHtmlEscaped() + u"<b>"_s
                                   + names.join(u", "_s).toHtmlEscaped() + u"</b>"_s);
        missing->setObjectName(u"missing"_s);
        missing->setTextFormat(Qt::RichText);
        missing->setWordWrap(true);
        usual.rows->addWidget(missing);
    }
    return usual.frame;
}

QWidget *CustomerPage::ordersCard() const
{
    const Card orders = card(order_intake::tr(u"Παραγγελίες"_s), u"orders"_s);
    // Takes the history's leading entries in the order it gives them: of 50 orders the first 40
    // are listed.
    for (const OrderStat &order : m_history->orders.first(std::min(ordersShown, m_history->orders.size())))
        orders.rows->addWidget(orderEntry(order));
    return orders.frame;
}

void CustomerPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    // Rebuilds only when the width crosses the limit: 650 to 690 changes nothing, 690 to 710 does.
    // Before the records arrive there is nothing to lay out, hence the check of m_history first.
    if (m_history && m_shownWide != (width() >= wideFrom))
        showHistory();
}

} // namespace order_intake

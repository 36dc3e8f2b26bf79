/*
 * Builds the statistics screen and keeps it filled from one list of order records. The constructor
 * creates the fixed widgets with the body hidden, then load() fetches the records and
 * showRecords() stores them, swaps the progress circle for the body and fills both halves.
 * showPeriod() recomputes tiles and ranked lists from the stored records, while showLate() draws
 * the late customers, which do not depend on the period. arrange() runs on each resize and
 * rebuilds the late rows when their form has to change.
 */
#include "order_intake/ui/stats/stats_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/help/chat.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/stats/customer_page.h"
#include "order_intake/ui/stats/picking_page.h"
#include "order_intake/ui/stats/stats_widgets.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/chips.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// Both limits are compared with the page's own width. At 900 and up tiles and lists stand four
// across; at 800 the tiles are two across but the late customers still form a table; at 600 each
// late customer is a name with a line of details below.
constexpr int wideFrom = 900;
constexpr int lateTableFrom = 700;
// Caps the rows, not the count: with 20 late customers 15 rows are drawn and the badge is still
// given 20.
constexpr qsizetype lateShown = 15;

// lateBadge() supplies both the wording and the flag that picks red over the warning colour, so
// the two cannot disagree.
Pill *badgeOf(int daysLate)
{
    const auto [text, weeks] = lateBadge(daysLate);
    auto *pill = new Pill(text, weeks ? PillKind::red : PillKind::warn);
    pill->setObjectName(u"lateness"_s);
    return pill;
}

} // namespace

StatsPage::StatsPage(AppState &state, QWidget *parent)
    : Page(parent)
    , m_state(state)
    , m_loading(nullptr)
    , m_body(nullptr)
    , m_chips(new QWidget)
    , m_nothing(new QLabel)
    , m_figures(new QWidget)
    , m_tileGrid(new QGridLayout)
    , m_listGrid(new QGridLayout)
    , m_lateRows(new QVBoxLayout)
    , m_lateBadge(nullptr)
{
    setObjectName(u"statsPage"_s);
    const TitledColumn frame = titledColumn(this, u"arrow_back"_s, order_intake::tr(u"Πίσω"_s),
                                            order_intake::tr(u"Στατιστικά"_s), {}, [this] { finish(); });
    auto *exportButton = new platform::ui::IconButton(u"download"_s, order_intake::tr(u"Εξαγωγή ιστορικού CSV"_s));
    exportButton->setObjectName(u"exportHistory"_s);
    connect(exportButton, &QAbstractButton::clicked, this, &StatsPage::exportHistory);
    frame.bar->addWidget(exportButton);
    auto *picking = new QPushButton(platform::ui::icon(u"checklist"_s, 18, platform::ui::themeOf(this).scheme.primary),
                                    order_intake::tr(u"Λίστα συλλογής"_s));
    picking->setObjectName(u"openPicking"_s);
    connect(picking, &QAbstractButton::clicked, this, &StatsPage::openPicking);
    frame.bar->addWidget(tipped(u"Λίστα συλλογής"_s, picking));

    const LoadingBody body = loadingBody(frame.column, 12);
    m_loading = body.loading;
    m_body = body.body;
    QVBoxLayout *column = body.column;

    auto *chips = new FlowLayout(m_chips, 8);
    for (const StatsPeriod &period : statsPeriods()) {
        auto *chip = new platform::ui::Chip(order_intake::tr(period.label));
        // showPeriod() finds the chosen chip by this name, such as "period:30", so both places
        // must build it the same way.
        chip->setObjectName(u"period:"_s + QString::number(period.days));
        chip->setCheckable(true);
        const int days = period.days;
        // A click on a checkable chip toggles it, even the one already chosen. setPeriod() ends in
        // showPeriod(), which sets every chip's checked state again, so one stays marked.
        connect(chip, &QAbstractButton::clicked, this, [this, days] { setPeriod(days); });
        chips->addWidget(chip);
    }
    column->addWidget(m_chips);

    m_nothing->setObjectName(u"nothing"_s);
    m_nothing->setText(order_intake::tr(u"Δεν υπάρχουν ακόμα στατιστικά. Μετράνε οι παραγγελίες που στέλνονται "
                                        u"(Excel, email, Pylon) από τώρα και μετά"_s)
                       + u'.');
    m_nothing->setWordWrap(true);
    m_nothing->setAlignment(Qt::AlignCenter);
    column->addWidget(m_nothing);

    auto *figures = new QVBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(12);
    m_tileGrid->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto *tile = new FigureTile;
        tile->setObjectName(u"tile%1"_s.arg(i));
        m_tiles.append(tile);
    }
    figures->addLayout(m_tileGrid);

    const Card late = card(order_intake::tr(u"Πελάτες που άργησαν να παραγγείλουν"_s), u"late"_s);
    // card() puts the title at index 0 and a stretch at 1, so inserting at 1 keeps the badge right
    // beside the title.
    late.heading->insertWidget(1, m_lateBadge = new Pill(QString(), PillKind::red));
    m_lateBadge->setObjectName(u"lateCount"_s);
    late.rows->addLayout(m_lateRows);
    m_lateRows->setSpacing(2);
    auto *footer = captionText(order_intake::tr(u"Από τις παραγγελίες που στάλθηκαν από την εφαρμογή σε αυτή τη "
                                            u"συσκευή (τους τελευταίους 6 μήνες)."_s));
    footer->setWordWrap(true);
    late.rows->addWidget(footer);
    figures->addWidget(late.frame);

    m_listGrid->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto *list = new RankCard;
        connect(list, &RankCard::customerChosen, this, &StatsPage::openCustomer);
        m_lists.append(list);
    }
    figures->addLayout(m_listGrid);
    column->addWidget(m_figures);
    column->addStretch(1);

    // arrange() needs the tiles, lists and body made above. load() comes last because its
    // coroutine starts at once and may reach showRecords() before the constructor returns.
    arrange();
    load();
}

QCoro::Task<> StatsPage::load()
{
    // The page can be closed while the records load, so it is touched again only if it still
    // exists.
    const QPointer<StatsPage> self(this);
    QList<OrderStat> records = co_await m_state.loadStats();
    if (self)
        showRecords(std::move(records));
}

void StatsPage::showRecords(QList<OrderStat> records)
{
    // Must run before the records are moved into the member on the next line.
    m_late = lateCustomers(records);
    m_records = std::move(records);
    m_loading->hide();
    m_body->show();
    m_nothing->setVisible(m_records->isEmpty());
    m_figures->setVisible(!m_records->isEmpty());
    showLate();
    showPeriod();
}

void StatsPage::setPeriod(int days)
{
    m_period = days;
    showPeriod();
}

void StatsPage::showPeriod()
{
    // The chips are marked before the check for records, so a period set during loading is kept
    // and used once showRecords() calls this again.
    for (auto *chip : m_chips->findChildren<platform::ui::Chip *>())
        chip->setChecked(chip->objectName() == u"period:"_s + QString::number(m_period));
    if (!m_records || m_records->isEmpty())
        return;
    const StatsFigures figures =
        statsFigures(Totals::of(*m_records, periodStart(m_period, QDate::currentDate())));
    // Tiles and lists are matched by position, so statsFigures() has to return at least as many of
    // each as the constructor created, which is four.
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setTile(figures.tiles.at(i));
    for (qsizetype i = 0; i < m_lists.size(); ++i)
        m_lists[i]->setList(figures.lists.at(i));
}

void StatsPage::showLate()
{
    clearLayout(m_lateRows);
    // Remembers which form is drawn, so that arrange() can tell when a new width calls for the
    // other one.
    m_lateTable = width() >= lateTableFrom;
    m_lateBadge->setVisible(!m_late.isEmpty());
    static_cast<Pill *>(m_lateBadge)->setText(lateCount(m_late.size()));
    if (m_late.isEmpty()) {
        auto *none = new QLabel(
            order_intake::tr(u"Κανένας: όλοι οι τακτικοί πελάτες παράγγειλαν στην ώρα τους."_s));
        none->setObjectName(u"noneLate"_s);
        none->setWordWrap(true);
        m_lateRows->addWidget(none);
        return;
    }
    const bool table = *m_lateTable;
    // The ignored width hint leaves the shares alone to set the column widths, which lines up the
    // heading with rows of any text length. If 450 pixels are left for the cells, they get 150,
    // 100, 100 and 100. No more than four widgets may be passed.
    const auto cells = [](QHBoxLayout *row, const QList<QWidget *> &widgets) {
        const QList<int> shares = {3, 2, 2, 2};
        for (qsizetype i = 0; i < widgets.size(); ++i) {
            widgets[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(widgets[i], shares.at(i));
        }
    };
    if (table) {
        auto *head = new QWidget;
        auto *row = new QHBoxLayout(head);
        row->setContentsMargins(8, 4, 8, 4);
        cells(row, {captionText(order_intake::tr(u"ΠΕΛΑΤΗΣ"_s)), captionText(order_intake::tr(u"ΣΥΝΗΘΩΣ"_s)),
                    captionText(order_intake::tr(u"ΤΕΛΕΥΤΑΙΑ"_s)), captionText(order_intake::tr(u"ΠΩΛΗΤΗΣ"_s))});
        // Reserves the room that the fixed 100 pixel badge takes at the end of each row, so the
        // headings stay above their columns.
        row->addSpacing(100);
        m_lateRows->addWidget(head);
    }
    for (const LateCustomer &customer : m_late.first(std::min(lateShown, m_late.size()))) {
        auto *tap = new TapRow;
        tap->setObjectName(u"lateRow"_s);
        tap->setAccessibleName(customer.name);
        auto *row = new QHBoxLayout(tap);
        row->setContentsMargins(8, 6, 8, 6);
        auto *badge = new QWidget;
        auto *badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(0, 0, 0, 0);
        badgeRow->addStretch(1);
        badgeRow->addWidget(badgeOf(customer.daysLate));
        if (table) {
            cells(row, {boldText(customer.name), new QLabel(customer.rhythm), new QLabel(lateAgo(customer.daysSince)),
                        new QLabel(customer.salesName.isEmpty() ? u"—"_s : customer.salesName)});
            badge->setFixedWidth(100);
        } else {
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *name = boldText(customer.name);
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(name);
            QStringList parts = {customer.rhythm, trf(u"τελευταία {0}"_s, {lateAgo(customer.daysSince)})};
            if (!customer.salesName.isEmpty())
                parts.append(customer.salesName);
            auto *line = captionText(parts.join(u" · "_s));
            line->setWordWrap(true);
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(line);
            row->addLayout(texts, 1);
        }
        row->addWidget(badge);
        // The click handler outlives this loop and its temporary list, so it holds its own copy of
        // the name.
        const QString name = customer.name;
        connect(tap, &QAbstractButton::clicked, this, [this, name] { openCustomer(name); });
        m_lateRows->addWidget(tap);
    }
}

void StatsPage::arrange()
{
    const bool wide = width() >= wideFrom;
    // m_wide starts unset and so differs from either value, which makes the first call place
    // everything. Later calls do so only when the limit is crossed, since adding a widget again
    // moves it. Tile 3 goes to row 0, column 3 when wide and to row 1, column 1 when narrow.
    if (m_wide != wide) {
        m_wide = wide;
        const int columns = wide ? 4 : 2;
        for (qsizetype i = 0; i < m_tiles.size(); ++i)
            m_tileGrid->addWidget(m_tiles[i], int(i) / columns, int(i) % columns);
        for (qsizetype i = 0; i < m_lists.size(); ++i)
            m_listGrid->addWidget(m_lists[i], wide ? 0 : int(i), wide ? int(i) : 0, Qt::AlignTop);
    }
    const int columns = wide ? 4 : 2;
    // 32 is the body column's left and right margins and 12 the grid spacing. A narrow viewport of
    // 644 gives (644 - 32 - 12) / 2 = 300 per tile and a height of 300 / 1.5 = 200, unless the
    // tile's text needs more.
    const int tileWidth = (m_body->viewport()->width() - 32 - 12 * (columns - 1)) / columns;
    for (FigureTile *tile : std::as_const(m_tiles))
        tile->setFixedHeight(std::max(tile->minimumSizeHint().height(), int(tileWidth / (wide ? 2.4 : 1.5))));
    // Until the records arrive there is nothing to redraw; showRecords() then draws the rows for
    // the width of that moment.
    if (m_records && m_lateTable != (width() >= lateTableFrom))
        showLate();
}

void StatsPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    arrange();
}

void StatsPage::exportHistory()
{
    m_screen.run(m_state.exportHistory(), [this](const QString &text) { m_screen.show(text); });
}

void StatsPage::openPicking()
{
    if (platform::ui::PageStack *stack = platform::ui::PageStack::of(this))
        stack->open(new PickingPage(m_state));
}

void StatsPage::openCustomer(const QString &name)
{
    // The signal goes out even when the page is in no stack, in which case no customer page is
    // opened.
    Q_EMIT customerOpened(name);
    if (platform::ui::PageStack *stack = platform::ui::PageStack::of(this))
        stack->open(new CustomerPage(m_state, name, QString()));
}

} // namespace order_intake

/*
 * Builds one day's picking list and lets the user switch day, mode and grouping, tick rows off and
 * export. The constructor starts one load of the order records into the controller, which works
 * out orders, item lines and summary from them on each call instead of storing them. The
 * controller's setters emit changed(), which runs sync() to refresh chips, switches and summary
 * and, through showRows(), to rebuild the rows. Ticks stay outside this path: toggle() emits
 * nothing and the tapped row redraws itself. Until the records arrive, sync() shows the loading
 * widget in place of the body.
 */
#include "order_intake/ui/stats/picking_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/outcomes.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/help/chat.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/stats/stats_widgets.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/chips.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// Page width in pixels below which rows take their compact form: 599 is narrow, 600 is not.
constexpr int narrowBelow = 600;
const QString unknownCustomer = u"Άγνωστος πελάτης"_s;

// A two-part switch of checkable buttons; the first is on at start.
QWidget *segmented(const QString &first, const QString &second, const QString &secondIcon, const QString &name,
                   const std::function<void(bool second)> &chosen)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A button group is exclusive by default, so checking one part unchecks the other. The ids 0
    // and 1 given below follow the order of the texts.
    auto *group = new QButtonGroup(box);
    int index = 0;
    for (const QString &text : {first, second}) {
        auto *button = new QPushButton(text);
        if (index == 1 && !secondIcon.isEmpty())
            button->setIcon(platform::ui::icon(secondIcon, 18, platform::ui::themeOf(box).scheme.primary));
        button->setObjectName(index == 0 ? u"first"_s : u"second"_s);
        button->setProperty("kind", u"segment"_s);
        button->setCheckable(true);
        button->setChecked(index == 0);
        group->addButton(button, index);
        layout->addWidget(button);
        ++index;
    }
    // idClicked is emitted for user clicks but not for setChecked(), so sync() can set the switch
    // from the controller without calling chosen again.
    QObject::connect(group, &QButtonGroup::idClicked, box, [chosen](int id) { chosen(id == 1); });
    return box;
}

} // namespace

// The box text stays empty when pickBoxes() gives no value, and row() takes that as the sign to
// show the pieces alone. The pieces text is filled in either case.
PickQuantity pickQuantity(double pieces, std::optional<double> perBox)
{
    const std::optional<double> boxes = pickBoxes(pieces, perBox);
    return {boxes ? trf(u"{0} κιβ."_s, {pickNum(*boxes)}) : QString(), trf(u"{0} τεμ."_s, {pickNum(pieces)})};
}

// Starts in sending mode, by item, on the given day. Relative days are counted from this today,
// which stays fixed for the controller's life.
PickingController::PickingController(QDate today, QObject *parent)
    : QObject(parent)
    , m_today(today)
    , m_day(today)
{
}

void PickingController::setRecords(QList<OrderStat> records)
{
    // From here on the optional holds a value, even for an empty list. That is how sync() tells
    // "still loading" from "loaded, but no orders".
    m_records = std::move(records);
    Q_EMIT changed();
}

void PickingController::setByDelivery(bool byDelivery)
{
    m_byDelivery = byDelivery;
    // A mode change drops the day chosen before, since the two modes offer different days. Mode
    // and day are both set before the signal, so that sync() never reads the new mode with the old
    // day.
    m_day = byDelivery ? m_today.addDays(1) : m_today;
    Q_EMIT changed();
}

void PickingController::setDay(QDate day)
{
    // Emits even when the day is unchanged. A click on the chip that is already on has just
    // unchecked it, and the resulting sync() checks it again.
    m_day = day;
    Q_EMIT changed();
}

void PickingController::setByCustomer(bool byCustomer)
{
    m_byCustomer = byCustomer;
    Q_EMIT changed();
}

QDate PickingController::secondDay() const
{
    return m_today.addDays(m_byDelivery ? 1 : -1);
}

QString PickingController::otherDayLabel() const
{
    // With today at 10 March in sending mode, 9 and 10 March belong to the first two chips and
    // give the fixed text, while 5 March gives its own date.
    return m_day == m_today || m_day == secondDay() ? order_intake::tr(u"Άλλη ημέρα…"_s) : pickDate(m_day);
}

QDate PickingController::lastDay() const
{
    // Deliveries can lie ahead, so that mode reaches 90 days past today; in sending mode the range
    // ends today.
    return m_byDelivery ? m_today.addDays(90) : m_today;
}

QList<OrderStat> PickingController::orders() const
{
    return m_records ? ordersOn(*m_records, m_day, m_byDelivery) : QList<OrderStat>();
}

// Worked out anew on each call and empty before the records are loaded, so callers need no check
// of their own.
QList<PickLine> PickingController::lines() const
{
    return m_records ? pickList(*m_records, m_day, m_byDelivery) : QList<PickLine>();
}

// Turns the item lines round into one group per customer. A line with 3 pieces for X and 2 for Y
// lands in both groups, each time as the whole line paired with that customer's own pieces. Lines
// are appended in the order of lines(), so each group keeps that order, while the map sorts the
// names.
QList<PickingController::CustomerItems> PickingController::customers() const
{
    QMap<QString, QList<std::pair<PickLine, double>>> byName; // plain text order
    for (const PickLine &line : lines()) {
        for (const auto &[name, pieces] : line.byCustomer)
            byName[name].append({line, pieces});
    }
    QList<CustomerItems> customers;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        customers.append({it.key(), it.value()});
    return customers;
}

QString PickingController::summary() const
{
    const QList<OrderStat> dayOrders = orders();
    // The set counts each customer name once: three orders from two customers give 3 orders and 2
    // customers. The last figure counts item lines, not pieces.
    QSet<QString> names;
    for (const OrderStat &record : dayOrders)
        names.insert(record.customer);
    const auto counted = [](qsizetype count, const QString &one, const QString &many) {
        return trn(count, one, many, {QString::number(count)});
    };
    return (m_byDelivery ? order_intake::tr(u"Παράδοση "_s) : QString()) + pickDate(m_day) + u" · "_s
           + QStringList{counted(dayOrders.size(), u"{0} παραγγελία"_s, u"{0} παραγγελίες"_s),
                         counted(names.size(), u"{0} πελάτης"_s, u"{0} πελάτες"_s),
                         counted(lines().size(), u"{0} είδος"_s, u"{0} είδη"_s)}
                 .join(u" · "_s);
}

// By item the customer is empty, so code A1 has the key "A1|" there and "A1|X" under customer X. A
// tick made in one grouping therefore does not show in the other.
QString PickingController::key(const QString &code, const QString &customer)
{
    return code + u'|' + customer;
}

void PickingController::toggle(const QString &key)
{
    // remove() returns true if the key was there, which makes that call the untick; otherwise the
    // key is added. No signal is sent, as a tick changes none of the derived lists and the row
    // updates its own look.
    if (!m_ticks.remove(key))
        m_ticks.insert(key);
}

PickingPage::PickingPage(AppState &state, QWidget *parent)
    : Page(parent)
    , m_state(state)
    , m_controller(QDate::currentDate())
    , m_loading(nullptr)
    , m_body(nullptr)
    , m_dayRow(new QWidget)
    , m_summary(new QLabel)
    , m_list(nullptr)
    , m_actions(new QWidget)
{
    setObjectName(u"pickingPage"_s);
    const TitledColumn frame = titledColumn(this, u"arrow_back"_s, order_intake::tr(u"Πίσω"_s),
                                            order_intake::tr(u"Λίστα συλλογής"_s), {}, [this] { finish(); });
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    const QColor primary = platform::ui::themeOf(this).scheme.primary;
    // On the desktop the list can be saved as a workbook or printed; elsewhere a single share
    // button takes their place. All sit in m_actions, so sync() can hide them together.
    if (m_state.desktop) {
        auto *excel = new QPushButton(platform::ui::icon(u"grid_on"_s, 18, primary), u"Excel"_s);
        excel->setObjectName(u"excel"_s);
        connect(excel, &QAbstractButton::clicked, this, [this] { exportAs(PickListExport::excel); });
        actions->addWidget(tipped(u"Excel"_s, excel));
        auto *print = new QPushButton(platform::ui::icon(u"print"_s, 18, platform::ui::themeOf(this).scheme.onPrimary),
                                      order_intake::tr(u"Εκτύπωση"_s));
        print->setObjectName(u"print"_s);
        print->setProperty("kind", u"filled"_s);
        connect(print, &QAbstractButton::clicked, this, [this] { exportAs(PickListExport::print); });
        actions->addWidget(tipped(u"Εκτύπωση"_s, print));
    } else {
        auto *share = new platform::ui::IconButton(u"share"_s, order_intake::tr(u"Κοινοποίηση"_s));
        share->setObjectName(u"share"_s);
        connect(share, &QAbstractButton::clicked, this, [this] { exportAs(PickListExport::share); });
        actions->addWidget(tipped(u"Κοινοποίηση"_s, share));
    }
    frame.bar->addWidget(m_actions);

    const LoadingBody body = loadingBody(frame.column, 10);
    m_loading = body.loading;
    m_body = body.body;
    QVBoxLayout *column = body.column;

    auto *days = new FlowLayout(m_dayRow, 8);
    days->addWidget(segmented(order_intake::tr(u"Στάλθηκαν"_s), order_intake::tr(u"Παράδοση"_s), u"local_shipping"_s,
                              u"mode"_s, [this](bool delivery) { m_controller.setByDelivery(delivery); }));
    // The chips start without text because sync() fills it in: the second and third depend on mode
    // and day. Their object names are what sync() finds them by.
    for (const QString &name : {u"today"_s, u"second"_s, u"other"_s}) {
        auto *chip = new platform::ui::Chip(QString());
        chip->setObjectName(name);
        chip->setCheckable(true);
        days->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, name] {
            if (name == u"today")
                m_controller.setDay(m_controller.today());
            else if (name == u"second")
                m_controller.setDay(m_controller.secondDay());
            else
                chooseDay();
            // A click toggles a checkable chip by itself, so its state must be set back from the
            // controller. This matters most for the third chip: chooseDay() returns here as soon
            // as its dialog is waiting, before any day has been chosen.
            sync();
        });
    }
    days->addWidget(segmented(order_intake::tr(u"Κατά είδος"_s), order_intake::tr(u"Κατά πελάτη"_s), QString(),
                              u"grouping"_s, [this](bool byCustomer) { m_controller.setByCustomer(byCustomer); }));
    column->addWidget(m_dayRow);
    m_summary->setObjectName(u"summary"_s);
    m_summary->setProperty("role", u"caption"_s);
    column->addWidget(m_summary);
    auto *listHolder = new QWidget;
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    column->addWidget(listHolder);
    auto *footer = new QLabel(order_intake::tr(u"Μετράνε οι παραγγελίες που στάλθηκαν από το Tallibo (Excel, email, "
                                               u"Pylon) σε αυτή τη συσκευή."_s));
    footer->setProperty("role", u"caption"_s);
    footer->setWordWrap(true);
    column->addWidget(footer);
    column->addStretch(1);

    // The order counts: the connection must exist before load() hands over records, and the first
    // sync() puts the page into its loading state. Both need the widgets created above.
    connect(&m_controller, &PickingController::changed, this, &PickingPage::sync);
    sync();
    load();
}

QCoro::Task<> PickingPage::load()
{
    // The page may be closed while the records load. The guarded pointer turns null then, and the
    // result is dropped instead of being written to a destroyed controller.
    const QPointer<PickingPage> self(this);
    QList<OrderStat> records = co_await m_state.loadStats();
    if (self)
        m_controller.setRecords(std::move(records));
}

bool PickingPage::narrow() const
{
    return width() < narrowBelow;
}

void PickingPage::sync()
{
    const bool loaded = m_controller.records().has_value();
    m_loading->setVisible(!loaded);
    m_body->setVisible(loaded);
    const QList<PickLine> lines = m_controller.lines();
    // With no lines there is nothing to export, so the buttons are hidden for an empty day as well
    // as during loading.
    m_actions->setVisible(loaded && !lines.isEmpty());
    const QDate day = m_controller.day();
    const bool today = day == m_controller.today();
    const bool second = day == m_controller.secondDay();
    auto *todayChip = m_dayRow->findChild<platform::ui::Chip *>(u"today"_s);
    todayChip->setText(order_intake::tr(u"Σήμερα"_s));
    todayChip->setChecked(today);
    // The second segment of each switch is also named "second". Asking for the Chip type keeps
    // those plain push buttons out of the search.
    auto *secondChip = m_dayRow->findChild<platform::ui::Chip *>(u"second"_s);
    secondChip->setText(order_intake::tr(m_controller.byDelivery() ? u"Αύριο"_s : u"Χθες"_s));
    secondChip->setChecked(second);
    auto *otherChip = m_dayRow->findChild<platform::ui::Chip *>(u"other"_s);
    otherChip->setText(m_controller.otherDayLabel());
    // The second day is always one day away from today, so exactly one of the three chips ends up
    // checked.
    otherChip->setChecked(!today && !second);
    for (const QString &name : {u"mode"_s, u"grouping"_s}) {
        const bool on = name == u"mode" ? m_controller.byDelivery() : m_controller.byCustomer();
        // Both switches have buttons called "first" and "second", so the switch is found first and
        // the button only inside it. Checking one is enough, as the group unchecks the other.
        m_dayRow->findChild<QWidget *>(name)->findChild<QPushButton *>(on ? u"second"_s : u"first"_s)->setChecked(true);
    }
    // The new texts can change the chips' widths and so the number of lines the flow layout needs.
    m_dayRow->updateGeometry();
    m_summary->setText(m_controller.summary());
    showRows();
}

void PickingPage::showRows()
{
    // Remembers the form these rows are built in, for resizeEvent() to compare with. It is set
    // before the early returns so that an empty list records it too.
    m_shownNarrow = narrow();
    clearLayout(m_list);
    const QList<PickLine> lines = m_controller.lines();
    if (lines.isEmpty()) {
        auto *none = new QLabel(order_intake::tr(u"Δεν στάλθηκαν παραγγελίες αυτή την ημέρα από αυτή τη συσκευή."_s));
        none->setObjectName(u"nothing"_s);
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        m_list->addWidget(none);
        return;
    }
    if (!m_controller.byCustomer()) {
        const Card items = card(QString(), u"items"_s);
        // The empty customer makes row() use the by-item key and list the line's customers under
        // the name. The quantity is the line's total, whereas the groups below pass one customer's
        // share.
        for (const PickLine &line : lines)
            items.rows->addWidget(row(line, QString(), line.pieces));
        m_list->addWidget(items.frame);
        return;
    }
    for (const PickingController::CustomerItems &customer : m_controller.customers()) {
        const Card group = card(customer.name, u"customer"_s);
        for (const auto &[line, pieces] : customer.items)
            group.rows->addWidget(row(line, customer.name, pieces));
        m_list->addWidget(group.frame);
    }
}

// Builds one tappable row. A wide row has the code in a column of its own; a narrow one moves it
// to the line under the name. The customers also go on that line, but only by item, so a wide row
// within a customer's group has no second line.
QWidget *PickingPage::row(const PickLine &line, const QString &customer, double pieces)
{
    const bool small = narrow();
    const QString key = PickingController::key(line.code, customer);
    auto *tap = new TapRow;
    tap->setObjectName(u"row:"_s + key);
    tap->setAccessibleName(line.name);
    auto *layout = new QHBoxLayout(tap);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(10);
    auto *tick = new QLabel;
    tick->setObjectName(u"tick"_s);
    layout->addWidget(tick, 0, Qt::AlignTop);
    if (!small) {
        auto *code = new QLabel(line.code);
        code->setProperty("role", u"caption"_s);
        code->setFixedWidth(90);
        layout->addWidget(fullText(line.code, code), 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(line.name);
    name->setObjectName(u"name"_s);
    name->setWordWrap(true);
    // Ignoring the width hint lets a long name wrap within the space left over instead of widening
    // the row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Limits the name to two text lines, or four when narrow, with 2 pixels to spare.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * (small ? 4 : 2) + 2);
    texts->addWidget(fullText(line.name, name));
    const std::optional<double> perBox = m_state.perBoxOf(line.code);
    if (small || customer.isEmpty()) {
        QStringList parts;
        if (small)
            parts.append(line.code);
        if (customer.isEmpty())
            parts.append(pickCustomers(line, perBox));
        const QString text = parts.join(u" · "_s);
        auto *below = new QLabel(text);
        below->setObjectName(u"customers"_s);
        below->setProperty("role", u"caption"_s);
        below->setWordWrap(true);
        below->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(fullText(text, below));
    }
    layout->addLayout(texts, 1);
    const PickQuantity quantity = pickQuantity(pieces, perBox);
    auto *amount = new QLabel;
    amount->setObjectName(u"quantity"_s);
    amount->setTextFormat(Qt::RichText);
    // The label shows rich text, so the values are escaped before they go between tags. The first
    // quantity is bold: boxes if known, otherwise pieces. In the 72-pixel narrow column the pieces
    // go on a new line.
    amount->setText(quantity.boxes.isEmpty()
                        ? u"<b>%1</b>"_s.arg(quantity.pieces.toHtmlEscaped())
                        : u"<b>%1</b>%2%3"_s.arg(quantity.boxes.toHtmlEscaped(), small ? u"<br>"_s : u"&nbsp;&nbsp;"_s,
                                                 quantity.pieces.toHtmlEscaped()));
    amount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    amount->setFixedWidth(small ? 72 : 150);
    layout->addWidget(amount, 0, Qt::AlignTop);

    // Draws the row from the controller's tick state. It runs once now, so that ticks survive a
    // rebuild of the list, and again after each tap.
    const auto look = [this, key, tick, name] {
        const bool on = m_controller.ticked(key);
        tick->setPixmap(platform::ui::icon(on ? u"check_box"_s : u"check_box_outline_blank"_s, 22,
                                           on ? Status::ok(tick) : platform::ui::themeOf(tick).scheme.outline)
                            .pixmap(22, 22));
        tick->setProperty("ticked", on);
        QFont font = name->font();
        font.setBold(true);
        font.setStrikeOut(on);
        name->setFont(font);
    };
    look();
    // The lambda holds plain pointers to labels inside the tap row. The connection ends when that
    // row is destroyed, so it cannot run after them.
    connect(tap, &QAbstractButton::clicked, this, [this, key, look] {
        m_controller.toggle(key);
        look();
    });
    return tap;
}

void PickingPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    // Rows are rebuilt only when the width crosses the limit: 700 to 650 keeps them, 610 to 590
    // builds them anew.
    if (m_shownNarrow && *m_shownNarrow != narrow())
        showRows();
}

QCoro::Task<> PickingPage::chooseDay()
{
    const QPointer<PickingPage> self(this);
    auto *dialog = new platform::ui::Dialog(this, order_intake::tr(u"Άλλη ημέρα…"_s));
    auto *calendar = new platform::ui::DatePicker(QDate(2024, 1, 1), m_controller.lastDay(), m_controller.day());
    calendar->setObjectName(u"calendar"_s);
    dialog->setBody(calendar);
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), 0);
    dialog->addAction(u"OK"_s, 1, true);
    const int answer = co_await dialog->run();
    // The page can go away while the dialog is open; after that no member may be touched.
    if (!self)
        co_return;
    // Read before the dialog is given up, since the calendar is its body.
    const QDate chosen = calendar->selectedDate();
    dialog->deleteLater();
    if (answer == 1)
        m_controller.setDay(chosen);
    else
        sync();
}

// Hands over the day's item lines; grouping and ticks are not passed on. Only the Excel form
// reports a saved path, and a result without a path shows no message.
void PickingPage::exportAs(PickListExport how)
{
    const QString shown = how == PickListExport::excel ? u"excel"_s : QString();
    m_screen.run(m_state.exportPickList(m_controller.day(), m_controller.lines(), how, m_controller.byDelivery()),
                 [this, shown](std::optional<QString> path) {
                     if (!shown.isEmpty() && path)
                         m_screen.show(trf(u"Αποθηκεύτηκε: {0}"_s, {*path}));
                 });
}

} // namespace order_intake

/*
 * Builds the order page for tablet and phone from the same parts in two arrangements, and keeps it
 * in step with the open order. The constructor creates the widgets once; sync() then rewrites
 * texts, visibility and row cards whenever the controller, header, send flow or app state reports
 * a change. Taps go the other way: they start a controller, header or send flow coroutine through
 * the page's screen, and its changes come back through those signals. Colours and bar icons are
 * set apart from this in restyle(), which runs again when the palette changes. Widgets that exist
 * in only one form stay null in the other, so sync() tests them before use.
 */
#include "order_intake/ui/order_page/touch_layout.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/models/mail_lines_model.h"
#include "order_intake/ui/order_page/clamped_label.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/email_pane.h"
#include "order_intake/ui/order_page/order_header.h"
#include "order_intake/ui/order_page/order_header_controller.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/order_page/row_card.h"
#include "order_intake/ui/order_page/send_flow.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/text_style.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// The help text of the label, else the label, translated.
QString tipOrLabel(const QString &label)
{
    const QString tip = tipFor(label);
    return tip.isEmpty() ? order_intake::tr(label) : tip;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setProperty("divider", true);
    return line;
}

QString countText(qsizetype count, const QString &text)
{
    return trf(text, {QString::number(count)});
}

// "3 γραμμές του email δεν πέρασαν".
QString missTitle(qsizetype count)
{
    return trn(count, u"{0} γραμμή του email δεν πέρασε"_s, u"{0} γραμμές του email δεν πέρασαν"_s,
               {QString::number(count)});
}

} // namespace

// The labels have no parent until the grid takes them in. The tile has no text of its own as a
// button, so its owner must set an accessible name from the title.
TouchTile::TouchTile(const QString &trailingIcon, QWidget *parent)
    : QAbstractButton(parent)
    , m_leading(new QLabel)
    , m_title(new QLabel)
    , m_subtitle(new QLabel)
{
    setCursor(Qt::PointingHandCursor);
    // One grid, so the height the wrapped texts need reaches the tile.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(14, 10, 12, 10);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(2);
    // The icon spans both text rows and so stays centred beside a title and subtitle of any
    // height.
    layout->addWidget(m_leading, 0, 0, 2, 1, Qt::AlignVCenter);
    m_title->setWordWrap(true);
    platform::ui::setTextStyle(m_title, platform::ui::TextSize::inherit, platform::ui::TextWeight::semibold);
    m_subtitle->setWordWrap(true);
    m_subtitle->setProperty("role", u"caption"_s);
    layout->addWidget(m_title, 0, 1);
    layout->addWidget(m_subtitle, 1, 1);
    layout->setColumnStretch(1, 1);
    // Labels would otherwise be the widgets under the pointer. Letting the mouse through makes a
    // press anywhere on the text reach the button.
    for (QLabel *label : {m_leading, m_title, m_subtitle})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (trailingIcon.isEmpty())
        return;
    auto *trailing = new QLabel;
    trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    trailing->setPixmap(platform::ui::icon(trailingIcon, 20, platform::ui::themeOf(this).scheme.outline).pixmap(20));
    layout->addWidget(trailing, 0, 2, 2, 1, Qt::AlignVCenter);
}

void TouchTile::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

QSize TouchTile::sizeHint() const
{
    return layout()->sizeHint();
}

// A new label text reaches the tile as a layout request, without a resize. Without this step the
// minimum height would remain that of the old text, and a longer one could be cut off.
bool TouchTile::event(QEvent *event)
{
    const bool handled = QAbstractButton::event(event);
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

void TouchTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Only the width decides how the texts wrap. Skipping changes of height alone avoids measuring
    // again when the new minimum height itself resizes the tile.
    if (event->size().width() != event->oldSize().width())
        fitHeight();
    // The texts take the height the tile was given at once.
    layout()->setGeometry(contentsRect());
}

void TouchTile::fitHeight()
{
    // The lists holding tiles size them by their hints, not by a height for
    // a width, so the height the wrapped texts need is the tile's minimum.
    const int needed = layout()->totalHeightForWidth(width());
    // The layout returns -1 when it has no height for a width, and that must not become a minimum.
    // Comparing with the current value stops a chain of layout requests that would each set the
    // same height.
    if (needed > 0 && needed != minimumHeight())
        setMinimumHeight(needed);
}

// Draws only the background and the focus ring, as the labels paint themselves on top.
void TouchTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    if (hasFocus()) {
        painter.setPen(QPen(platform::ui::themeOf(this).scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so the path moves in by 1 to keep the ring
        // from being cut at the edge. The radius drops from 12 to 11 to stay parallel to the fill.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }
}

// Creates the shared tiles first, then places them in the form chosen by the tablet flag, which is
// read once here. Both branches must create the title, subtitle, two pills, write button and send
// actions, because sync() uses those without a null test.
TouchLayout::TouchLayout(OrderPage &page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_controller(page.controller())
    , m_tablet(page.tablet())
{
    setObjectName(m_tablet ? u"tabletLayout"_s : u"phoneLayout"_s);
    m_customer = new TouchTile(u"chevron_right"_s);
    m_customer->setObjectName(u"customerTile"_s);
    connect(m_customer, &QAbstractButton::clicked, this, [this] { m_page.screen().run(m_page.header().pickCustomer()); });
    m_notes = new QLabel;
    m_notes->setObjectName(u"notes"_s);
    m_notes->setWordWrap(true);
    m_missing = new TouchTile(u"add"_s);
    m_missing->setObjectName(u"missingTile"_s);
    // The first line is looked up at the time of the tap, since the list can change while the tile
    // is on screen. The test covers a list that has become empty.
    connect(m_missing, &QAbstractButton::clicked, this, [this] {
        if (!m_controller.missLines().isEmpty())
            m_page.screen().run(m_controller.missTap(m_controller.missLines().first()));
    });
    m_cards = new QWidget;
    m_cards->setObjectName(u"rowCards"_s);
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(8);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"touchScroll"_s);
    // The body takes the width of the viewport, so with the horizontal bar off long texts wrap
    // instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *content = new QVBoxLayout(body);
    content->setContentsMargins(16, 12, 16, 16);
    content->setSpacing(10);
    scroll->setWidget(body);

    // On a tablet the heading, customer, chips, notes and missed lines stay fixed above the scroll
    // area and only the cards scroll. On a phone only the title bar and action bar stay fixed.
    if (m_tablet) {
        auto *card = new QFrame;
        card->setObjectName(u"orderCard"_s);
        card->setProperty("card", true);
        auto *top = new QVBoxLayout;
        top->setContentsMargins(16, 14, 16, 6);
        top->setSpacing(10);
        top->addWidget(tabletHeading());
        top->addWidget(m_customer);
        top->addWidget(headerChips());
        top->addWidget(m_notes);
        top->addWidget(m_missing);
        column->addLayout(top);
        // Takes the place of the cards when the order has no rows. Only the tablet has it, and
        // sync() shows one or the other.
        m_noRows = new QLabel(order_intake::tr(u"Δεν βρέθηκαν είδη στο email."_s));
        m_noRows->setObjectName(u"noRows"_s);
        m_noRows->setAlignment(Qt::AlignCenter);
        platform::ui::setInk(m_noRows, platform::ui::Ink::faint);
        content->addWidget(m_noRows, 1);
        content->addWidget(m_cards);
        content->addStretch(1);
        column->addWidget(scroll, 1);
        column->addWidget(divider());
        column->addWidget(actionBar());
        card->setLayout(column);
        outer->addWidget(card, 1);
        // The pane's lines are those of the open order, which the layout outlives.
        const std::shared_ptr<Order> order = m_controller.order();
        m_lines = new MailLinesModel(this);
        // The tablet form needs an open order at this point, because its mail is read straight
        // away. sync() fills the line model later.
        m_pane = new EmailPane(m_controller.state(), m_controller.mail(), order->mail, m_lines);
        // placePane() counts on this fixed width, and on the gap of 14 added below, when it
        // decides whether the pane fits.
        m_pane->setFixedWidth(paneWidth);
        connect(m_pane, &EmailPane::lineClicked, this, &TouchLayout::linePicked);
        outer->addSpacing(14);
        outer->addWidget(m_pane);
    } else {
        column->addWidget(phoneTitleBar());
        content->addWidget(m_customer);
        content->addWidget(headerChips());
        auto *countRow = new QHBoxLayout;
        countRow->setSpacing(8);
        m_count = new QLabel;
        m_count->setObjectName(u"rowCount"_s);
        platform::ui::setTextStyle(m_count, platform::ui::TextSize::inherit, platform::ui::TextWeight::bold);
        countRow->addWidget(m_count);
        m_sure = new Pill(QString(), PillKind::ok);
        m_sure->setObjectName(u"surePill"_s);
        m_check = new Pill(QString(), PillKind::warn);
        m_check->setObjectName(u"checkPill"_s);
        countRow->addWidget(m_sure);
        countRow->addWidget(m_check);
        countRow->addStretch(1);
        content->addLayout(countRow);
        content->addWidget(m_notes);
        content->addWidget(m_missing);
        content->addWidget(m_cards);
        auto *written = new QPushButton(order_intake::tr(u"Γράψε τα προϊόντα"_s));
        written->setObjectName(u"writeProducts"_s);
        connect(written, &QPushButton::clicked, this, [this] { m_page.screen().run(m_controller.addWrittenProducts()); });
        // The phone uses a wide button with text here, the tablet an icon in the heading. Both are
        // kept in the same member, so sync() can show or hide either without knowing the form.
        m_writeProducts = written;
        content->addWidget(written);
        content->addWidget(addRowButton(order_intake::tr(u"Προσθήκη είδους"_s)));
        content->addStretch(1);
        column->addWidget(scroll, 1);
        column->addWidget(divider());
        column->addWidget(actionBar());
        outer->addLayout(column, 1);
    }
    // All four sources lead to the same full refresh, so no handler has to know which part
    // changed. The busy signal is among them because it decides whether the send actions are
    // enabled.
    connect(&m_controller, &OrderPageController::changed, this, &TouchLayout::sync);
    connect(&m_page.header(), &OrderHeaderController::changed, this, &TouchLayout::sync);
    connect(&m_page.sendFlow(), &SendFlow::busyChanged, this, &TouchLayout::sync);
    connect(&m_controller.state(), &AppState::changed, this, &TouchLayout::sync);
    // Both calls need the finished widget tree: restyle() searches the children for buttons, and
    // sync() writes to widgets made by the helpers above.
    restyle();
    sync();
}

QAbstractButton *TouchLayout::headingAction(const QString &name, const QString &icon, const QString &tip)
{
    auto *button = new platform::ui::IconButton(icon, tip);
    button->setObjectName(name);
    return button;
}

// Sets the two title members, so it must run once for each layout. The returned column has no
// parent yet and belongs to the layout the caller adds it to.
QVBoxLayout *TouchLayout::titles(platform::ui::TextSize size)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(m_tablet ? 2 : 0);
    m_title = new ClampedLabel(QString(), 1);
    m_title->setObjectName(u"touchTitle"_s);
    platform::ui::setTextStyle(m_title, size, platform::ui::TextWeight::heavy);
    m_subtitle = new ClampedLabel(QString(), 1);
    m_subtitle->setObjectName(u"touchSubtitle"_s);
    m_subtitle->setProperty("role", u"caption"_s);
    for (QLabel *label : {m_title, m_subtitle}) {
        // The small minimum lets a long name shrink to one shortened line instead of pushing the
        // action icons off the row.
        label->setMinimumWidth(40);
        column->addWidget(label);
    }
    return column;
}

// Adds the icons shared by both headings. The assistant button is not kept in a member, and sync()
// finds it again by its object name.
void TouchLayout::addHeadingActions(QHBoxLayout *row)
{
    QAbstractButton *assistant = headingAction(u"assistant"_s, u"auto_awesome"_s, order_intake::tr(u"Βοηθός AI"_s));
    connect(assistant, &QAbstractButton::clicked, this, [this] {
        ScreenRegistry::instance().open(Screen::assistant, {this, &m_controller.state(), QString(), {}, std::nullopt});
    });
    row->addWidget(assistant, 0, Qt::AlignVCenter);
    if (m_tablet) {
        m_writeProducts =
            headingAction(u"writeProducts"_s, u"edit_note"_s, order_intake::tr(u"Γράψε τα προϊόντα"_s));
        connect(m_writeProducts, &QAbstractButton::clicked, this,
                [this] { m_page.screen().run(m_controller.addWrittenProducts()); });
        row->addWidget(m_writeProducts, 0, Qt::AlignVCenter);
    }
    QAbstractButton *mail =
        headingAction(u"showEmail"_s, u"mark_email_read"_s, order_intake::tr(u"Το email (με χρώματα)"_s));
    connect(mail, &QAbstractButton::clicked, this, [this] { m_page.screen().run(m_page.showEmail()); });
    row->addWidget(mail, 0, Qt::AlignVCenter);
    // Deleting is offered only for scanned orders. This is decided once while building, from the
    // mail the page was opened with.
    if (AppState::isScan(m_controller.mail().id)) {
        QAbstractButton *remove =
            headingAction(u"deleteScan"_s, u"delete_outline"_s,
                          m_tablet ? tipOrLabel(u"Διαγραφή σάρωσης"_s) : order_intake::tr(u"Διαγραφή"_s));
        connect(remove, &QAbstractButton::clicked, this, [this] { m_page.screen().run(m_controller.deleteScan()); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
    }
}

QWidget *TouchLayout::tabletHeading()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addLayout(titles(platform::ui::TextSize::display), 1);
    m_sure = new Pill(QString(), PillKind::ok);
    m_sure->setObjectName(u"surePill"_s);
    m_check = new Pill(QString(), PillKind::warn);
    m_check->setObjectName(u"checkPill"_s);
    row->addWidget(m_sure, 0, Qt::AlignVCenter);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    addHeadingActions(row);
    return box;
}

QWidget *TouchLayout::phoneTitleBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(u"titleBar"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    QAbstractButton *back = headingAction(u"back"_s, u"arrow_back"_s, order_intake::tr(u"Πίσω"_s));
    connect(back, &QAbstractButton::clicked, this, [this] { m_page.closePage(); });
    row->addWidget(back);
    row->addLayout(titles(platform::ui::TextSize::title), 1);
    addHeadingActions(row);
    return bar;
}

QWidget *TouchLayout::headerChips()
{
    // The chips wrap on a narrow screen.
    OrderHeader *header = m_page.lendingHeader(this);
    auto *box = new QWidget;
    box->setObjectName(u"headerChips"_s);
    auto *flow = new platform::ui::FlowLayout(box, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(header->deliveryChip());
    flow->addWidget(header->historyChip());
    return box;
}

QPushButton *TouchLayout::barButton(const QString &name, const QString &icon, const QString &text,
                                    const QString &tip)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    // Only the icon's name is stored here. restyle() draws the picture from it, so the colour can
    // follow a later palette change.
    button->setProperty("iconName", icon);
    button->setFixedHeight(buttonHeight);
    platform::ui::setTip(button, tip);
    // Without text the button becomes a tonal square as wide as it is high. Its tip then serves as
    // the accessible name, because a screen reader would have nothing else to read.
    if (text.isEmpty()) {
        button->setFixedWidth(buttonHeight);
        button->setProperty("tonal", true);
        button->setAccessibleName(tip);
    }
    return button;
}

// Sits at the end of the cards on a phone and in the action bar on a tablet. It is not one of the
// send actions, so it stays enabled for an order without rows.
QPushButton *TouchLayout::addRowButton(const QString &text)
{
    QPushButton *add = barButton(u"addRow"_s, u"add"_s, text, tipOrLabel(u"Προσθήκη είδους"_s));
    connect(add, &QPushButton::clicked, this, [this] { m_page.screen().run(m_controller.addRow()); });
    return add;
}

QWidget *TouchLayout::actionBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(u"actionBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    // Kept untranslated because the help text is looked up by this label. The tablet shows a
    // shorter caption but uses the same help text.
    const QString sendLabel = u"Αποστολή Excel στο γραφείο"_s;
    QPushButton *send =
        barButton(u"send"_s, u"send"_s, order_intake::tr(m_tablet ? u"Αποστολή στο γραφείο"_s : sendLabel),
                  tipOrLabel(sendLabel));
    // Must be set before restyle() runs, which gives filled buttons an icon colour that shows on
    // their background.
    send->setProperty("kind", u"filled"_s);
    QPushButton *pylon = m_tablet ? barButton(u"pylon"_s, u"storage"_s, u"Pylon"_s, tipOrLabel(u"Στο Pylon"_s))
                                  : barButton(u"pylon"_s, u"storage"_s, QString(), order_intake::tr(u"Στο Pylon"_s));
    QPushButton *share = barButton(u"share"_s, u"share"_s, QString(),
                                   order_intake::tr(u"Κοινοποίηση Excel (Viber, WhatsApp…)"_s));
    connect(send, &QPushButton::clicked, this, [this] { m_page.screen().run(m_page.sendFlow().send(false)); });
    connect(share, &QPushButton::clicked, this, [this] { m_page.screen().run(m_page.sendFlow().send(true)); });
    connect(pylon, &QPushButton::clicked, this, [this] { m_page.screen().run(m_page.sendFlow().sendPylon()); });
    if (m_tablet) {
        row->addWidget(addRowButton(order_intake::tr(u"Είδος"_s)));
        row->addWidget(pylon);
        row->addWidget(share);
        row->addWidget(send, 1);
    } else {
        row->addWidget(send, 1);
        row->addWidget(pylon);
        row->addWidget(share);
    }
    // The order matters: sync() reaches the Pylon button by index 1 to hide it when Pylon is not
    // ready. The order on screen is separate and differs between the two forms.
    m_sendActions = {send, pylon, share};
    return bar;
}

// A line that belongs to a row opens that row for editing, and one that was missed starts the
// handling for missed lines. The row wins if both are set, and a line with neither does nothing.
void TouchLayout::linePicked(int line)
{
    const LinePick picked = linePick(*m_lines, line);
    if (picked.row)
        m_page.screen().run(m_controller.edit(*picked.row));
    else if (picked.missing)
        m_page.screen().run(m_controller.missTap(*picked.missing));
}

// Rebuilds the cards from nothing on each sync. The caller must have made sure that an order is
// open.
void TouchLayout::fillCards()
{
    while (QLayoutItem *item = m_cardsLayout->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both have to go. Otherwise old
        // cards would stay visible under the new ones.
        delete item->widget();
        delete item;
    }
    const std::shared_ptr<Order> order = m_controller.order();
    const AppState &state = m_controller.state();
    for (int i = 0; i < order->rows.size(); ++i) {
        const Row &row = order->rows.at(i);
        // Active items get a null badge, so only inactive ones carry the mark.
        auto *card = new RowCard(row, state.isInactive(row) ? m_page.inactiveBadge(i) : nullptr);
        // The index is captured by value and fits the rows as they are now. It stays right only
        // because a reported change builds new cards.
        connect(card, &RowCard::tapped, this, [this, i] { m_page.screen().run(m_controller.edit(i)); });
        m_cardsLayout->addWidget(card);
    }
}

void TouchLayout::sync()
{
    const std::shared_ptr<Order> order = m_controller.order();
    // With no open order the page keeps its last contents, and nothing below has to test the
    // pointer again.
    if (!order)
        return;
    const AppState &state = m_controller.state();
    const MailRead &mail = order->mail;
    const QString customerName = order->customer ? order->customer->name : QString();
    const QString customerCode = order->customer ? order->customer->code : QString();
    const qsizetype rows = order->rows.size();
    const qsizetype toCheck = order->toCheck();

    // The heading falls back from the customer's name to the sender's name, and on a tablet to the
    // sender's address field if both are empty.
    QString title = !customerName.isEmpty() ? customerName : mail.name;
    if (m_tablet && title.isEmpty())
        title = mail.from;
    QStringList about;
    if (!customerCode.isEmpty())
        about.append(customerCode);
    if (!order->orderNo.isEmpty())
        about.append(trf(u"Αρ. {0}"_s, {order->orderNo}));
    // Code and order number appear only when known, but the last part is added regardless: the age
    // of the mail on a tablet, its subject on a phone.
    about.append(m_tablet ? timeAgo(m_controller.mail().date) : mail.subject);
    m_title->setText(title);
    // The label is held to one line, so the tooltip is built from the full title.
    m_title->setToolTip(fullTextTip(title));
    m_subtitle->setText(about.join(u" · "_s));

    // The two pills split the rows between them: 8 rows with 3 to check show 5 and 3. A pill whose
    // count is 0 is hidden, so a fully checked order shows only the first.
    m_sure->setText(countText(rows - toCheck, u"{0} σίγουρα"_s));
    m_sure->setVisible(rows - toCheck > 0);
    // The phone text changes its Greek verb ending with the count: 1 gives "θέλει", 3 gives
    // "θέλουν".
    m_check->setText(m_tablet ? countText(toCheck, u"{0} έλεγχος"_s)
                              : trf(u"{0} θέλ{1} έλεγχο"_s, {QString::number(toCheck),
                                                            order_intake::tr(toCheck == 1 ? u"ει"_s : u"ουν"_s)}));
    m_check->setVisible(toCheck > 0);
    if (m_count)
        m_count->setText(trn(rows, u"{0} είδος"_s, u"{0} είδη"_s, {QString::number(rows)}));
    // Writing the products is offered only for a suite order. On a tablet it also depends on the
    // email pane being switched off in the settings.
    m_writeProducts->setVisible(m_controller.suiteOrder() && (!m_tablet || !state.settings.emailPane));
    for (auto *assistant : findChildren<QAbstractButton *>(u"assistant"_s))
        assistant->setVisible(state.settings.aiAssistant);

    // A sure customer gets the verified icon and a plain label. Otherwise a question icon and a
    // text ask the clerk to tap and confirm, even when a name is already filled in.
    const bool known = order->customerSure;
    m_customer->leading()->setPixmap(platform::ui::icon(known ? u"verified"_s : u"help_outline"_s, 24,
                                                        known ? Status::ok(this) : Status::check(this))
                                         .pixmap(24));
    m_customer->title()->setText(customerName.isEmpty() && !order->customer ? order_intake::tr(u"Διαλέξτε πελάτη"_s)
                                                                            : customerName);
    const QString knownText = order_intake::tr(known ? u"γνωστός πελάτης"_s : u"πατήστε για επιβεβαίωση"_s);
    QStringList customerAbout;
    if (!m_tablet && !customerCode.isEmpty())
        customerAbout.append(trf(u"Κωδ. {0}"_s, {customerCode}));
    customerAbout.append(knownText);
    if (!m_tablet && !order->orderNo.isEmpty())
        customerAbout.append(trf(u"Αρ. {0}"_s, {order->orderNo}));
    m_customer->subtitle()->setText(customerAbout.join(u" · "_s));
    // The tile paints its title through a label, so the accessible name is copied on every refresh
    // to stay equal to what is shown.
    m_customer->setAccessibleName(m_customer->title()->text());

    QStringList notes;
    for (const QString &note : mail.notes)
        notes.append(u"ⓘ "_s + note);
    m_notes->setText(notes.join(u'\n'));
    m_notes->setVisible(!notes.isEmpty());
    platform::ui::setTextStyle(m_notes, platform::ui::TextSize::caption);
    platform::ui::setInk(m_notes, platform::ui::Ink::check);

    const QStringList &missing = m_controller.missLines();
    m_missing->setVisible(!missing.isEmpty());
    if (!missing.isEmpty()) {
        QStringList quoted;
        // The title counts all missed lines but only the first few are quoted: with 5 lines a
        // phone quotes 3 and a tablet 2. The minimum keeps first() within a shorter list.
        for (const QString &line : missing.first(std::min<qsizetype>(m_tablet ? 2 : 3, missing.size())))
            quoted.append(u'«' + line + u'»');
        m_missing->title()->setText(missTitle(missing.size()));
        m_missing->subtitle()->setText(quoted.join(m_tablet ? u"  "_s : u"\n"_s));
        m_missing->setAccessibleName(m_missing->title()->text());
    }

    fillCards();
    if (m_noRows) {
        m_noRows->setVisible(rows == 0);
        m_cards->setVisible(rows > 0);
    }
    // Mirrors the tests at the start of the send flow's actions, so a button is enabled only when
    // its action would not return at once.
    const bool canSend = rows > 0 && !m_page.sendFlow().busy();
    for (QPushButton *action : std::as_const(m_sendActions))
        action->setEnabled(canSend);
    m_sendActions.at(1)->setVisible(state.pylonReady());
    if (m_pane) {
        // The model is given a plain pointer that does not keep the order alive, so every refresh
        // passes the current order again, together with its missed lines.
        m_lines->setOrder(order.get(), missing);
        placePane();
    }
}

// Called only when the pane exists, after a refresh and after a resize. The sum is pane, gap and
// narrowest card: if those were 400, 14 and 500, the pane would appear from a width of 914. The 14
// must equal the spacing added in the constructor.
void TouchLayout::placePane()
{
    // Beside a card too narrow to read, the mail stays in its sheet.
    m_pane->setVisible(m_controller.state().settings.emailPane && width() >= paneWidth + 14 + minCardWidth);
}

void TouchLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The phone form has no pane, so there is nothing to place.
    if (m_pane)
        placePane();
}

void TouchLayout::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The tile fills and drawn icons are stored colours that do not follow the palette by
    // themselves, so they are set again here.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void TouchLayout::restyle()
{
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    m_customer->setFill(theme.scheme.surfaceContainerHigh);
    m_missing->setFill(theme.scheme.errorContainer);
    m_missing->leading()->setPixmap(platform::ui::icon(u"warning_amber"_s, 24, theme.scheme.error).pixmap(24));
    // Finds the bar buttons anywhere below this widget by their stored icon name. Buttons without
    // one, such as the phone's button for writing products, are left as they are.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        const QString icon = button->property("iconName").toString();
        if (!icon.isEmpty()) {
            const bool filled = button->property("kind").toString() == u"filled";
            button->setIcon(platform::ui::icon(icon, 20, filled ? theme.scheme.onPrimary : theme.scheme.primary));
        }
    }
}

} // namespace order_intake

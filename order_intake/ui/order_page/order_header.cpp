/*
 * Builds the customer search with its popup and the two chips, and keeps them in step with the
 * order. Typing or the arrow asks the header controller for customers, which fill m_options and
 * the popup's model; a pick is looked up in m_options by its row and goes back to the controller
 * as a task run by the screen context. Changes return through sync(), connected to the header
 * controller, the page controller and the state's catalogue signal. A row number is all that links
 * popup and m_options, so showOptions() refills both before it opens the popup.
 */
#include "order_intake/ui/order_page/order_header.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/order_page/order_header_controller.h"
#include "order_intake/ui/order_page/order_page_controller.h"
#include "order_intake/ui/tips.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/ui/icons.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

// Also sets how many options show at once: 320 / 40 gives 8 rows before the popup scrolls.
constexpr int optionHeight = 40;
constexpr int optionsWidth = 560;
constexpr int optionsHeight = 320;

// A dense option: the customer's name over its code.
class OptionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {240, optionHeight}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const platform::ui::Scheme &s = platform::ui::themeOf(option.widget).scheme;
        // The view paints its other rows with the same painter, so the font and pen set here must
        // be undone by restore().
        painter->save();
        const QRect row = option.rect;
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            painter->fillRect(row, platform::ui::withAlpha(s.primary, 0.10));
        const QRect text = row.adjusted(12, 3, -12, -3);
        const QString code = index.data(PickerModel::subtitleRole).toString();
        // With a code the name takes the upper half plus 2 pixels: a row of 40 leaves 34 for text,
        // the name gets 34 / 2 + 2 = 19 and the code the rest. Without one the name is centred
        // over the whole height.
        const QRect titleBox = code.isEmpty() ? text : QRect(text.left(), text.top(), text.width(), text.height() / 2 + 2);
        QFont title = option.font;
        painter->setFont(title);
        painter->setPen(s.onSurface);
        painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        if (!code.isEmpty()) {
            QFont small = option.font;
            // The floor of 9 also covers a font sized in points, for which pixelSize() is -1.
            small.setPixelSize(qMax(9, option.font.pixelSize() - 2));
            painter->setFont(small);
            painter->setPen(s.onSurfaceVariant);
            painter->drawText(QRect(text.left(), titleBox.bottom(), text.width(), text.bottom() - titleBox.bottom()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(small).elidedText(code, Qt::ElideRight, text.width()));
        }
        painter->restore();
    }
};

// An outlined chip with a leading icon that starts an action.
class ActionChip : public QAbstractButton
{
public:
    ActionChip(const QString &icon, const QString &text)
        : m_icon(icon)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    // The 52 holds the 34 before the text and the 12 after it that paintEvent() keeps free, with 6
    // to spare for the box's inset and the heavier weight the text is drawn in. Change these
    // numbers together, or the label is cut at its own preferred size.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 52, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const platform::ui::Theme theme = platform::ui::themeOf(this);
        const platform::ui::Scheme &s = theme.scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel outline on whole pixels and inside the widget,
        // where it would otherwise be blurred or clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(hasFocus() ? s.primary : s.outlineVariant, hasFocus() ? 2 : 1));
        painter.setBrush(underMouse() && isEnabled() ? QBrush(platform::ui::withAlpha(s.onSurface, 0.06))
                                                     : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(box, theme.radius.chip, theme.radius.chip);
        const QColor ink = isEnabled() ? s.onSurfaceVariant : platform::ui::withAlpha(s.onSurface, 0.38);
        platform::ui::paintIcon(painter, QRectF(box.left() + 10, box.center().y() - 9, 18, 18), m_icon,
                                isEnabled() ? s.primary : ink);
        painter.setPen(ink);
        QFont font = painter.font();
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        // The text starts at 34: 10 before the icon, 18 for the icon and 6 after it. The elide
        // width takes off the same 34 and the 12 at the right.
        painter.drawText(box.adjusted(34, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(box.width()) - 46));
    }

private:
    QString m_icon;
};

} // namespace

// The stack, its two pages and the chips are made without a parent and adopted by the stack and
// the layouts below; the completer and the action belong to the header. When another layout takes
// the parts away, the header must still live, because their connections, the options and the event
// filter stay with it.
OrderHeader::OrderHeader(OrderHeaderController &header, platform::ui::ScreenContext &screen, QWidget *parent)
    : QWidget(parent)
    , m_header(header)
    , m_screen(screen)
    , m_customer(new QStackedWidget)
    , m_readOnly(new QLabel)
    , m_search(new QLineEdit)
    , m_completer(new QCompleter(this))
    , m_drop(new QAction(this))
    , m_delivery(new ActionChip(u"local_shipping"_s, QString()))
    , m_history(new ActionChip(u"history"_s, order_intake::tr(u"Ιστορικό πελάτη"_s)))
{
    setObjectName(u"orderHeader"_s);
    m_customer->setObjectName(u"customerField"_s);
    m_readOnly->setObjectName(u"customerBox"_s);
    m_readOnly->setProperty("role", u"field"_s);
    m_readOnly->setFrameShape(QFrame::StyledPanel);
    m_readOnly->setContentsMargins(8, 4, 8, 4);
    m_search->setObjectName(u"customerSearch"_s);
    m_search->setPlaceholderText(order_intake::tr(u"Γράψτε για αναζήτηση"_s));
    m_search->setAccessibleName(order_intake::tr(u"Πελάτης"_s));
    m_drop->setObjectName(u"customerDropDown"_s);
    m_drop->setToolTip(order_intake::tr(u"Πελάτες"_s));
    m_search->addAction(m_drop, QLineEdit::TrailingPosition);
    connect(m_drop, &QAction::triggered, this, &OrderHeader::showOptions);
    m_customer->addWidget(m_readOnly);
    m_customer->addWidget(m_search);

    // The completer is attached with setWidget(), not with the field's setCompleter(), so it does
    // not react to typing by itself; showOptions() decides when it opens and with which rows.
    m_completer->setWidget(m_search);
    m_completer->setModel(&m_model);
    // The controller has filtered already, by code as well as name. A second filter here would
    // drop customers found by their code and shift the rows away from their positions in
    // m_options.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(optionsHeight / optionHeight);
    m_completer->popup()->setObjectName(u"customerOptions"_s);
    m_completer->popup()->setItemDelegate(new OptionDelegate(m_completer->popup()));
    connect(m_search, &QLineEdit::textEdited, this, &OrderHeader::showOptions);
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) {
                // The completion is unfiltered, so the row is the position in m_options; the check
                // keeps a row outside the list from being read.
                if (index.row() >= 0 && index.row() < m_options.size())
                    m_screen.run(choose(m_options.at(index.row())));
            });
    // Enter with the options closed takes the first one, as the highlighted one.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // An open popup handles Enter itself and reports it through activated; going on here would
        // choose a second time.
        if (m_completer->popup()->isVisible())
            return;
        // Asked for again, since m_options may date from an earlier text. No match leaves the
        // order as it is.
        m_options = m_header.options(m_search->text());
        if (!m_options.isEmpty())
            m_screen.run(choose(m_options.first()));
    });

    m_delivery->setObjectName(u"deliveryChip"_s);
    connect(m_delivery, &QAbstractButton::clicked, this, [this] { m_screen.run(m_header.pickDelivery()); });
    m_history->setObjectName(u"historyChip"_s);
    tipped(u"Ιστορικό πελάτη"_s, m_history);
    connect(m_history, &QAbstractButton::clicked, this, [this] {
        // The customer is read at the moment of the click, so the request is for the order's
        // present customer and not for a name being typed in the field.
        const std::shared_ptr<Order> &order = m_header.page().order();
        if (order && order->customer)
            Q_EMIT historyRequested(*order->customer);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_customer);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(m_delivery);
    chips->addWidget(m_history);
    chips->addStretch(1);
    layout->addLayout(chips);

    // The filter watches the field and not the header, because a header that only lends its parts
    // stays hidden and gets no show or resize of its own.
    m_customer->installEventFilter(this);
    connect(&header, &OrderHeaderController::changed, this, &OrderHeader::sync);
    connect(&header.page(), &OrderPageController::changed, this, &OrderHeader::sync);
    connect(&header.page().state(), &AppState::catalogueChanged, this, &OrderHeader::sync);
    // The signals tell only of later changes, so the first state is drawn here.
    sync();
}

// Redraws all the parts from the order and the state. It runs on each signal and on each show or
// resize of the field, so it must stay repeatable and must not overwrite what the clerk is typing.
void OrderHeader::sync()
{
    const std::shared_ptr<Order> &order = m_header.page().order();
    const std::optional<Customers> &customers = m_header.page().state().customers;
    // A customers file without customers counts as none: a search over it could offer nothing, so
    // the read-only box is shown.
    const bool searchable = customers && !customers->list().isEmpty();
    m_customer->setCurrentWidget(searchable ? static_cast<QWidget *>(m_search) : m_readOnly);
    // Drawn in the theme the header is shown in.
    m_drop->setIcon(platform::ui::icon(u"arrow_drop_down"_s, 20, platform::ui::themeOf(this).scheme.onSurfaceVariant));
    const std::optional<Customer> customer = order ? order->customer : std::nullopt;
    const QString name = customer ? customer->name : QString();
    // A new customer shows at once; text being typed stays.
    if (customer != m_shown || (m_search->text().isEmpty() && !name.isEmpty())) {
        // An emptied field comes here too, so the order's customer returns to it at the next sync.
        // With customer A shown and "ab" being typed, neither condition holds and the text stays.
        m_shown = customer;
        m_search->setText(name);
    }
    if (order) {
        // The first name there is wins: the order's customer, then the sender's name, then the
        // sender's address.
        const QString shown = !name.isEmpty()        ? name
                              : !order->mail.name.isEmpty() ? order->mail.name
                                                            : order->mail.from;
        // The 16 are the box's margins of 8 on each side. Before the first layout the width can be
        // tiny, so at least 40 pixels are assumed; the resize brings the final cut, and the
        // tooltip keeps the full name.
        m_readOnly->setText(
            m_readOnly->fontMetrics().elidedText(shown, Qt::ElideRight, qMax(40, m_readOnly->width() - 16)));
        m_readOnly->setToolTip(shown);
        m_delivery->setText(OrderHeaderController::deliveryLabel(*order));
        platform::ui::setTip(m_delivery, OrderHeaderController::deliveryTip(*order));
        m_delivery->updateGeometry();
    }
    m_delivery->setEnabled(order != nullptr);
    m_history->setEnabled(order && order->customer);
}

bool OrderHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_customer && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        sync();
    // The event is only observed and goes on to the field as usual.
    return QWidget::eventFilter(watched, event);
}

void OrderHeader::showOptions()
{
    m_options = m_header.options(m_search->text());
    QList<std::pair<QString, QString>> rows;
    rows.reserve(m_options.size());
    for (const Customer &customer : std::as_const(m_options))
        rows.append({customer.name, customer.code});
    m_model.setRows(rows);
    if (m_options.isEmpty()) {
        // An older list may still be open from the previous letter; it must not stay beside a text
        // that matches nobody.
        m_completer->popup()->hide();
        return;
    }
    // An empty prefix keeps the typed text out of the completer's own matching.
    m_completer->setCompletionPrefix(QString());
    // The rectangle is in the field's coordinates and the popup opens below it, as wide as the
    // field up to the limit: a field of 700 gives 560, one of 400 gives 400.
    m_completer->complete(QRect(0, 0, qMin(optionsWidth, m_search->width()), m_search->height()));
    // The first option is made current so that Enter takes it without an arrow key.
    m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
}

// Takes its own copy of the customer, because m_options can be filled anew while the controller
// waits for an answer or for the new match.
QCoro::Task<> OrderHeader::choose(Customer customer)
{
    m_completer->popup()->hide();
    // Shown before the controller is done, which may first put a question to the clerk.
    m_search->setText(customer.name);
    const platform::LifetimeGuard alive(this);
    // False when the header was destroyed during the wait; its fields must not be touched then.
    if (!co_await alive(m_header.chooseCustomer(customer)))
        co_return;
    // The field shows the order's customer, the chosen one unless the clerk gave the choice up.
    const std::shared_ptr<Order> &order = m_header.page().order();
    m_search->setText(order && order->customer ? order->customer->name : QString());
}

} // namespace order_intake

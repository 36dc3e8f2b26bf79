#include "order_intake/ui/order_page/desk_layout.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/models/mail_lines_model.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/clamped_label.h"
#include "order_intake/ui/order_page/desk_table.h"
#include "order_intake/ui/order_page/email_pane.h"
#include "order_intake/ui/order_page/order_page_controller.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/chips.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/text_style.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

const QString boxUnit = u"ΚΙΒ"_s;
const QString pieceUnit = u"ΤΕΜ"_s;

// The strip between the card and the pane: dragging it sideways reports each move.
class SplitHandle : public QWidget
{
    Q_OBJECT

public:
    explicit SplitHandle(std::function<void(int)> moved)
        : m_moved(std::move(moved))
    {
        setObjectName(u"splitter"_s);
        setFixedWidth(DeskLayout::splitterWidth);
        setCursor(Qt::SplitHCursor);
    }

protected:
    // A short grip in the middle shows where to take it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(platform::ui::themeOf(this).scheme.outlineVariant);
        painter.drawRoundedRect(QRectF(width() / 2.0 - 1.5, height() / 2.0 - 16, 3, 32), 1.5, 1.5);
    }
    void mousePressEvent(QMouseEvent *event) override { m_last = event->globalPosition().toPoint().x(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int x = event->globalPosition().toPoint().x();
        m_moved(x - m_last);
        m_last = x;
    }

private:
    std::function<void(int)> m_moved;
    int m_last = 0;
};

QLabel *label(const QString &text)
{
    auto *made = new QLabel(order_intake::tr(text));
    platform::ui::setTextStyle(made, platform::ui::TextSize::inherit, platform::ui::TextWeight::semibold);
    return made;
}

} // namespace

DeskLayout::DeskLayout(OrderPageController &controller, platform::ui::ScreenContext &screen, DeskParts parts,
                       QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_screen(screen)
    , m_parts(std::move(parts))
    , m_scroll(new QScrollArea)
    , m_content(new QWidget)
    , m_title(new ClampedLabel(QString(), 1))
    , m_subtitle(new ClampedLabel(QString(), 1))
    , m_sure(new Pill(QString(), PillKind::ok))
    , m_check(new Pill(QString(), PillKind::warn))
    , m_customerStatus(new QLabel)
    , m_orderNo(new QLineEdit)
    , m_paneChip(new platform::ui::Chip(order_intake::tr(u"Το email δίπλα"_s)))
    , m_notes(new QLabel)
    , m_banner(new QFrame)
    , m_bannerText(new QLabel)
    , m_rows(new DeskRowsModel(m_controller, this))
    , m_table(new DeskTable(m_rows))
    , m_pylon(nullptr)
    , m_export(nullptr)
    , m_splitter(new SplitHandle([this](int dx) { dragSplitter(dx); }))
    , m_lines(new MailLinesModel(this))
    , m_pane(new EmailPane(m_controller.state(), m_controller.mail(), m_controller.order()->mail, m_lines))
{
    setObjectName(u"deskLayout"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setObjectName(u"deskScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll);

    auto *card = new QFrame;
    card->setObjectName(u"orderCard"_s);
    card->setProperty("card", true);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    column->addWidget(heading());
    column->addWidget(customerRow());
    column->addWidget(orderNoRow());
    column->addWidget(m_table, 1);
    m_notes->setObjectName(u"notes"_s);
    m_notes->setWordWrap(true);
    column->addWidget(m_notes);
    m_banner->setObjectName(u"missBanner"_s);
    auto *banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(12, 8, 12, 8);
    banner->setSpacing(10);
    auto *warning = new QLabel;
    warning->setPixmap(platform::ui::icon(u"warning"_s, 20, platform::ui::themeOf(m_screen.page()).scheme.error).pixmap(20));
    banner->addWidget(warning, 0, Qt::AlignTop);
    m_bannerText->setObjectName(u"missText"_s);
    m_bannerText->setWordWrap(true);
    banner->addWidget(m_bannerText, 1);
    column->addWidget(m_banner);
    column->addWidget(toolbar());
    column->addWidget(sendActions());

    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(0);
    row->addWidget(card, 1);
    row->addWidget(m_splitter);
    row->addWidget(m_pane);

    connect(m_table, &DeskTable::picked, this, [this](int at) { m_controller.pick(at); });
    connect(m_table, &DeskTable::cellDoubleClicked, this, &DeskLayout::doubleClicked);
    connect(m_table, &DeskTable::deleteRequested, this, [this] { m_controller.deleteRow(); });
    connect(m_table, &DeskTable::changeItemRequested, this, [this] { m_screen.run(m_controller.changeItem()); });
    connect(m_table, &DeskTable::alternativeRequested, this,
            [this](int at) { m_screen.run(m_controller.takeAlternative(at)); });
    connect(m_pane, &EmailPane::lineClicked, this, &DeskLayout::linePicked);
    connect(&m_controller, &OrderPageController::changed, this, &DeskLayout::sync);
    connect(&m_controller.state(), &AppState::settingsChanged, this, &DeskLayout::sync);
    sync();
}

DeskLayout::~DeskLayout() = default;

QWidget *DeskLayout::heading()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title->setObjectName(u"deskTitle"_s);
    platform::ui::setTextStyle(m_title, platform::ui::TextSize::display, platform::ui::TextWeight::heavy);
    titles->addWidget(m_title);
    m_subtitle->setObjectName(u"deskSubtitle"_s);
    m_subtitle->setProperty("role", u"caption"_s);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    m_sure->setObjectName(u"surePill"_s);
    m_check->setObjectName(u"checkPill"_s);
    row->addWidget(m_sure, 0, Qt::AlignVCenter);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    if (AppState::isScan(m_controller.mail().id)) {
        const QString tip = tipFor(u"Διαγραφή σάρωσης"_s);
        auto *remove = new platform::ui::IconButton(u"delete_outline"_s,
                                                    tip.isEmpty() ? order_intake::tr(u"Διαγραφή σάρωσης"_s) : tip);
        remove->setObjectName(u"deleteScan"_s);
        connect(remove, &QToolButton::clicked, this, [this] { m_screen.run(m_controller.deleteScan()); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
    }
    return box;
}

QWidget *DeskLayout::customerRow()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(label(u"Πελάτης"_s));
    QWidget *field = m_parts.customerField;
    if (!field) {
        m_customerBox = new QLineEdit;
        m_customerBox->setObjectName(u"customerBox"_s);
        m_customerBox->setReadOnly(true);
        field = m_customerBox;
    }
    row->addWidget(field, 1);
    m_customerStatus->setObjectName(u"customerStatus"_s);
    row->addWidget(m_customerStatus);
    return box;
}

QWidget *DeskLayout::orderNoRow()
{
    auto *box = new QWidget;
    auto *flow = new platform::ui::FlowLayout(box, 10);
    flow->addWidget(label(u"Αρ. παραγγελίας"_s));
    m_orderNo->setObjectName(u"orderNo"_s);
    m_orderNo->setFixedWidth(170);
    m_orderNo->setAccessibleName(order_intake::tr(u"Αρ. παραγγελίας"_s));
    m_orderNo->installEventFilter(this);
    connect(m_orderNo, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_orderNoTouched = true;
        m_controller.setOrderNo(text);
    });
    flow->addWidget(m_orderNo);
    if (m_parts.deliveryChip)
        flow->addWidget(m_parts.deliveryChip);
    if (m_parts.historyButton)
        flow->addWidget(m_parts.historyButton);
    m_paneChip->setObjectName(u"paneChip"_s);
    m_paneChip->setCheckable(true);
    platform::ui::setTip(m_paneChip, order_intake::tr(u"Δείχνει ή κρύβει το email δεξιά από τον πίνακα."_s));
    connect(m_paneChip, &QAbstractButton::clicked, this, &DeskLayout::togglePane);
    flow->addWidget(m_paneChip);
    return box;
}

bool DeskLayout::eventFilter(QObject *watched, QEvent *event)
{
    // Once the clerk places the cursor in the field, the order no longer overwrites it.
    if (watched == m_orderNo && event->type() == QEvent::FocusIn)
        m_orderNoTouched = true;
    return QWidget::eventFilter(watched, event);
}

QPushButton *DeskLayout::toolButton(const QString &icon, const QString &label, const QString &tip)
{
    auto *button = new QPushButton(order_intake::tr(label));
    button->setProperty("kind", u"text"_s);
    button->setIcon(platform::ui::icon(icon, 18, platform::ui::themeOf(m_screen.page()).scheme.primary));
    platform::ui::setTip(button, tip);
    return button;
}

QWidget *DeskLayout::toolbar()
{
    auto *box = new QWidget;
    box->setObjectName(u"rowToolbar"_s);
    auto *flow = new platform::ui::FlowLayout(box, 6);
    const struct
    {
        const char16_t *name;
        const char16_t *icon;
        const char16_t *label;
        QString tip;
        std::function<void()> act;
    } buttons[] = {
        {u"changeItem", u"swap_horiz", u"Αλλαγή είδους", tipFor(u"Αλλαγή είδους"_s),
         [this] { m_screen.run(m_controller.changeItem()); }},
        {u"quantity", u"edit", u"Ποσότητα", order_intake::tr(u"Αλλάζει την ποσότητα της επιλεγμένης γραμμής."_s),
         [this] { m_screen.run(m_controller.changeQty()); }},
        {u"toggleUnit", u"sync_alt", u"ΤΕΜ / ΚΙΒ",
         order_intake::tr(u"Αλλάζει τη μονάδα της γραμμής: τεμάχια ή κιβώτια."_s), [this] { m_controller.toggleUnit(); }},
        {u"confirm", u"check_circle", u"Σωστό",
         order_intake::tr(u"Επιβεβαιώνει τη γραμμή (γίνεται πράσινη). Η εφαρμογή το θυμάται."_s),
         [this] { m_controller.confirm(); }},
    };
    for (const auto &entry : buttons) {
        QPushButton *button =
            toolButton(QString::fromUtf16(entry.icon), QString::fromUtf16(entry.label), entry.tip);
        button->setObjectName(QString::fromUtf16(entry.name));
        connect(button, &QPushButton::clicked, this, entry.act);
        flow->addWidget(button);
    }
    QPushButton *more = toolButton(u"more_horiz"_s, u"Περισσότερα"_s, QString());
    more->setObjectName(u"more"_s);
    tipped(u"Περισσότερα"_s, more);
    connect(more, &QPushButton::clicked, this, [this, more] { showMore(more); });
    flow->addWidget(more);
    return box;
}

void DeskLayout::showMore(QPushButton *button)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"moreMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A click on the button while the menu is open only closes it.
    menu->setAttribute(Qt::WA_NoMouseReplay);
    if (m_controller.suiteOrder())
        menu->addAction(order_intake::tr(u"Γράψε τα προϊόντα"_s),
                        [this] { m_screen.run(m_controller.addWrittenProducts()); });
    menu->addAction(order_intake::tr(u"Προσθήκη είδους"_s), [this] { m_screen.run(m_controller.addRow()); });
    menu->addAction(order_intake::tr(u"Διαγραφή γραμμής (Delete)"_s), [this] { m_controller.deleteRow(); });
    menu->addSeparator();
    menu->addAction(order_intake::tr(u"Κείμενο email"_s), [this] {
        if (m_parts.showText)
            m_parts.showText();
    });
    if (!m_controller.state().settings.officeEmail.isEmpty()) {
        QAction *office = menu->addAction(order_intake::tr(u"Αποστολή στο γραφείο (email)"_s), [this] {
            if (m_parts.sendOffice)
                m_parts.sendOffice();
        });
        office->setEnabled(canSend() && m_parts.sendOffice);
    }
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

QWidget *DeskLayout::sendActions()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    const platform::ui::Scheme &scheme = platform::ui::themeOf(m_screen.page()).scheme;
    m_pylon = new QPushButton(order_intake::tr(u"Στο Pylon"_s));
    m_pylon->setObjectName(u"pylon"_s);
    m_pylon->setIcon(platform::ui::icon(u"upload"_s, 18, scheme.primary));
    tipped(u"Στο Pylon"_s, m_pylon);
    connect(m_pylon, &QPushButton::clicked, this, [this] {
        if (m_parts.sendPylon)
            m_parts.sendPylon();
    });
    row->addWidget(m_pylon);
    m_export = new QPushButton(order_intake::tr(u"Εξαγωγή Excel"_s));
    m_export->setObjectName(u"export"_s);
    m_export->setProperty("kind", u"filled"_s);
    m_export->setIcon(platform::ui::icon(u"table_view"_s, 18, scheme.onPrimary));
    tipped(u"Εξαγωγή Excel"_s, m_export);
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_parts.exportOrder)
            m_parts.exportOrder();
    });
    row->addWidget(m_export);
    return box;
}

bool DeskLayout::canSend() const
{
    const std::shared_ptr<Order> &order = m_controller.order();
    return order && !order->rows.isEmpty() && !(m_parts.busy && m_parts.busy());
}

int DeskLayout::minimumContentWidth() const
{
    return m_controller.state().settings.emailPane ? m_paneWidth + minCardWidth + splitterWidth : minCardWidth;
}

void DeskLayout::dragSplitter(int dx)
{
    const int width = std::clamp(m_paneWidth - dx, minPaneWidth, maxPaneWidth);
    if (width == m_paneWidth)
        return;
    m_paneWidth = width;
    sync();
}

void DeskLayout::togglePane(bool shown)
{
    AppState &state = m_controller.state();
    state.settings.emailPane = shown;
    sync();
    m_screen.run(state.saveSettings());
}

void DeskLayout::doubleClicked(int row, int column)
{
    switch (column) {
    case DeskRowsModel::piecesColumn:
        m_screen.run(m_controller.changeQty(pieceUnit));
        break;
    case DeskRowsModel::boxesColumn:
        m_screen.run(m_controller.changeQty(boxUnit));
        break;
    case DeskRowsModel::perBoxColumn:
        m_screen.run(m_controller.setPerBox());
        break;
    default:
        m_screen.run(m_controller.changeItem(row));
        break;
    }
}

void DeskLayout::linePicked(int line)
{
    const LinePick picked = linePick(*m_lines, line);
    if (picked.row) {
        m_controller.pick(*picked.row);
        m_table->setFocus(Qt::OtherFocusReason);
    } else if (picked.missing) {
        m_screen.run(m_controller.missTap(*picked.missing));
    }
}

void DeskLayout::sync()
{
    const std::shared_ptr<Order> order = m_controller.order();
    if (!order)
        return;
    const AppState &state = m_controller.state();
    const MailRead &mail = order->mail;
    const bool paneShown = state.settings.emailPane;

    const QString customerName = order->customer ? order->customer->name : QString();
    m_title->setText(!customerName.isEmpty() ? customerName : !mail.name.isEmpty() ? mail.name : mail.from);
    QStringList about;
    if (order->customer && !order->customer->code.isEmpty())
        about.append(trf(u"Πελάτης {0}"_s, {order->customer->code}));
    if (!order->orderNo.isEmpty())
        about.append(trf(u"Αρ. παραγγελίας {0}"_s, {order->orderNo}));
    about.append(timeAgo(m_controller.mail().date));
    m_subtitle->setText(about.join(u" · "_s));
    const qsizetype toCheck = order->toCheck();
    const qsizetype sure = order->rows.size() - toCheck;
    m_sure->setText(trf(u"{0} σίγουρα"_s, {QString::number(sure)}));
    m_sure->setVisible(sure > 0);
    m_check->setText(trn(toCheck, u"{0} θέλει έλεγχο"_s, u"{0} θέλουν έλεγχο"_s, {QString::number(toCheck)}));
    m_check->setVisible(toCheck > 0);

    if (m_customerBox)
        m_customerBox->setText(!customerName.isEmpty() ? customerName : !mail.name.isEmpty() ? mail.name : mail.from);
    const bool known = order->customerSure;
    if (m_customerKnown != known) {
        m_customerKnown = known;
        m_customerStatus->setPixmap(platform::ui::icon(known ? u"verified"_s : u"help_outline"_s, 20,
                                                       known ? Status::ok(this) : Status::check(this))
                                        .pixmap(20));
    }
    QString hint = m_parts.customerHint ? m_parts.customerHint() : QString();
    if (hint.isEmpty()) {
        hint = order_intake::tr(known               ? u"Γνωστός πελάτης (από το email του)"_s
                                : !order->customer ? u"Διαλέξτε πελάτη"_s
                                                   : u"Ελέγξτε τον πελάτη"_s);
    }
    platform::ui::setTip(m_customerStatus, hint);
    // Until the clerk works in the field it follows the order.
    if (!m_orderNoTouched && m_orderNo->text() != order->orderNo)
        m_orderNo->setText(order->orderNo);
    m_paneChip->setChecked(paneShown);

    QStringList notes;
    for (const QString &note : mail.notes)
        notes.append(u"ⓘ "_s + note);
    m_notes->setText(notes.join(u'\n'));
    m_notes->setVisible(!notes.isEmpty());
    platform::ui::setTextStyle(m_notes, platform::ui::TextSize::caption);
    platform::ui::setInk(m_notes, platform::ui::Ink::check);
    const QStringList &missing = m_controller.missLines();
    m_banner->setVisible(!missing.isEmpty());
    if (!missing.isEmpty()) {
        QStringList quoted;
        for (const QString &line : missing.first(std::min<qsizetype>(3, missing.size())))
            quoted.append(u'«' + line + u'»');
        m_bannerText->setText(trf(u"{0}: {1}{2}. Πατήστε την κόκκινη γραμμή στο email για να διαλέξετε είδος."_s,
                                  {OrderPageController::missText(missing.size()), quoted.join(u", "_s),
                                   missing.size() > 3 ? u" …"_s : QString()}));
    }

    const std::optional<int> selected = m_controller.selected();
    m_rows->setMailColumn(!paneShown);
    m_table->setSelectedRow(selected);
    m_table->viewport()->update();
    m_lines->setOrder(order.get(), missing);
    m_lines->setSelectedRow(selected);

    const bool ready = canSend();
    m_pylon->setEnabled(ready);
    m_export->setEnabled(ready && m_parts.exportOrder);

    m_splitter->setVisible(paneShown);
    m_pane->setVisible(paneShown);
    m_pane->setFixedWidth(m_paneWidth);
    m_content->setMinimumWidth(minimumContentWidth());
}

} // namespace order_intake

#include "desk_layout.moc"

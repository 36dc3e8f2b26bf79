/*
 * Builds the two touch home screens, a tablet layout with an order open beside its list and a
 * phone layout with a bottom bar, from shared helpers for the search field, chips, banners and
 * navigation. Neither layout keeps the filter or the selection itself: taps go to HomeController
 * or its HomeUi, and the change signals of the controller and of AppState lead back to sync(),
 * which rewrites what is shown. sync() therefore runs often and must give the same result when
 * repeated. Each constructor ends with a sync() call, once the widgets it fills are in place.
 */
#include "order_intake/ui/home/home_layouts.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/app/update.h"
#include "order_intake/models/mail_filter_model.h"
#include "order_intake/models/mail_list_model.h"
#include "order_intake/ui/desktop/mail_list.h"
#include "order_intake/ui/desktop/sidebar.h"
#include "order_intake/ui/home/home_controller.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/order_page/touch_layout.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/chips.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/fab.h"
#include "platform/ui/text_style.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// How long a press on a row must last before HomeMailList takes it as a long press rather than a
// tap.
constexpr std::chrono::milliseconds holdFor{600};

// The company's logo, else the brand mark, in a square.
class BrandMark : public QWidget
{
public:
    // The bytes are decoded once, here. Missing bytes and bytes that QImage can't read both leave
    // m_logo null, which makes paintEvent draw the brand mark instead.
    BrandMark(const std::optional<QByteArray> &logo, int side)
    {
        if (logo)
            m_logo = QImage::fromData(*logo);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_logo.isNull()) {
            paintBrand(painter, QRectF(rect()), platform::ui::themeOf(this).roles);
            return;
        }
        // The logo keeps its proportions and is centred in what is left: a 200 by 100 logo in a 48
        // square becomes 48 by 24 and is drawn 12 pixels down.
        const QImage scaled = m_logo.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPointF((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0), scaled);
    }

private:
    QImage m_logo;
};

// The search field of both layouts, with its clear button while it holds text.
QLineEdit *searchField(HomeController &controller)
{
    // The field starts with the controller's search text, so a newly built layout shows the filter
    // already in force. The text is set before textChanged is connected, so building the field
    // does not call setSearch.
    auto *field = new QLineEdit(controller.search());
    field->setObjectName(u"search"_s);
    field->setPlaceholderText(order_intake::tr(u"Αναζήτηση πελάτη ή θέματος"_s));
    // The trailing action added below does this job, with its own icon, object name and tool tip.
    field->setClearButtonEnabled(false);
    const QColor muted = platform::ui::themeOf(field).scheme.onSurfaceVariant;
    field->addAction(platform::ui::icon(u"search"_s, 20, muted), QLineEdit::LeadingPosition);
    QAction *clear = field->addAction(platform::ui::icon(u"close"_s, 18, muted), QLineEdit::TrailingPosition);
    clear->setObjectName(u"clearSearch"_s);
    clear->setToolTip(order_intake::tr(u"Καθαρισμός αναζήτησης"_s));
    clear->setVisible(!field->text().isEmpty());
    // Clearing goes through textChanged like typing does, so the handler below both hides this
    // action and empties the controller's search.
    QObject::connect(clear, &QAction::triggered, field, [field] { field->clear(); });
    QObject::connect(field, &QLineEdit::textChanged, field, [&controller, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        controller.setSearch(text);
    });
    return field;
}

// The refresh button; light, in white for a dark band.
QWidget *refreshButton(HomeController &controller, platform::ui::ScreenContext &screen, bool light = false)
{
    // A tip from tipFor wins; the plain label stands in when there is none, because the same text
    // is also used as the button's name.
    QString tip = tipFor(u"Ανανέωση"_s);
    if (tip.isEmpty())
        tip = order_intake::tr(u"Ανανέωση"_s);
    QAbstractButton *button = nullptr;
    if (light) {
        auto *white = new QToolButton;
        white->setAutoRaise(true);
        white->setIcon(platform::ui::icon(u"refresh"_s, 24, platform::ui::themeOf(screen.page()).roles.onBrand));
        white->setIconSize(QSize(24, 24));
        white->setFixedSize(40, 40);
        white->setAccessibleName(tip);
        platform::ui::setTip(white, tip);
        button = white;
    } else {
        button = new platform::ui::IconButton(u"refresh"_s, tip);
    }
    button->setObjectName(u"refresh"_s);
    // refresh() returns a task that the screen runs. The layouts' sync() disables the button while
    // the state is busy, so a second tap can't start another refresh during that time.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [&controller, &screen] { screen.run(controller.state().refresh()); });
    return button;
}

// The chips that set the controller's filter. Only the label of the middle chip differs between
// the layouts; the caller passes it untranslated, as it goes through tr() here.
QWidget *chipRow(HomeController &controller, const QString &allLabel)
{
    auto *box = new QWidget;
    box->setObjectName(u"chips"_s);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // A QButtonGroup is exclusive by default, so checking one chip unchecks the others.
    auto *group = new QButtonGroup(box);
    const std::pair<HomeChip, QString> chips[] = {{HomeChip::orders, order_intake::tr(u"Παραγγελίες"_s)},
                                                  {HomeChip::all, order_intake::tr(allLabel)},
                                                  {HomeChip::sent, order_intake::tr(u"Στάλθηκαν"_s)}};
    for (const auto &[chip, label] : chips) {
        auto *button = new platform::ui::Chip(label);
        button->setObjectName(u"chip%1"_s.arg(int(chip)));
        button->setChecked(controller.chip() == chip);
        group->addButton(button);
        QObject::connect(button, &QAbstractButton::clicked, &controller, [&controller, chip] { controller.setChip(chip); });
        // The controller holds the truth: a chip set from elsewhere is checked here too. The
        // button is the context object, so the connection ends with it although the controller
        // lives on.
        QObject::connect(&controller, &HomeController::changed, button,
                         [button, &controller, chip] { button->setChecked(controller.chip() == chip); });
        row->addWidget(button);
    }
    row->addStretch(1);
    return box;
}

// One notice above the list, as plain data: bannersOf decides which are due and fillBanners turns
// them into tiles.
struct Banner
{
    // Becomes the tile's object name.
    QString name;
    QString icon;
    QString title;
    // May be empty; the tile then hides its second line.
    QString subtitle;
    QColor color;
    // Empty for a banner that only informs; its tile gets no chevron and no click handler.
    std::function<void()> action;
};

// The banners the state calls for, in their order.
QList<Banner> bannersOf(HomeController &controller, const QWidget *shownIn, bool phone)
{
    // The order of the checks is the order on screen: update, start, error, warning. Without a
    // catalog and with a failed read, for example, the start banner stands above the error.
    const AppState &state = controller.state();
    const platform::ui::Scheme scheme = platform::ui::themeOf(shownIn).scheme;
    QList<Banner> banners;
    if (state.update) {
        banners.append({u"updateBanner"_s, u"system_update"_s, trf(u"Νέα έκδοση {0}"_s, {state.update->version}),
                        phone ? order_intake::tr(u"Πατήστε για ενημέρωση"_s) : QString(), scheme.primaryContainer,
                        [&controller] { controller.ui().open(Screen::update); }});
    }
    // Without a catalog the user is sent to the settings. The phone splits the text into a title
    // and a subtitle, while the tablet has one line and no subtitle.
    if (!state.catalog) {
        banners.append(
            {u"startBanner"_s, u"rocket_launch"_s,
             order_intake::tr(phone ? u"Ξεκινήστε από τις Ρυθμίσεις"_s
                                    : u"Ξεκινήστε: ορίστε κατάλογο και email στις Ρυθμίσεις"_s),
             phone ? order_intake::tr(u"Ορίστε τον κατάλογο ειδών του ERP και τον λογαριασμό email σας."_s) : QString(),
             scheme.primaryContainer, [&controller] { controller.ui().open(Screen::settings); }});
    }
    // A failed read in the error colour; accounts that failed while others
    // were read only on the phone, which has no status line for them.
    if (state.error)
        banners.append({u"errorBanner"_s, u"error_outline"_s, *state.error, QString(), scheme.errorContainer, {}});
    if (state.readError && phone)
        banners.append(
            {u"warningBanner"_s, u"info_outline"_s, *state.readError, QString(), scheme.secondaryContainer, {}});
    return banners;
}

// Replaces the tiles in the box with those the state calls for now. It is called from sync() and
// rebuilds everything each time, so no pointer to a tile may be kept between calls. The box must
// have a layout, as one from bannerBox() does.
void fillBanners(QWidget *box, HomeController &controller, bool phone)
{
    // takeAt() hands over the layout item but leaves the widget a child of the box, so both have
    // to be disposed of, each in its own way.
    while (QLayoutItem *item = box->layout()->takeAt(0)) {
        // A banner may be the one whose tap brought us here: it goes afterwards.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    const QList<Banner> banners = bannersOf(controller, box, phone);
    for (const Banner &banner : banners) {
        auto *tile = new TouchTile(banner.action ? u"chevron_right"_s : QString());
        tile->setObjectName(banner.name);
        tile->setFill(banner.color);
        tile->leading()->setPixmap(
            platform::ui::icon(banner.icon, 22, platform::ui::themeOf(box).scheme.onSurface).pixmap(22));
        tile->title()->setText(banner.title);
        tile->subtitle()->setText(banner.subtitle);
        tile->subtitle()->setVisible(!banner.subtitle.isEmpty());
        // The tile is both sender and context, so the action can't run once the tile is gone.
        if (banner.action)
            QObject::connect(tile, &QAbstractButton::clicked, tile, banner.action);
        else
            tile->setCursor(Qt::ArrowCursor);
        box->layout()->addWidget(tile);
    }
    // A hidden box takes no room in the parent layout, so no empty gap stays above the list when
    // there are no banners.
    box->setVisible(!banners.isEmpty());
}

// An empty column for fillBanners, which relies on the layout set here.
QWidget *bannerBox()
{
    auto *box = new QWidget;
    box->setObjectName(u"banners"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    return box;
}

// A range from 0 to 0 makes QProgressBar show a moving busy indicator instead of a percentage, as
// the length of a read isn't known.
QProgressBar *loadingBar()
{
    auto *bar = new QProgressBar;
    bar->setObjectName(u"loading"_s);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    return bar;
}

// Empty while there is no source; both sync() methods then leave this part out of the subtitle.
QString sourceLabel(const AppState &state)
{
    return state.source ? state.source->label() : QString();
}

// The entries every layout's navigation holds, after "Παραγγελίες".
void addNavEntries(QBoxLayout *layout, HomeController &controller, bool light, bool gapAfterStats)
{
    auto *stats = new NavEntry(u"insights"_s, order_intake::tr(u"Στατιστικά"_s), false, {}, light);
    stats->setObjectName(u"statsEntry"_s);
    QObject::connect(stats, &QAbstractButton::clicked, stats, [&controller] { controller.ui().open(Screen::statistics); });
    layout->addWidget(stats, 1);
    if (gapAfterStats)
        layout->addSpacing(72);
    auto *assistant = new NavEntry(u"auto_awesome"_s, order_intake::tr(u"Βοηθός"_s), false, {}, light);
    assistant->setObjectName(u"assistantEntry"_s);
    QObject::connect(assistant, &QAbstractButton::clicked, assistant,
                     [&controller] { controller.ui().open(Screen::assistant); });
    layout->addWidget(assistant, 1);
    auto *settings = new NavEntry(u"settings"_s, order_intake::tr(u"Ρυθμίσεις"_s), false, {}, light);
    settings->setObjectName(u"settingsEntry"_s);
    QObject::connect(settings, &QAbstractButton::clicked, settings,
                     [&controller] { controller.ui().open(Screen::settings); });
    layout->addWidget(settings, 1);
}

// Built in the on state, because the screen it stands for is the one being shown. The tablet keeps
// the pointer to put the waiting count on it.
NavEntry *makeOrdersEntry(bool light)
{
    auto *entry = new NavEntry(u"inbox"_s, order_intake::tr(u"Παραγγελίες"_s), true,
                               order_intake::tr(u"Τα email και οι σαρώσεις με παραγγελίες."_s), light);
    entry->setObjectName(u"ordersEntry"_s);
    return entry;
}

} // namespace

// An entry with an icon above its label, painted by hand. The tool tip is the given tip, else the
// one tipFor has for the label, else the label itself; the accessible name is the label in every
// case.
NavEntry::NavEntry(const QString &icon, const QString &label, bool on, const QString &tip, bool light,
                   QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_on(on)
    , m_light(light)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    QString shown = tip;
    if (shown.isEmpty())
        shown = tipFor(label);
    platform::ui::setTip(this, shown.isEmpty() ? label : shown);
    setAccessibleName(label);
}

// sync() calls this on each change, so an unchanged count returns before it causes a repaint. Zero
// removes the badge, since paintEvent draws one only above zero.
void NavEntry::setBadge(int count)
{
    if (count == m_badge)
        return;
    m_badge = count;
    update();
}

// The height follows from paintEvent: the pill spans 6 to 36 and the label 38 to 56, which leaves
// 4 pixels below. Change the two together.
QSize NavEntry::sizeHint() const
{
    return {72, 60};
}

void NavEntry::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    const platform::ui::Scheme &scheme = theme.scheme;
    const QColor onBand = theme.roles.onBrand;
    // One colour for icon and label. On a dark band the entry that is off uses the band's own text
    // colour at about two thirds opacity (170 of 255); otherwise the scheme's colours apply.
    const QColor ink = m_light ? (m_on ? onBand : platform::ui::withAlpha(onBand, 170 / 255.0))
                               : (m_on ? scheme.onSecondaryContainer : scheme.onSurfaceVariant);
    // Centred across the width: an entry 72 wide has its pill from 8 to 64. Icon, badge and label
    // are all placed from this rectangle, even when the pill itself isn't drawn.
    const QRectF pillRect(width() / 2.0 - 28, 6, 56, 30);
    if (m_on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_light ? platform::ui::withAlpha(onBand, 40 / 255.0) : scheme.secondaryContainer);
        painter.drawRoundedRect(pillRect, 15, 15);
    }
    const QIcon glyph = platform::ui::icon(m_icon, 24, ink);
    const QRect iconRect(int(pillRect.center().x()) - 12, int(pillRect.center().y()) - 12, 24, 24);
    glyph.paint(&painter, iconRect);
    if (m_badge > 0) {
        QFont small = platform::ui::uiFont(10);
        small.setBold(true);
        const QString count = QString::number(m_badge);
        // At least as wide as it is high, so a single digit sits in a circle. A count measuring 6
        // pixels gives 14 and is raised to 18; one measuring 18 gives 26 and stretches the badge.
        const int w = std::max(18, QFontMetrics(small).horizontalAdvance(count) + 8);
        // Overlaps the icon's top right corner by 6 pixels on both axes.
        const QRectF badge(iconRect.right() - 6, iconRect.top() - 6, w, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.roles.lines.check.mark);
        painter.drawRoundedRect(badge, 9, 9);
        painter.setFont(small);
        painter.setPen(onBand);
        painter.drawText(badge, Qt::AlignCenter, count);
    }
    QFont labelFont = platform::ui::uiFont(11);
    labelFont.setWeight(m_on ? QFont::DemiBold : QFont::Normal);
    painter.setFont(labelFont);
    painter.setPen(ink);
    // Two pixels stay free at either side; a label wider than the rest is cut with an ellipsis.
    const QRectF textRect(2, pillRect.bottom() + 2, width() - 4, 18);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
                     QFontMetrics(labelFont).elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

// The list both layouts use. markSelected is on for the tablet, where the open order stays beside
// the list, and off for the phone.
HomeMailList::HomeMailList(HomeController &controller, platform::ui::ScreenContext &screen, bool markSelected,
                           QWidget *parent)
    : QListView(parent)
    , m_controller(controller)
    , m_screen(screen)
{
    setObjectName(u"mailList"_s);
    setModel(&controller.filtered());
    // The delegate asks for the selected id through this callback instead of storing it, so a
    // changed selection needs no more than a repaint. TabletHome::sync() does that repaint.
    setItemDelegate(new MailRowDelegate(
        controller.state(),
        [&controller, markSelected] {
            return markSelected && controller.selected() ? controller.selected()->id : QString();
        },
        this));
    // Lets QListView measure one row and use its size for all, which holds only while the delegate
    // gives every row the same size.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view's own selection is off because the controller keeps the selected item.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    m_hold.setSingleShot(true);
    m_hold.setInterval(holdFor);
    // m_held is set even if the row has left the list during the hold, so the release that follows
    // is still swallowed. m_pressed is a persistent index and turns invalid in that case.
    connect(&m_hold, &QTimer::timeout, this, [this] {
        m_held = true;
        if (m_pressed.isValid())
            longPress(m_pressed);
    });
    // The index counts rows of the filtered model, while header() wants a row of the full list.
    // With three items filtered out above it, the first visible row is row 3 of the source.
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        m_controller.ui().openMail(m_controller.mails().header(m_controller.filtered().mapToSource(index).row()));
    });
}

// Called on each resize of the phone home, so an unchanged value returns early and the view isn't
// laid out again.
void HomeMailList::setTwoColumns(bool two)
{
    if (two == m_two)
        return;
    m_two = two;
    // Items run left to right and wrap, so the first two share the top row and reading order is
    // kept.
    setFlow(two ? QListView::LeftToRight : QListView::TopToBottom);
    setWrapping(two);
    setResizeMode(two ? QListView::Adjust : QListView::Fixed);
    placeGrid();
}

// The raw bytes are kept for the comparison, so repeated calls from sync() with the same logo
// don't decode it again. No logo gives a null image, which paintEvent skips.
void HomeMailList::setWatermark(const std::optional<QByteArray> &logo)
{
    if (logo == m_watermarkBytes)
        return;
    m_watermarkBytes = logo;
    m_watermark = logo ? QImage::fromData(*logo) : QImage();
    viewport()->update();
}

void HomeMailList::paintEvent(QPaintEvent *event)
{
    // The painter lives only inside this block: it has to end before QListView opens its own on
    // the same viewport. Painting first is also what puts the logo behind the rows.
    if (!m_watermark.isNull()) {
        // Faint behind the rows; it takes no touches.
        QPainter painter(viewport());
        painter.setOpacity(platform::ui::themeOf(this).dark ? 0.10 : 0.05);
        // The logo fits within 60 percent of the viewport. In 400 by 600 that is 240 by 360, so a
        // logo twice as wide as high becomes 240 by 120 and starts at 80, 240.
        const QSize room = viewport()->size() * 0.6;
        const QImage scaled = m_watermark.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPoint((viewport()->width() - scaled.width()) / 2, (viewport()->height() - scaled.height()) / 2),
                          scaled);
    }
    QListView::paintEvent(event);
}

// Two columns get half the viewport each, rounded down so that both fit: 401 gives 200. The
// default QSize is empty, which turns QListView's grid off and lets the delegate's size apply
// again.
void HomeMailList::placeGrid()
{
    setGridSize(m_two ? QSize(viewport()->width() / 2, MailRowDelegate::rowHeight) : QSize());
}

// The cell width comes from the viewport width, so it has to be worked out again after a resize; a
// single column has no grid to adjust.
void HomeMailList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (m_two)
        placeGrid();
}

// Notes the row and starts the hold timer, then lets the view handle the press as usual. A press
// beside the rows leaves m_pressed invalid and starts no timer.
void HomeMailList::mousePressEvent(QMouseEvent *event)
{
    m_pressed = indexAt(event->position().toPoint());
    m_held = false;
    if (m_pressed.isValid())
        m_hold.start();
    QListView::mousePressEvent(event);
}

void HomeMailList::mouseReleaseEvent(QMouseEvent *event)
{
    // After a long press the release is no tap.
    m_hold.stop();
    m_pressed = QPersistentModelIndex();
    // Returning before the base class is what keeps clicked, and with it openMail, from firing
    // after a long press.
    if (m_held) {
        m_held = false;
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

// A context menu request, such as a right click, takes the long press path at once, without the
// timer.
void HomeMailList::contextMenuEvent(QContextMenuEvent *event)
{
    longPress(indexAt(event->pos()));
}

// Only scans react to a long press; for other mails nothing happens. An invalid index, from a
// point with no row, must be turned away before it is mapped to the source model.
void HomeMailList::longPress(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // A reference into the list model. deleteScan takes its header by value, so the task has its
    // own copy while it waits for an answer and the list may change.
    const MailHeader &header = m_controller.mails().header(m_controller.filtered().mapToSource(index).row());
    if (AppState::isScan(header.id))
        m_screen.run(m_controller.ui().deleteScan(header));
}

// The widgets made in the initializers have no parent yet; they get one when the layouts below are
// attached to this widget.
TabletHome::TabletHome(HomeController &controller, platform::ui::ScreenContext &screen, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_screen(screen)
    , m_ordersEntry(makeOrdersEntry(true))
    , m_subtitle(new QLabel)
    , m_refresh(refreshButton(controller, screen))
    , m_banners(bannerBox())
    , m_progress(loadingBar())
    , m_list(new HomeMailList(controller, screen, true))
    , m_detail(new QVBoxLayout)
    , m_placeholder(new QFrame)
    , m_placeholderMark(new QLabel)
{
    setObjectName(u"tabletHome"_s);
    const AppState &state = controller.state();
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *rail = new QWidget;
    rail->setObjectName(u"rail"_s);
    rail->setFixedWidth(96);
    rail->setAttribute(Qt::WA_StyledBackground);
    auto *railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(0, 16, 0, 16);
    railColumn->setSpacing(8);
    railColumn->addWidget(new BrandMark(state.logo, 48), 0, Qt::AlignHCenter);
    railColumn->addSpacing(12);
    railColumn->addWidget(m_ordersEntry);
    addNavEntries(railColumn, controller, true, false);
    railColumn->addStretch(1);
    auto *add = new platform::ui::Fab;
    add->setObjectName(u"newOrder"_s);
    add->setFixedSize(64, 64);
    add->setIcon(platform::ui::icon(u"add"_s, 32, platform::ui::themeOf(this).roles.onBrand));
    add->setIconSize(QSize(32, 32));
    // Set before the accessible name, which is read back from the tool tip on the next line.
    platform::ui::setTip(add, order_intake::tr(u"Νέα παραγγελία: φωτογραφία, PDF, κείμενο από Viber ή φωνή"_s));
    add->setAccessibleName(add->toolTip());
    connect(add, &QPushButton::clicked, this, [this] { m_screen.run(m_controller.ui().newOrder()); });
    railColumn->addWidget(add, 0, Qt::AlignHCenter);
    outer->addWidget(rail);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(20, 16, 20, 16);
    content->setSpacing(14);
    auto *heading = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(order_intake::tr(u"Παραγγελίες"_s));
    title->setProperty("role", u"title"_s);
    titles->addWidget(title);
    m_subtitle->setObjectName(u"homeSubtitle"_s);
    m_subtitle->setProperty("role", u"caption"_s);
    titles->addWidget(m_subtitle);
    heading->addLayout(titles, 1);
    QLineEdit *search = searchField(m_controller);
    search->setFixedWidth(300);
    heading->addWidget(search);
    heading->addWidget(m_refresh);
    content->addLayout(heading);

    auto *figures = new QHBoxLayout;
    figures->setSpacing(12);
    const platform::ui::Roles::Figures accents = platform::ui::themeOf(this).roles.figures;
    // The order matters: sync() fills the cards by position, 0 to 3. A tile added or moved here
    // needs the same change there.
    const struct
    {
        const char16_t *icon;
        const char16_t *label;
        QColor color;
    } tiles[] = {{u"mark_email_unread", u"προς αποστολή", accents.waiting},
                 {u"task_alt", u"σήμερα", accents.done},
                 {u"rule", u"θέλουν έλεγχο", accents.check},
                 {u"bolt", u"αυτόματα", accents.automatic}};
    for (const auto &tile : tiles) {
        auto *card = new KpiCard(QString::fromUtf16(tile.icon), u"0"_s,
                                 order_intake::tr(QString::fromUtf16(tile.label)), tile.color);
        m_figures.append(card);
        figures->addWidget(card, 1);
    }
    content->addLayout(figures);

    auto *split = new QHBoxLayout;
    split->setSpacing(14);
    auto *listCard = new QFrame;
    listCard->setObjectName(u"listCard"_s);
    listCard->setProperty("card", true);
    // The list keeps its width and the detail takes the rest. At 1024 wide, 96 go to the rail, 40
    // to margins, 340 to the list and 14 to the gap, leaving 534.
    listCard->setFixedWidth(340);
    auto *listColumn = new QVBoxLayout(listCard);
    listColumn->setContentsMargins(10, 10, 10, 10);
    listColumn->setSpacing(8);
    listColumn->addWidget(chipRow(m_controller, u"Όλα"_s));
    listColumn->addWidget(m_banners);
    listColumn->addWidget(m_progress);
    listColumn->addWidget(m_list, 1);
    split->addWidget(listCard);

    m_placeholder->setObjectName(u"placeholder"_s);
    m_placeholder->setProperty("card", true);
    auto *empty = new QVBoxLayout(m_placeholder);
    empty->addStretch(1);
    empty->addWidget(m_placeholderMark, 0, Qt::AlignHCenter);
    auto *hint = new QLabel(order_intake::tr(u"Διαλέξτε μια παραγγελία από τη λίστα"_s));
    hint->setProperty("role", u"caption"_s);
    empty->addWidget(hint, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_detail->setContentsMargins(0, 0, 0, 0);
    // The placeholder and the order page share this layout; showDetail() adds the page and hides
    // the placeholder while one is open.
    m_detail->addWidget(m_placeholder);
    split->addLayout(m_detail, 1);
    content->addLayout(split, 1);
    outer->addLayout(content, 1);

    // Both signals are needed: the controller reports filter, selection, list and figures, while
    // the state reports changes such as busy.
    connect(&m_controller, &HomeController::changed, this, &TabletHome::sync);
    connect(&controller.state(), &AppState::changed, this, &TabletHome::sync);
    restyle();
    // Comes last because it needs all four cards and the detail layout. If the controller already
    // has a selected item, this call opens its page right away.
    sync();
}

void TabletHome::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The placeholder's icon is a pixmap drawn in a theme colour, so it doesn't follow a palette
    // change by itself.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void TabletHome::restyle()
{
    m_placeholderMark->setPixmap(
        platform::ui::icon(u"drafts"_s, 64, platform::ui::themeOf(this).scheme.outline).pixmap(64));
}

TabletHome::~TabletHome()
{
    // The open order tells the state when it goes, while this layout is still whole.
    disconnect(&m_controller.state(), nullptr, this, nullptr);
    // Left to QWidget's destructor, the page would go only after the members of this class are
    // destroyed. With no page open the pointer is null and delete does nothing.
    delete m_page;
}

// Brings every changing part of the tablet layout in line with the state and the controller,
// ending with the detail side.
void TabletHome::sync()
{
    const AppState &state = m_controller.state();
    // Only the parts that exist are collected, and join() puts a dot between neighbours, so a
    // missing name or source leaves no stray separator.
    QStringList about;
    if (!state.settings.salesName.isEmpty())
        about.append(state.settings.salesName);
    if (const QString source = sourceLabel(state); !source.isEmpty())
        about.append(source);
    if (state.lastRefresh)
        about.append(trf(u"ανανέωση {0}"_s, {hhmm(*state.lastRefresh)}));
    m_subtitle->setText(about.join(u" · "_s));
    m_refresh->setEnabled(!state.busy);
    // Read once for both the badge and the first card, so the two agree.
    const int waiting = m_controller.waiting();
    m_ordersEntry->setBadge(waiting);
    const DayFigures &figures = m_controller.figures();
    m_figures.at(0)->setValue(QString::number(waiting));
    m_figures.at(1)->setValue(QString::number(figures.sentToday));
    // Counts within the open order only; with none open the card shows 0.
    m_figures.at(2)->setValue(QString::number(state.openOrder ? state.openOrder->toCheck() : 0));
    m_figures.at(3)->setValue(recognitionText(figures.recognition));
    fillBanners(m_banners, m_controller, false);
    // Shown only while there is nothing to list yet. A refresh over a filled list just disables
    // the button.
    m_progress->setVisible(state.busy && state.mails.isEmpty());
    // The delegate reads the selection while painting, and the model doesn't announce that change,
    // so the rows are repainted here.
    m_list->viewport()->update();
    showDetail();
}

// Makes the open page match the selection. The same id keeps the page and what is in it, another
// id replaces it within this one call, and no selection leaves the placeholder.
void TabletHome::showDetail()
{
    const std::optional<MailHeader> &selected = m_controller.selected();
    if (m_page && (!selected || m_page->controller().mail().id != selected->id)) {
        // The page may be closing itself: it goes once its call returned.
        m_page->hide();
        m_page->deleteLater();
        // Cleared at once, though the widget lives until the event loop deletes it, so that the
        // next step can build the page for a new selection.
        m_page = nullptr;
    }
    // Opening the order notifies the state, which comes back here.
    if (selected && !m_page && !m_opening) {
        // m_page is assigned only after the constructor returns. Without this flag the nested call
        // would still find it empty and build a second page.
        m_opening = true;
        OrderPage::Hooks hooks;
        HomeController *controller = &m_controller;
        // Closing only clears the selection; the controller's change signal then leads back here,
        // where the page is removed. The hook holds the controller, not this layout.
        hooks.onClose = [controller] { controller->select(std::nullopt); };
        m_page = new OrderPage(m_controller.state(), *selected, {}, hooks, true);
        m_detail->addWidget(m_page);
        m_opening = false;
    }
    m_placeholder->setVisible(!m_page);
}

// The new-order button is a child of this widget but is in no layout: resizeEvent() places it over
// the bar.
PhoneHome::PhoneHome(HomeController &controller, platform::ui::ScreenContext &screen, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_screen(screen)
    , m_title(new QLabel)
    , m_subtitle(new QLabel)
    , m_refresh(refreshButton(controller, screen, true))
    , m_banners(bannerBox())
    , m_progress(loadingBar())
    , m_empty(new QLabel)
    , m_list(new HomeMailList(controller, screen, false))
    , m_bar(new QWidget)
    , m_fab(new platform::ui::Fab(this))
{
    setObjectName(u"phoneHome"_s);
    const AppState &state = controller.state();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    header->setObjectName(u"phoneHeader"_s);
    header->setAttribute(Qt::WA_StyledBackground);
    auto *band = new QVBoxLayout(header);
    band->setContentsMargins(16, 14, 12, 16);
    band->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new BrandMark(state.logo, 40));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title->setObjectName(u"homeTitle"_s);
    platform::ui::setTextStyle(m_title, platform::ui::TextSize::title, platform::ui::TextWeight::heavy);
    m_subtitle->setObjectName(u"homeSubtitle"_s);
    platform::ui::setTextStyle(m_subtitle, platform::ui::TextSize::caption);
    // An explicit minimum replaces the one QLabel takes from its text, so a long company name
    // can't force the whole window wider.
    for (QLabel *label : {m_title, m_subtitle})
        label->setMinimumWidth(40);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    top->addLayout(titles, 1);
    top->addWidget(m_refresh);
    band->addLayout(top);
    auto *figures = new QHBoxLayout;
    figures->setSpacing(8);
    // Three figures, filled by position in sync(): 0 waiting, 1 sent today, 2 recognition. The
    // tablet's third card is left out here, so its positions don't match these.
    for (const char16_t *label : {u"προς αποστολή", u"σήμερα", u"αυτόματα"}) {
        auto *box = new QVBoxLayout;
        box->setSpacing(0);
        auto *value = new QLabel(u"0"_s);
        value->setObjectName(u"figure"_s);
        platform::ui::setTextStyle(value, platform::ui::TextSize::display, platform::ui::TextWeight::heavy);
        auto *caption = new QLabel(order_intake::tr(QString::fromUtf16(label)));
        platform::ui::setTextStyle(caption, platform::ui::TextSize::caption);
        box->addWidget(value);
        box->addWidget(caption);
        m_values.append(value);
        figures->addLayout(box, 1);
    }
    band->addLayout(figures);
    column->addWidget(header);

    // The bottom margin is tied to the button's size: half of its 60 pixels rise above the bar, so
    // 32 leaves 2 pixels between it and the list.
    auto *body = new QVBoxLayout;
    // The list ends clear of the new-order button over the bar.
    body->setContentsMargins(12, 10, 12, 32);
    body->setSpacing(8);
    QLineEdit *search = searchField(m_controller);
    search->setMinimumHeight(44);
    body->addWidget(search);
    body->addWidget(m_banners);
    body->addWidget(chipRow(m_controller, u"Όλα τα email"_s));
    body->addWidget(m_progress);
    m_empty->setObjectName(u"emptyText"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("role", u"caption"_s);
    m_empty->setContentsMargins(0, 24, 0, 24);
    // This text and the list claim the same space; sync() shows one of them at a time.
    body->addWidget(m_empty, 1, Qt::AlignTop | Qt::AlignHCenter);
    body->addWidget(m_list, 1);
    column->addLayout(body, 1);

    m_bar->setObjectName(u"bottomBar"_s);
    m_bar->setAttribute(Qt::WA_StyledBackground);
    auto *entries = new QHBoxLayout(m_bar);
    entries->setContentsMargins(4, 4, 4, 4);
    entries->setSpacing(0);
    entries->addWidget(makeOrdersEntry(false), 1);
    // The gap after the second of four equal entries falls under the button. At 400 wide, the
    // margins leave 392 and the gap 72, so each entry gets 80; the gap runs from 164 to 236 and
    // the button from 170 to 230.
    addNavEntries(entries, controller, false, true);
    column->addWidget(m_bar);

    m_fab->setObjectName(u"newOrder"_s);
    m_fab->setFixedSize(60, 60);
    m_fab->setIcon(platform::ui::icon(u"add"_s, 30, platform::ui::themeOf(this).roles.onBrand));
    m_fab->setIconSize(QSize(30, 30));
    m_fab->setRound(true);
    platform::ui::setTip(m_fab, order_intake::tr(u"Νέα παραγγελία: φωτογραφία, PDF, κείμενο από Viber ή φωνή"_s));
    m_fab->setAccessibleName(m_fab->toolTip());
    connect(m_fab, &QAbstractButton::clicked, this, [this] { m_screen.run(m_controller.ui().newOrder()); });

    connect(&m_controller, &HomeController::changed, this, &PhoneHome::sync);
    connect(&controller.state(), &AppState::changed, this, &PhoneHome::sync);
    sync();
}

void PhoneHome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Measured on the window, not on this widget. The call is cheap when the answer is the same as
    // before.
    m_list->setTwoColumns(window()->width() >= twoColumnsFrom);
    // The new-order button sits in the middle of the bar, over its top edge.
    m_fab->move((width() - m_fab->width()) / 2, m_bar->geometry().top() - m_fab->height() / 2);
    // Widgets made after the button would otherwise lie above it, as later siblings are stacked on
    // top.
    m_fab->raise();
}

// The phone's counterpart to TabletHome::sync(): it has no detail side, but it also handles the
// empty text and the watermark.
void PhoneHome::sync()
{
    const AppState &state = m_controller.state();
    const QString company = state.settings.companyName;
    // A fixed name stands in until a company name is set.
    m_title->setText(company.isEmpty() ? u"Tallibo"_s : company);
    QStringList about;
    if (!state.settings.salesName.isEmpty())
        about.append(state.settings.salesName);
    if (const QString source = sourceLabel(state); !source.isEmpty())
        about.append(source);
    m_subtitle->setText(about.join(u" · "_s));
    m_refresh->setEnabled(!state.busy);
    const DayFigures &figures = m_controller.figures();
    m_values.at(0)->setText(QString::number(m_controller.waiting()));
    m_values.at(1)->setText(QString::number(figures.sentToday));
    m_values.at(2)->setText(recognitionText(figures.recognition));
    fillBanners(m_banners, m_controller, true);
    m_progress->setVisible(state.busy && state.mails.isEmpty());
    // Counts the filtered rows, so a search without a match is empty too. While the state is busy
    // the list stays visible, so the text can't claim there are no orders before a read has ended.
    const bool empty = !state.busy && m_controller.filtered().rowCount() == 0;
    // The wording depends on the chip alone: a search without a match under another chip gives the
    // general text.
    m_empty->setText(order_intake::tr(m_controller.chip() == HomeChip::sent
                                          ? u"Δεν έχει σταλεί ακόμα καμία παραγγελία."_s
                                          : u"Καμία παραγγελία"_s));
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    // Passing no logo when the setting is off also removes a watermark already shown.
    m_list->setWatermark(state.settings.logoWatermark ? state.logo : std::nullopt);
}

} // namespace order_intake

/*
 * Shows the listed mail as painted rows and swaps them for an empty text or a spinner when there
 * are none. The view runs on the filter model and leaves each row to a delegate, which takes the
 * mail header from the list model behind the filter. The view's own selection is off: which row is
 * selected comes from a callback, asked at paint time. sync() reads settings, problems and row
 * count afresh from state and model, so it has to run after they or the selection change.
 */
#include "order_intake/ui/desktop/mail_list.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/models/mail_filter_model.h"
#include "order_intake/models/mail_list_model.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/modern.h"
#include "platform/ui/chips.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_style.h"
#include "platform/ui/theme.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// The casts are unchecked: the index has to come from a MailFilterModel that sits directly on a
// MailListModel. The row is mapped first because filtered rows are numbered on their own, so row 0
// here may be row 3 of the list. The result is a reference, to be used before the model changes.
const MailHeader &headerAt(const QModelIndex &index)
{
    const auto *filter = static_cast<const MailFilterModel *>(index.model());
    const auto *list = static_cast<const MailListModel *>(filter->sourceModel());
    return list->header(filter->mapToSource(index).row());
}

} // namespace

// The state is held by reference and has to outlive the delegate. The selection is asked for
// through the callback on each paint, so no copy of it can go stale here.
MailRowDelegate::MailRowDelegate(const AppState &state, std::function<QString()> selectedId, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_state(state)
    , m_selectedId(std::move(selectedId))
{
}

// The height is the same for every row, which the view's uniform item sizes rely on.
QSize MailRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

void MailRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const MailHeader &header = headerAt(index);
    const platform::ui::Theme theme = platform::ui::themeOf(option.widget);
    const platform::ui::Scheme &scheme = theme.scheme;
    const bool sent = m_state.sent.contains(header.id);
    const bool order = index.data(MailListModel::orderRole).toBool();
    const bool scan = AppState::isScan(header.id);
    // The ids in the read set tint a row only while the markRead setting is on.
    const bool opened = m_state.settings.markRead && m_state.read.contains(header.id);
    // The callback gives "" when nothing is selected, so an item with an empty id would otherwise
    // look selected just then.
    const bool selected = !header.id.isEmpty() && m_selectedId() == header.id;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The inset turns the 64 pixel row into a card 60 high, with 4 pixels between neighbouring
    // cards.
    const QRectF row = QRectF(option.rect).adjusted(4, 2, -4, -2);
    if (selected) {
        painter->setBrush(platform::ui::withAlpha(scheme.primaryContainer, theme.dark ? 0.45 : 0.6));
        painter->setPen(QPen(platform::ui::withAlpha(scheme.primary, 0.35), 1));
        painter->drawRoundedRect(row, 12, 12);
    } else if (opened) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.roles.opened);
        painter->drawRoundedRect(row, 12, 12);
    }
    const QRectF avatar(row.left() + 10, row.center().y() - 20, 40, 40);
    paintAvatar(*painter, avatar, mailAvatarLook(m_state, header), theme.roles);

    // Right: the age over the status label.
    const QFont base = platform::ui::uiFont(13);
    // The right column is measured before anything in the middle is drawn, since sender and
    // subject get only the width it leaves.
    const auto [pillText, pillKind] = mailPillOf(m_state, header);
    const QSize pill = platform::ui::Pill::measure(pillText, base);
    const QString age = timeAgo(header.date);
    QFont small = platform::ui::uiFont(12);
    const int ageWidth = QFontMetrics(small).horizontalAdvance(age);
    const qreal rightWidth = std::max<qreal>(pill.width(), ageWidth);
    const qreal right = row.right() - 10;
    painter->setFont(small);
    painter->setPen(scheme.onSurfaceVariant);
    painter->drawText(QRectF(right - rightWidth, row.top() + 8, rightWidth, 18), Qt::AlignRight | Qt::AlignVCenter,
                      age);
    const auto [pillBg, pillFg] = theme.roles.pill(pillKind);
    platform::ui::Pill::paint(*painter, QPointF(right - pill.width(), row.bottom() - 8 - pill.height()), pillText,
                              pillBg, pillFg, base);

    // Middle: sender over subject.
    const qreal left = avatar.right() + 12;
    // With a row rectangle from 0 to 380 the card ends at 376 and the right column at 366, and the
    // text starts at 66; a right column of 70 then leaves 366 - 70 - 10 - 66 = 220. In a very
    // narrow column the result stops at 0.
    const qreal middle = std::max<qreal>(0, right - rightWidth - 10 - left);
    QFont name = platform::ui::uiFont(14);
    name.setWeight(order && !sent ? QFont::Bold : QFont::Medium);
    painter->setFont(name);
    painter->setPen(sent ? scheme.onSurfaceVariant : scheme.onSurface);
    // Mail without a display name shows its address instead.
    const QString sender = header.name.isEmpty() ? header.from : header.name;
    painter->drawText(QRectF(left, row.top() + 8, middle, 22), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(name).elidedText(sender, Qt::ElideRight, int(middle)));
    // The paper clip is drawn as an icon: not every system has a font with its emoji.
    const bool clip = header.hasAttachments && !scan;
    // The 6 pixel gap plus the 14 pixel icon, taken off the subject's width before it is shortened
    // so that the clip still fits behind it.
    constexpr int clipWidth = 20;
    const QFont subjectFont = platform::ui::uiFont(13);
    const QFontMetrics subjectMetrics(subjectFont);
    const QString subject =
        subjectMetrics.elidedText(header.subject, Qt::ElideRight, int(middle) - (clip ? clipWidth : 0));
    painter->setFont(subjectFont);
    painter->setPen(scheme.onSurfaceVariant);
    const QRectF subjectRect(left, row.top() + 32, middle, 20);
    painter->drawText(subjectRect, Qt::AlignLeft | Qt::AlignVCenter, subject);
    if (clip) {
        // Measured on the shortened subject, so the clip follows the text that is really drawn.
        const qreal x = left + subjectMetrics.horizontalAdvance(subject) + 6;
        platform::ui::paintIcon(*painter, QRectF(x, subjectRect.center().y() - 7, 14, 14), u"attach_file"_s,
                                scheme.onSurfaceVariant);
    }
    painter->restore();
}

bool MailRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The rectangle is in viewport coordinates, hence the viewport as the widget; the tip goes
    // away once the mouse leaves this row.
    QToolTip::showText(event->globalPos(), tipOf(headerAt(index)), view->viewport(), option.rect);
    return true;
}

QString MailRowDelegate::tipOf(const MailHeader &header)
{
    QStringList lines;
    for (const QString &part : {header.name, header.from, header.subject}) {
        if (!part.isEmpty())
            lines.append(part);
    }
    return lines.join(u'\n');
}

// The widgets start without a parent and get one as they enter the layouts and the stack. State
// and model are only referenced and have to outlive the pane.
MailListPane::MailListPane(AppState &state, MailFilterModel &model, std::function<QString()> selectedId,
                           QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_model(model)
    , m_count(new QLabel)
    , m_problem(new QLabel)
    , m_body(new QStackedWidget)
    , m_view(new QListView)
    , m_empty(new QLabel)
    , m_spinner(new platform::ui::Spinner(32))
{
    setObjectName(u"mailList"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 12, 10, 8);
    layout->setSpacing(6);
    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(6, 0, 6, 0);
    auto *title = new QLabel(u"Email"_s);
    platform::ui::setTextStyle(title, platform::ui::TextSize::label, platform::ui::TextWeight::bold);
    m_count->setObjectName(u"mailCount"_s);
    m_count->setProperty("role", u"caption"_s);
    heading->addWidget(title);
    heading->addStretch(1);
    heading->addWidget(m_count);
    layout->addLayout(heading);
    m_problem->setObjectName(u"mailProblem"_s);
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(m_problem);

    m_view->setObjectName(u"mailView"_s);
    m_view->setModel(&model);
    m_view->setItemDelegate(new MailRowDelegate(state, std::move(selectedId), m_view));
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::StrongFocus);
    // A right click only emits the view's customContextMenuRequested signal; the menu itself is
    // left to whoever connects to it.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setMouseTracking(true);
    m_empty->setObjectName(u"mailEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // sync() picks the pages by number, so this order is fixed: 0 rows, 1 empty text, 2 spinner.
    m_body->addWidget(m_view);
    m_body->addWidget(m_empty);
    m_body->addWidget(spinnerBox);
    layout->addWidget(m_body, 1);
    sync();
}

void MailListPane::sync()
{
    const int days = m_state.settings.days;
    // The number of days chooses singular or plural, and the count is that of the rows left by the
    // filter: 12 rows and 7 days give "12 · τελευταίες 7 ημέρες".
    m_count->setText(order_intake::trn(days, u"{0} · τελευταία {1} ημέρα"_s, u"{0} · τελευταίες {1} ημέρες"_s,
                                       {QString::number(m_model.rowCount()), QString::number(days)}));
    // A failed listing, else the accounts that failed.
    const std::optional<QString> &problem = m_state.error ? m_state.error : m_state.readError;
    m_problem->setVisible(problem.has_value());
    if (problem) {
        // When both problems are set, the failed listing wins in text and colour.
        platform::ui::setInk(m_problem, m_state.error ? platform::ui::Ink::error : platform::ui::Ink::check);
        m_problem->setText(*problem);
    }
    m_empty->setText(order_intake::tr(u"Κανένα email"_s));
    // Rows stay visible during a refresh; the spinner appears only while busy with no row to show.
    if (m_model.rowCount() > 0)
        m_body->setCurrentIndex(0);
    else
        m_body->setCurrentIndex(m_state.busy ? 2 : 1);
    // Selection and read or sent marks come from outside the model, so the view is told to repaint
    // for them.
    m_view->viewport()->update();
}

} // namespace order_intake

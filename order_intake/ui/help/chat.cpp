#include "order_intake/ui/help/chat.h"

#include "platform/ui/durations.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetItem>

#include <algorithm>
#include <utility>
#include <chrono>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace order_intake {

namespace {

constexpr int bubbleRadius = 16;
constexpr int bubblePadding = 12;

} // namespace

TitledColumn titledColumn(QWidget *page, const QString &closeIcon, const QString &closeTip, const QString &title,
                          const QString &caption, const std::function<void()> &close)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 12, 8);
    auto *button = new platform::ui::IconButton(closeIcon, closeTip);
    button->setObjectName(u"close"_s);
    QObject::connect(button, &QAbstractButton::clicked, page, close);
    bar->addWidget(button);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *heading = new QLabel(title);
    heading->setProperty("role", u"subtitle"_s);
    titles->addWidget(heading);
    QLabel *small = nullptr;
    if (!caption.isEmpty()) {
        small = new QLabel(caption);
        small->setObjectName(u"caption"_s);
        small->setProperty("role", u"caption"_s);
        titles->addWidget(small);
    }
    bar->addLayout(titles, 1);
    column->addLayout(bar);
    return {column, bar, small};
}

ChatBubble::ChatBubble(bool mine, QWidget *parent)
    : QFrame(parent)
    , m_mine(mine)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(mine ? u"mine"_s : u"answer"_s);
    m_layout->setContentsMargins(bubblePadding + 2, bubblePadding, bubblePadding + 2, bubblePadding);
    m_layout->setSpacing(6);
}

QLabel *ChatBubble::addText(const QString &text, bool bold)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        label->setProperty("bold", true);
    }
    m_layout->addWidget(label);
    return label;
}

void ChatBubble::addWidget(QWidget *widget) { m_layout->addWidget(widget); }

int ChatBubble::idealWidth() const
{
    int width = 0;
    for (int i = 0; i < m_layout->count(); ++i) {
        const QWidget *widget = m_layout->itemAt(i)->widget();
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            QFont font = label->font();
            font.setBold(label->property("bold").toBool());
            const QRect box = QFontMetrics(font).boundingRect(QRect(0, 0, std::numeric_limits<int>::max() / 2, 0),
                                                              Qt::AlignLeft, label->text());
            width = std::max(width, box.width() + 2);
        } else if (widget) {
            width = std::max(width, widget->sizeHint().width());
        }
    }
    const QMargins margins = m_layout->contentsMargins();
    return width + margins.left() + margins.right();
}

void ChatBubble::paintEvent(QPaintEvent *)
{
    const platform::ui::Scheme &scheme = platform::ui::themeOf(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), bubbleRadius, bubbleRadius);
    painter.fillPath(path, m_mine ? scheme.primaryContainer : scheme.surfaceContainerHighest);
}


ChatList::ChatList(double widthShare, int widthCap, QWidget *parent)
    : QScrollArea(parent)
    , m_share(widthShare)
    , m_cap(widthCap)
{
    setObjectName(u"conversation"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(16, 12, 16, 12);
    m_rows->setSpacing(10);
    m_rows->addStretch(1);
    setWidget(content);
}

int ChatList::rowCount() const { return m_rows->count() - 1; }

void ChatList::addBubble(ChatBubble *bubble)
{
    m_rows->insertWidget(rowCount(), bubble, 0, bubble->mine() ? Qt::AlignRight : Qt::AlignLeft);
    fit(bubble);
}

void ChatList::addRow(QWidget *row) { m_rows->insertWidget(rowCount(), row); }

void ChatList::clear()
{
    while (rowCount() > 0) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
}

void ChatList::fit(ChatBubble *bubble) const
{
    const QMargins margins = m_rows->contentsMargins();
    const int room = viewport()->width() - margins.left() - margins.right();
    const int most = std::min(int(room * m_share), m_cap);
    const int width = std::max(48, std::min(bubble->idealWidth(), most));
    bubble->setFixedWidth(width);
    // An aligned row gets its size hint, not the height its wrapped text needs.
    bubble->setFixedHeight(bubble->layout()->totalHeightForWidth(width));
}

void ChatList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    for (ChatBubble *bubble : widget()->findChildren<ChatBubble *>(Qt::FindDirectChildrenOnly))
        fit(bubble);
}

void ChatList::scrollToEnd(bool animated)
{
    QTimer::singleShot(0, this, [this, animated] {
        widget()->adjustSize();
        QScrollBar *bar = verticalScrollBar();
        if (!animated || !platform::ui::Durations::animated()) {
            bar->setValue(bar->maximum());
            return;
        }
        auto *animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(int(platform::ui::Durations::of(200ms).count()));
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

IconMark::IconMark(const QString &icon, int size, Colour colour, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_colour(std::move(colour))
{
    setFixedSize(size, size);
}

void IconMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    platform::ui::paintIcon(painter, QRectF(rect()), m_icon, m_colour(this));
}

SendButton::SendButton(const QString &tip, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(u"send"_s);
    setToolTip(tip);
    setAccessibleName(tip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SendButton::paintEvent(QPaintEvent *)
{
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    const platform::ui::Scheme &scheme = theme.scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), theme.radius.button, theme.radius.button);
    const bool enabled = isEnabled();
    QColor fill = enabled ? scheme.primary : platform::ui::withAlpha(scheme.onSurface, 0.12);
    if (enabled && (underMouse() || isDown()))
        fill = fill.lighter(112);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(scheme.primaryContainer, 2));
        painter.drawPath(shape);
    }
    const QColor ink = enabled ? scheme.onPrimary : platform::ui::withAlpha(scheme.onSurface, 0.38);
    const QRectF glyph(QPointF(width() / 2.0 - 11, height() / 2.0 - 11), QSizeF(22, 22));
    platform::ui::paintIcon(painter, glyph, u"send"_s, ink);
}

ProgressCircle::ProgressCircle(int diameter, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"progress"_s);
    setFixedSize(diameter, diameter);
}

void ProgressCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, width() / 9.0);
    painter.setPen(QPen(platform::ui::themeOf(this).scheme.primary, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void ProgressCircle::timerEvent(QTimerEvent *)
{
    m_angle = (m_angle + 12) % 360;
    update();
}

void ProgressCircle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_timer && platform::ui::Durations::animated())
        m_timer = startTimer(33);
}

void ProgressCircle::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_timer)
        killTimer(std::exchange(m_timer, 0));
}

} // namespace order_intake

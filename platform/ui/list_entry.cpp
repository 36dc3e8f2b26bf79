#include "platform/ui/list_entry.h"

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QPainter>

namespace platform::ui {

ListEntry::ListEntry(QString icon, const QString &title, QString subtitle, bool selectable, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
    , m_subtitle(std::move(subtitle))
{
    setText(title);
    setAccessibleName(m_subtitle.isEmpty() ? title : title + QStringLiteral(", ") + m_subtitle);
    setEnabled(selectable);
    setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(selectable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

namespace {

constexpr int textLeft = 72;
constexpr int textRight = 16;
constexpr int padding = 12;

QFont smallFont(const QFont &font)
{
    QFont small = font;
    small.setPixelSize(std::max(10, font.pixelSize() - 1));
    return small;
}

// The height of the text wrapped at the width.
int wrappedHeight(const QFont &font, const QString &text, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, text).height();
}

} // namespace

QSize ListEntry::sizeHint() const { return {360, heightForWidth(360)}; }

bool ListEntry::hasHeightForWidth() const { return true; }

int ListEntry::heightForWidth(int width) const
{
    const int textWidth = width - textLeft - textRight;
    // A note's title wraps; an entry's title is one line over its wrapped subtitle.
    if (!isEnabled())
        return 2 * padding + wrappedHeight(font(), text(), textWidth);
    int height = QFontMetrics(font()).height();
    if (!m_subtitle.isEmpty())
        height += 2 + wrappedHeight(smallFont(font()), m_subtitle, textWidth);
    return std::max(56, 2 * padding + height);
}

void ListEntry::paintEvent(QPaintEvent *)
{
    const Theme theme = themeOf(this);
    const Scheme &s = theme.scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (underMouse() || hasFocus()))
        painter.fillRect(rect(), withAlpha(s.onSurface, hasFocus() ? 0.10 : 0.06));
    paintIcon(painter, QRectF(24, (height() - 24) / 2.0, 24, 24), m_icon, s.onSurfaceVariant);
    const QRect textBox = rect().adjusted(textLeft, padding, -textRight, -padding);
    if (!isEnabled()) {
        painter.setPen(s.onSurfaceVariant);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::TextWordWrap, text());
        return;
    }
    const QFontMetrics metrics(font());
    const QFont small = smallFont(font());
    const int subtitleHeight = m_subtitle.isEmpty() ? 0 : 2 + wrappedHeight(small, m_subtitle, textBox.width());
    int y = textBox.top() + (textBox.height() - metrics.height() - subtitleHeight) / 2;
    painter.setPen(s.onSurface);
    painter.drawText(QRect(textBox.left(), y, textBox.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, textBox.width()));
    if (m_subtitle.isEmpty())
        return;
    y += metrics.height() + 2;
    painter.setFont(small);
    painter.setPen(s.onSurfaceVariant);
    painter.drawText(QRect(textBox.left(), y, textBox.width(), subtitleHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     m_subtitle);
}

} // namespace platform::ui

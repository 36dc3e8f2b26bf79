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

QSize ListEntry::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int lines = m_subtitle.isEmpty() ? 1 : 2;
    return {360, std::max(56, 24 + lines * metrics.height() + (lines - 1) * 2)};
}

bool ListEntry::hasHeightForWidth() const { return !isEnabled(); }

int ListEntry::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    return 24 + metrics.boundingRect(QRect(0, 0, width - 88, 10000), Qt::TextWordWrap, text()).height();
}

void ListEntry::paintEvent(QPaintEvent *)
{
    const Theme theme = themeOf(this);
    const Scheme &s = theme.scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (underMouse() || hasFocus()))
        painter.fillRect(rect(), withAlpha(s.onSurface, hasFocus() ? 0.10 : 0.06));
    const QColor ink = isEnabled() ? s.onSurface : s.onSurfaceVariant;
    paintIcon(painter, QRectF(24, (height() - 24) / 2.0, 24, 24), m_icon, s.onSurfaceVariant);
    const QRect textBox = rect().adjusted(72, 12, -16, -12);
    painter.setPen(ink);
    if (m_subtitle.isEmpty()) {
        painter.drawText(textBox, Qt::AlignVCenter | Qt::TextWordWrap, text());
        return;
    }
    const QFontMetrics metrics(font());
    painter.drawText(textBox.adjusted(0, 0, 0, -textBox.height() / 2), Qt::AlignBottom | Qt::AlignLeft,
                     metrics.elidedText(text(), Qt::ElideRight, textBox.width()));
    QFont small = font();
    small.setPixelSize(std::max(10, font().pixelSize() - 1));
    painter.setFont(small);
    painter.setPen(s.onSurfaceVariant);
    painter.drawText(textBox.adjusted(0, textBox.height() / 2 + 2, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                     QFontMetrics(small).elidedText(m_subtitle, Qt::ElideRight, textBox.width()));
}

} // namespace platform::ui

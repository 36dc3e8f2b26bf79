#include "platform/ui/chips.h"

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace platform::ui {
namespace {

constexpr int pillPadX = 8;
constexpr int pillPadY = 3;

QFont pillFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

Pill::Pill(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Pill::Pill(const QString &text, PillKind kind, QWidget *parent)
    : Pill(text, parent)
{
    m_kind = kind;
}

void Pill::setKind(PillKind kind)
{
    m_kind = kind;
    update();
}

void Pill::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QSize Pill::sizeHint() const { return measure(m_text, font()); }

QSize Pill::measure(const QString &text, const QFont &base)
{
    const QFontMetrics metrics(pillFont(base));
    return {metrics.horizontalAdvance(text) + 2 * pillPadX, metrics.height() + 2 * pillPadY};
}

QSize Pill::paint(QPainter &painter, QPointF topLeft, const QString &text, const QColor &background,
                  const QColor &foreground, const QFont &base)
{
    const QSize size = measure(text, base);
    const QRectF box(topLeft, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(pillFont(base));
    painter.setPen(foreground);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
    return size;
}

std::pair<QColor, QColor> Pill::colours() const
{
    const Theme theme = themeOf(this);
    if (m_kind) {
        const Roles::Pair pair = theme.roles.pill(*m_kind);
        return {pair.background, pair.text};
    }
    return {theme.scheme.secondaryContainer, theme.scheme.onSecondaryContainer};
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const auto [background, foreground] = colours();
    paint(painter, QPointF((width() - sizeHint().width()) / 2.0, (height() - sizeHint().height()) / 2.0), m_text,
          background, foreground, font());
}

Chip::Chip(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &Chip::toggled, this, [this] { updateGeometry(); });
}

void Chip::setCheckMark(bool shown)
{
    m_checkMark = shown;
    updateGeometry();
    update();
}

QSize Chip::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int check = checkMarkShown() ? 22 : 0;
    return {metrics.horizontalAdvance(text()) + 32 + check, 32};
}

void Chip::paintEvent(QPaintEvent *)
{
    const Theme theme = themeOf(this);
    const Scheme &s = theme.scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(isChecked() ? Qt::NoPen : QPen(s.outlineVariant, 1));
    QColor fill = isChecked() ? s.secondaryContainer : QColor(Qt::transparent);
    if (underMouse() && isEnabled())
        fill = isChecked() ? s.secondaryContainer.darker(104) : withAlpha(s.onSurface, 0.06);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, theme.radius.chip, theme.radius.chip);
    if (hasFocus()) {
        painter.setPen(QPen(s.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), theme.radius.chip, theme.radius.chip);
    }
    const QColor ink = isChecked() ? s.onSecondaryContainer : s.onSurfaceVariant;
    QRectF textBox = box.adjusted(16, 0, -16, 0);
    if (checkMarkShown()) {
        paintIcon(painter, QRectF(box.left() + 10, box.center().y() - 9, 18, 18), u"check"_s, ink);
        textBox.setLeft(textBox.left() + 18);
    }
    painter.setPen(isEnabled() ? ink : withAlpha(s.onSurface, 0.38));
    QFont font = painter.font();
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.drawText(textBox, Qt::AlignCenter, text());
}

} // namespace platform::ui

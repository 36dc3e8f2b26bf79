/*
 * Lays out one settings row as a button whose texts are child labels, while the icon, the chevron
 * and the hover tint are painted by hand. The constructor therefore reserves layout margins that
 * paintEvent() fills, and the two must agree on the same sizes. The title is held in the button
 * text, the label and the accessible name, so it has to change through setTitle().
 */
#include "order_intake/ui/settings/settings_tile.h"

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

constexpr int edge = 16;
constexpr int glyph = 24;

// Lets the mouse through the label, so that a click on the text lands on the tile.
QLabel *wrapping(QLabel *label)
{
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

SettingsTile::SettingsTile(const QString &icon, const QString &title, Tap tap, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_tap(tap)
    , m_layout(new QHBoxLayout(this))
    , m_title(wrapping(new QLabel(title)))
    , m_subtitle(wrapping(new QLabel))
{
    setText(title);
    // An icon needs a gap on both sides: 2 * 16 + 24 = 56 pixels, against 16 without one. A page
    // row reserves the same 56 on the right for its chevron.
    m_layout->setContentsMargins(icon.isEmpty() ? edge : 2 * edge + glyph, 8,
                                 tap == Tap::page ? 2 * edge + glyph : edge, 8);
    m_layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    m_subtitle->setProperty("role", u"caption"_s);
    m_subtitle->hide();
    texts->addWidget(m_subtitle);
    m_layout->addLayout(texts, 1);
    setMinimumHeight(56);
    // Not a button's fixed size: the texts wrap to the width given.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(tap == Tap::none ? Qt::NoFocus : Qt::StrongFocus);
    if (tap != Tap::none) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    setAccessibleName(title);
}

QString SettingsTile::subtitle() const
{
    return m_subtitle->text();
}

void SettingsTile::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    setAccessibleDescription(subtitle);
}

void SettingsTile::setTitle(const QString &title)
{
    setText(title);
    m_title->setText(title);
    setAccessibleName(title);
}

void SettingsTile::setLeading(QWidget *leading)
{
    // With the name cleared paintEvent() draws no icon, and the margin shrinks to 16 because the
    // new widget takes its own room in the layout.
    m_icon.clear();
    QMargins margins = m_layout->contentsMargins();
    margins.setLeft(edge);
    m_layout->setContentsMargins(margins);
    m_layout->insertWidget(0, leading);
}

void SettingsTile::addTrailing(QWidget *trailing)
{
    m_layout->addWidget(trailing, 0, Qt::AlignVCenter);
}

void SettingsTile::paintEvent(QPaintEvent *)
{
    const platform::ui::Scheme &s = platform::ui::themeOf(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Focus wins over hover: a focused row gets the 0.10 tint even under the mouse.
    if (m_tap != Tap::none && (underMouse() || hasFocus()))
        painter.fillRect(rect(), platform::ui::withAlpha(s.onSurface, hasFocus() ? 0.10 : 0.06));
    const qreal top = (height() - glyph) / 2.0;
    if (!m_icon.isEmpty())
        platform::ui::paintIcon(painter, QRectF(edge, top, glyph, glyph), m_icon, s.onSurfaceVariant);
    if (m_tap == Tap::page)
        platform::ui::paintIcon(painter, QRectF(width() - edge - glyph, top, glyph, glyph),
                                u"chevron_right"_s, s.onSurfaceVariant);
}

} // namespace order_intake

/*
 * Draws a navigation sidebar that changes between a narrow and a wide form as the mouse comes and
 * goes or the pin is set. These changes lead to reform(), which hands the open state to header,
 * footer, pin and entries, gives the content its final width at once and animates only the width
 * of the sidebar around it. A click on the pin merely emits a signal; the form changes when
 * setPinned() is called in answer. Painting reads the colours from the theme each time, while the
 * shadow's colour is set in reform().
 */
#include "order_intake/ui/desktop/sidebar.h"

#include "order_intake/app/i18n.h"
#include "platform/ui/durations.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace order_intake {

namespace {

using Navigation = platform::ui::Roles::Navigation;

Navigation navigationOf(const QWidget *widget) { return platform::ui::themeOf(widget).roles.navigation; }

// The count on a pill-shaped label in the badge colour, centred at the point.
void paintBadge(QPainter &painter, const platform::ui::Roles &roles, int count, QPointF centre, bool small)
{
    QFont font = platform::ui::uiFont(small ? 10 : 12);
    font.setWeight(QFont::DemiBold);
    const QString text = QString::number(count);
    const QFontMetricsF metrics(font);
    const qreal height = metrics.height() + (small ? 2 : 4);
    // The width is at least the height, so a short number gets a circle. With a text height of 15
    // the large badge is 19 high: a digit 7 wide gives 7 + 12 = 19, a circle, and three digits
    // give 21 + 12 = 33, a pill.
    const qreal width = std::max(height, metrics.horizontalAdvance(text) + (small ? 8 : 12));
    const QRectF box(centre.x() - width / 2, centre.y() - height / 2, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(roles.navigation.badge);
    painter.drawRoundedRect(box, height / 2, height / 2);
    painter.setPen(roles.onBrand);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
}

// The pin of the header: filled while pinned, outlined otherwise.
class PinButton : public QAbstractButton
{
public:
    explicit PinButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(u"pin"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
    }

    void setPinned(bool pinned)
    {
        m_pinned = pinned;
        // The tip tells what a click will do, not the present state. It doubles as the accessible
        // name because the button shows only an icon.
        const QString tip = pinned ? order_intake::tr(u"Να ανοίγει μόνο με το ποντίκι"_s)
                                   : order_intake::tr(u"Να μένει μόνιμα ανοιχτό"_s);
        platform::ui::setTip(this, tip);
        setAccessibleName(tip);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(navigationOf(this).hover);
            painter.drawRoundedRect(rect(), 8, 8);
        }
        platform::ui::paintIcon(painter, QRectF(rect()).adjusted(7, 7, -7, -7),
                                m_pinned ? u"push_pin"_s : u"push_pin_outlined"_s, navigationOf(this).text);
    }

private:
    bool m_pinned = false;
};

} // namespace

void paintBrand(QPainter &painter, const QRectF &rect, const platform::ui::Roles &roles)
{
    // The mark is the largest centred square that fits: a 64 by 40 rectangle gives a side of 40, a
    // corner radius of 8.8 and a letter size of 24.
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, roles.brand);
    fill.setColorAt(1, roles.brandEnd);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, side * 0.22, side * 0.22);
    QFont font = platform::ui::uiFont(int(side * 0.62));
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.setPen(roles.onBrand);
    painter.drawText(box, Qt::AlignCenter, u"T"_s);
    painter.restore();
}

SideEntry::SideEntry(const QString &icon, const QString &label, const QString &tip, QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Entries take the focus by the Tab key only, so a click leaves it where it was.
    setFocusPolicy(Qt::TabFocus);
    setLook(icon, label, tip);
}

void SideEntry::setLook(const QString &icon, const QString &label, const QString &tip)
{
    m_icon = icon;
    // The label has to be set before updateTip(), which puts it into the tip of a closed entry.
    setText(label);
    setAccessibleName(label);
    m_tip = tip;
    updateTip();
    update();
}

// A count of zero or less draws no badge.
void SideEntry::setBadge(int count)
{
    if (count == m_badge)
        return;
    m_badge = count;
    update();
}

void SideEntry::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void SideEntry::setOpen(bool open)
{
    m_open = open;
    updateTip();
    update();
}

void SideEntry::updateTip()
{
    QString tip;
    // A closed entry shows no label, so its tip carries it: label "Help" with tip "Opens the
    // manual" becomes "Help: Opens the manual". Without a tip text the tip stays empty in both
    // forms.
    if (!m_tip.isEmpty())
        tip = m_open ? m_tip : text() + u": "_s + m_tip;
    platform::ui::setTip(this, tip);
}

QSize SideEntry::sizeHint() const
{
    // The hint is the closed size whatever the label's length, so a long label does not ask for
    // more than the narrow sidebar offers.
    return {iconBox, height};
}

void SideEntry::paintEvent(QPaintEvent *)
{
    const platform::ui::Roles roles = platform::ui::themeOf(this).roles;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Hover and keyboard focus share one background; the selected colour goes before both.
    if (m_selected || m_hover || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? roles.navigation.selected : roles.navigation.hover);
        painter.drawRoundedRect(rect(), 10, 10);
    }
    const QColor ink = m_selected ? roles.onBrand : roles.navigation.text;
    // Centred in the fixed icon box rather than in the entry's width, so the icon does not move
    // while the sidebar opens.
    const QRectF iconRect((iconBox - 21) / 2.0, (height - 21) / 2.0, 21, 21);
    platform::ui::paintIcon(painter, iconRect, m_icon, ink);
    qreal textRight = width() - 12;
    if (m_badge > 0) {
        if (m_open) {
            paintBadge(painter, roles, m_badge, QPointF(width() - 24, height / 2.0), false);
            // The label ends 20 pixels before the badge's centre: at a width of 220 the centre is
            // at 196 and the text stops at 176 instead of 208.
            textRight = width() - 44;
        } else {
            // The closed entry has no room beside the icon, so a smaller badge sits on its upper
            // right corner.
            paintBadge(painter, roles, m_badge, iconRect.topRight() + QPointF(2, 2), true);
        }
    }
    if (!m_open)
        return;
    QFont font = platform::ui::uiFont(15);
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF textRect(iconBox, 0, std::max<qreal>(0, textRight - iconBox), height);
    // The label is not shortened with dots; the clip cuts it off before it can run under the
    // badge.
    painter.setClipRect(textRect);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

void SideEntry::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SideEntry::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The logo with, while open, the title and the company name beside it.
class Sidebar::Header : public QWidget
{
public:
    explicit Header(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(64);
    }

    // Plain fields read while painting: after a change Sidebar has to call update(), or the old
    // picture stays.
    QString company;
    std::optional<QImage> logo;
    bool open = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const platform::ui::Roles roles = platform::ui::themeOf(this).roles;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centred in the same icon box as the entries, which puts the mark in line with their
        // icons.
        const QRectF mark((SideEntry::iconBox - 40) / 2.0, (height() - 40) / 2.0, 40, 40);
        if (logo) {
            QPainterPath clip;
            clip.addRoundedRect(mark, 8, 8);
            painter.save();
            painter.setClipPath(clip);
            const QImage scaled = logo->scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Fills what the logo leaves free, as its proportions are kept: an 80 by 40 image
            // becomes 40 by 20, with 10 pixels of this ground above and below.
            painter.fillRect(mark, roles.onBrand);
            painter.drawImage(QPointF(mark.center().x() - scaled.width() / 2.0, mark.center().y() - scaled.height() / 2.0),
                              scaled);
            // Ends the clip to the mark, which would otherwise hide the title and company name
            // drawn next.
            painter.restore();
        } else {
            paintBrand(painter, mark, roles);
        }
        if (!open)
            return;
        const qreal left = SideEntry::iconBox + 4;
        // Keeps the right end free for the pin: its 32 pixels with 4 on either side.
        const qreal right = width() - 40;
        QFont title = platform::ui::uiFont(18);
        title.setBold(true);
        painter.setFont(title);
        painter.setPen(roles.onBrand);
        painter.drawText(QRectF(left, 8, right - left, 26), Qt::AlignLeft | Qt::AlignBottom, u"Tallibo"_s);
        const QFont small = platform::ui::uiFont(12);
        painter.setFont(small);
        painter.setPen(roles.navigation.muted);
        const QString elided = QFontMetrics(small).elidedText(company, Qt::ElideRight, int(right - left));
        painter.drawText(QRectF(left, 34, right - left, 20), Qt::AlignLeft | Qt::AlignTop, elided);
    }
};

// The version line at the bottom.
class Sidebar::Footer : public QWidget
{
public:
    explicit Footer(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(28);
    }

    QString version;
    bool open = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QFont font = platform::ui::uiFont(11);
        painter.setFont(font);
        painter.setPen(navigationOf(this).muted);
        // The narrow form has room for the bare version only.
        const QString text = open ? u"Tallibo "_s + version : version;
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                         QFontMetrics(font).elidedText(text, Qt::ElideRight, width()));
    }
};

Sidebar::Sidebar(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_column(new QWidget)
    , m_top(new QVBoxLayout)
    , m_bottom(new QVBoxLayout)
    , m_header(new Header(nullptr))
    , m_footer(new Footer(nullptr))
    , m_width(new QVariantAnimation(this))
    , m_shadow(new QGraphicsDropShadowEffect(this))
{
    setObjectName(u"sidebar"_s);
    setAttribute(Qt::WA_Hover);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_column);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(10, 10, 10, 8);
    column->setSpacing(4);
    column->addWidget(m_header);
    // The pin is a child of the header but in no layout, so reform() has to place it.
    m_pin = new PinButton(m_header);
    column->addSpacing(8);
    m_top->setSpacing(4);
    m_bottom->setSpacing(4);
    column->addLayout(m_top);
    // Takes up the spare height and so pushes the lower group and the footer to the bottom.
    column->addStretch(1);
    column->addLayout(m_bottom);
    column->addWidget(m_footer);
    connect(m_pin, &QAbstractButton::clicked, this, &Sidebar::pinToggled);
    m_shadow->setOffset(10, 0);
    m_shadow->setBlurRadius(28);
    setGraphicsEffect(m_shadow);
    m_width->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_width, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { resize(value.toInt(), height()); });
    // Starts at the closed width, so that reform() has no difference to animate when the sidebar
    // begins closed.
    resize(closedWidth, height());
    reform();
}

SideEntry *Sidebar::addEntry(const QString &icon, const QString &label, const QString &tip, bool bottom)
{
    auto *entry = new SideEntry(icon, label, tip);
    // reform() reaches only entries already in the list, so a new one is given the present form
    // here.
    entry->setOpen(isOpen());
    (bottom ? m_bottom : m_top)->addWidget(entry);
    // reform() goes through this list each time, so an entry has to live as long as the sidebar.
    m_entries.append(entry);
    return entry;
}

void Sidebar::setPinned(bool pinned)
{
    if (pinned == m_pinned)
        return;
    m_pinned = pinned;
    reform();
}

void Sidebar::setHeader(const QString &company, const std::optional<QByteArray> &logo, const QString &version)
{
    // An empty company name is replaced by a general caption, which companyText() then returns
    // too.
    m_header->company = company.isEmpty() ? order_intake::tr(u"Παραγγελίες από email"_s) : company;
    // Cleared first, so that missing or unreadable image data brings back the painted brand mark
    // instead of keeping the former logo.
    m_header->logo.reset();
    if (logo) {
        QImage image = QImage::fromData(*logo);
        if (!image.isNull())
            m_header->logo = std::move(image);
    }
    m_footer->version = version;
    m_header->update();
    m_footer->update();
}

QString Sidebar::companyText() const
{
    return m_header->company;
}

void Sidebar::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // A repeated enter neither restarts the animation nor emits again. The signal comes after
    // reform(), so listeners find the new form already set.
    if (m_hover)
        return;
    m_hover = true;
    reform();
    Q_EMIT hoverChanged(true);
}

void Sidebar::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // A leave counts only after an enter, which keeps the hoverChanged signals in pairs.
    if (!m_hover)
        return;
    m_hover = false;
    reform();
    Q_EMIT hoverChanged(false);
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), navigationOf(this).fill);
}

void Sidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the height follows. The width stays as reform() set it, or the entries would be laid
    // out anew at each step of the animation.
    m_scroll->resize(m_scroll->width(), height());
}

void Sidebar::reform()
{
    const bool open = isOpen();
    const int target = open ? openWidth : closedWidth;
    m_header->open = open;
    m_footer->open = open;
    m_pin->setVisible(open);
    static_cast<PinButton *>(m_pin)->setPinned(m_pinned);
    // Placed for the open width, as the pin is hidden when closed. The 20 are the column's two
    // side margins, so the pin ends 4 pixels before the header does; a 32 pixel pin in the 64
    // pixel header sits at y = 16.
    m_pin->move(openWidth - 20 - m_pin->width() - 4, (m_header->height() - m_pin->height()) / 2);
    for (SideEntry *entry : std::as_const(m_entries))
        entry->setOpen(open);
    // The entries take their final width at once; the sidebar's width clips them.
    m_scroll->setGeometry(0, 0, target, height());
    m_header->update();
    m_footer->update();

    // A sidebar open by hovering alone lies over the content and casts a shadow on it.
    // The effect only switches: hover changes arrive while Qt hides the window's
    // children, and an effect freed then is still in the list Qt walks.
    m_shadow->setColor(platform::ui::withAlpha(navigationOf(this).fill, 0x55 / 255.0));
    m_shadow->setEnabled(m_hover && !m_pinned);

    // A running animation would go on resizing towards its former target, so it is stopped before
    // the new size is set.
    m_width->stop();
    if (!platform::ui::Durations::animated() || width() == target) {
        resize(target, height());
        return;
    }
    m_width->setDuration(int(platform::ui::Durations::of(170ms).count()));
    // Starting from the present width lets a sidebar left halfway through opening turn back from
    // there without a jump.
    m_width->setStartValue(width());
    m_width->setEndValue(target);
    m_width->start();
}

} // namespace order_intake

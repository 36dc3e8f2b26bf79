#include "platform/ui/bottom_sheet.h"

#include "platform/ui/durations.h"
#include "platform/ui/list_entry.h"
#include "platform/ui/overlay.h"
#include "platform/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace platform::ui {
namespace {

// A press that moves less than this is a tap.
constexpr int tapSlop = 6;

} // namespace

SheetHandle::SheetHandle(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(32, 4);
}

void SheetHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeOf(this).scheme.onSurfaceVariant);
    painter.drawRoundedRect(QRectF(rect()), 2, 2);
}

Overlay *bottomSheet(QWidget *context, QWidget *content)
{
    auto *sheet = new Overlay(context, Overlay::Placement::bottom, true);
    sheet->setObjectName(u"bottomSheet"_s);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new SheetHandle, 0, Qt::AlignHCenter);
    layout->addWidget(content, 1);
    sheet->setContent(box);
    return sheet;
}

QCoro::Task<std::optional<QString>> chooseFromSheet(QWidget *context, QList<SheetEntry> entries)
{
    const QPointer<QWidget> guard(context);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    Overlay *sheet = bottomSheet(context, content);
    bool focused = false;
    for (int i = 0; i < entries.size(); ++i) {
        const SheetEntry &entry = entries.at(i);
        auto *row = new ListEntry(entry.icon, entry.title, entry.subtitle, entry.selectable);
        row->setObjectName(u"sheet-"_s + entry.key);
        QObject::connect(row, &QAbstractButton::clicked, sheet, [sheet, i] { sheet->done(QDialog::Accepted + 1 + i); });
        layout->addWidget(row);
        if (!focused && entries.at(i).selectable) {
            row->setFocus();
            focused = true;
        }
    }
    const int result = co_await sheet->run();
    if (guard)
        sheet->deleteLater();
    const int index = result - QDialog::Accepted - 1;
    if (index < 0 || index >= entries.size())
        co_return std::nullopt;
    co_return entries.at(index).key;
}

DraggableSheet::DraggableSheet(QWidget *parent, QWidget *content, Shares shares)
    : QWidget(parent)
    , m_shares(std::move(shares))
    , m_share(m_shares.initial)
    , m_handle(new SheetHandle)
    , m_snap(new QVariantAnimation(this))
{
    setObjectName(u"draggableSheet"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The handle's strip is the grip: taller than the bar for a finger.
    auto *grip = new QWidget;
    grip->setObjectName(u"sheetGrip"_s);
    grip->setFixedHeight(28);
    grip->setCursor(Qt::SizeVerCursor);
    auto *gripLayout = new QVBoxLayout(grip);
    gripLayout->setContentsMargins(0, 12, 0, 12);
    gripLayout->addWidget(m_handle, 0, Qt::AlignHCenter);
    grip->installEventFilter(this);
    layout->addWidget(grip);
    layout->addWidget(content, 1);
    m_snap->setDuration(int(Durations::of(250ms).count()));
    m_snap->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_snap, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setShare(value.toDouble()); });
    parent->installEventFilter(this);
    place();
    show();
    raise();
}

void DraggableSheet::setShare(double share)
{
    share = std::clamp(share, m_shares.smallest, m_shares.largest);
    if (share == m_share)
        return;
    m_share = share;
    place();
    Q_EMIT shareChanged(m_share);
}

void DraggableSheet::place()
{
    const QWidget *area = parentWidget();
    const int height = int(std::lround(area->height() * m_share));
    setGeometry(0, area->height() - height, area->width(), height);
}

void DraggableSheet::snap()
{
    const auto nearest = std::min_element(m_shares.snaps.cbegin(), m_shares.snaps.cend(), [this](double a, double b) {
        return std::abs(a - m_share) < std::abs(b - m_share);
    });
    if (nearest == m_shares.snaps.cend())
        return;
    m_snap->stop();
    if (!Durations::animated()) {
        setShare(*nearest);
        return;
    }
    m_snap->setStartValue(m_share);
    m_snap->setEndValue(*nearest);
    m_snap->start();
}

bool DraggableSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        return false;
    }
    const QWidget *area = parentWidget();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_snap->stop();
        m_pressY = mouse->globalPosition().y();
        m_pressShare = m_share;
        m_dragged = false;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_pressY || area->height() <= 0)
            return false;
        const double moved = static_cast<QMouseEvent *>(event)->globalPosition().y() - *m_pressY;
        m_dragged = m_dragged || std::abs(moved) >= tapSlop;
        if (m_dragged)
            setShare(m_pressShare - moved / area->height());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressY)
            return false;
        m_pressY.reset();
        if (m_dragged)
            snap();
        else
            Q_EMIT handleTapped();
        return true;
    }
    default:
        return false;
    }
}

void DraggableSheet::paintEvent(QPaintEvent *)
{
    const Theme theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = theme.radius.sheet;
    // Rounded at the top only: the bottom runs past the parent's edge.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, width(), height() + r), r, r);
    painter.setPen(QPen(theme.line, 1));
    painter.setBrush(theme.panel);
    painter.drawPath(shape);
}

} // namespace platform::ui

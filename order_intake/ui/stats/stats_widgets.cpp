/*
 * Supplies the cards, labels, tiles and rows that the statistics screens are put together from.
 * The free functions return widgets without a parent, which the caller hands over by adding them
 * to a layout. FigureTile and RankCard are built once and refilled: RankCard spreads a list over
 * its fixed RankBars, hides the spare ones and passes on a bar's click as the customer's name.
 * TapRow has no content of its own and takes its size from the layout the caller installs on it.
 */
#include "order_intake/ui/stats/stats_widgets.h"

#include "order_intake/ui/common.h"
#include "order_intake/ui/help/chat.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOption>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// Each card creates this many bars up front; a longer list is cut to its first ten rows.
constexpr int rankRows = 10;

// Works on a copy of the font. A pixel size of 0 keeps the size it came with.
QFont bolder(QFont font, int pixelSize = 0)
{
    font.setBold(true);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

} // namespace

Card card(const QString &title, const QString &objectName)
{
    auto *frame = new QFrame;
    frame->setObjectName(objectName);
    frame->setProperty("card", true);
    auto *rows = new QVBoxLayout(frame);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(6);
    // The heading is the card's even without a title: callers may fill it.
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    // Without a title the heading stays empty, with no stretch either, so a caller that fills it
    // decides the alignment itself.
    rows->addLayout(heading);
    if (!title.isEmpty()) {
        auto *label = new QLabel(title);
        label->setObjectName(u"title"_s);
        label->setFont(bolder(label->font()));
        heading->addWidget(label);
        heading->addStretch(1);
    }
    return {frame, rows, heading};
}

LoadingBody loadingBody(QVBoxLayout *pageColumn, int spacing)
{
    auto *loading = new QWidget;
    auto *circle = new QHBoxLayout(loading);
    circle->addStretch(1);
    circle->addWidget(new ProgressCircle(36));
    circle->addStretch(1);
    pageColumn->addWidget(loading, 1);
    auto *body = new QScrollArea;
    body->setObjectName(u"body"_s);
    // Keeps the content at the viewport's width, so that text wraps there; the horizontal scroll
    // bar is switched off.
    body->setWidgetResizable(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // StatsPage::arrange() subtracts the left and right margins, 32 together, when it works out
    // the tile width, so the two must change together.
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(spacing);
    body->setWidget(content);
    // An explicit hide also holds when the page itself is shown, so the body stays out of sight
    // until the caller shows it and hides the circle.
    body->hide();
    pageColumn->addWidget(body, 1);
    return {loading, body, column};
}

QLabel *boldText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(bolder(label->font()));
    return label;
}

QLabel *captionText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("role", u"caption"_s);
    return label;
}

void clearLayout(QLayout *layout)
{
    // takeAt() passes the item to this loop, which must delete it. A nested layout is emptied
    // first, because deleting a layout leaves its widgets alive. Widgets are deleted at once, so
    // this must not run inside a signal handler of a widget it removes.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->layout())
            clearLayout(item->layout());
        delete item->widget();
        delete item;
    }
}

FigureTile::FigureTile(QWidget *parent)
    : QFrame(parent)
    , m_label(new QLabel)
    , m_value(new QLabel)
    , m_below(new QLabel)
{
    setProperty("card", true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(2);
    m_label->setProperty("role", u"caption"_s);
    m_value->setObjectName(u"value"_s);
    m_value->setFont(bolder(m_value->font(), 26));
    m_below->setProperty("role", u"caption"_s);
    m_below->setObjectName(u"below"_s);
    // Equal stretches above and below keep the lines centred when the tile is given a greater
    // height than they need.
    layout->addStretch(1);
    layout->addWidget(m_label);
    layout->addWidget(m_value);
    layout->addWidget(m_below);
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FigureTile::setTile(const StatsTile &tile)
{
    m_label->setText(tile.label);
    m_value->setText(tile.value);
    m_below->setText(tile.below);
    m_below->setVisible(!tile.below.isEmpty());
    // The colour has three cases: unset keeps the inherited one, true gives ok and false gives
    // check. The value is read only once it is known to be set.
    platform::ui::setInk(m_value, !tile.good ? platform::ui::Ink::inherit
                                  : *tile.good ? platform::ui::Ink::ok
                                               : platform::ui::Ink::check);
}

QString FigureTile::value() const
{
    return m_value->text();
}

QString FigureTile::below() const
{
    // Asks about visibility within the tile, so the answer is right even while the tile's page is
    // not on screen.
    return m_below->isVisibleTo(this) ? m_below->text() : QString();
}

RankBar::RankBar(QWidget *parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RankBar::setRow(const RankRow &row)
{
    m_row = row;
    // A row without a customer is disabled, so it sends no click and paintEvent() gives it no
    // hover tint.
    setEnabled(!row.customer.isEmpty());
    setCursor(row.customer.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setAccessibleName(row.label);
    update();
}

QSize RankBar::sizeHint() const
{
    // The 14 matches paintEvent(): text starts at 2 and the bar, 4 high, at the text height plus
    // 6. With text 16 high the row is 30, the bar covers 22 to 26 and 4 remain below.
    return {200, fontMetrics().height() + 14};
}

void RankBar::paintEvent(QPaintEvent *)
{
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() && isEnabled())
        painter.fillRect(rect(), platform::ui::withAlpha(theme.scheme.onSurface, 0.04));
    const QFont bold = bolder(font());
    const QString value = statsNum(m_row.value);
    // Measured in bold because it is drawn in bold. In a row 200 wide a value of 30 leaves the
    // label 200 - 30 - 12 = 158, and longer labels are cut.
    const int valueWidth = QFontMetrics(bold).horizontalAdvance(value);
    const int textHeight = fontMetrics().height();
    const QRect labelRect(0, 2, width() - valueWidth - 12, textHeight);
    painter.setPen(theme.scheme.onSurface);
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_row.label, Qt::ElideRight, labelRect.width()));
    painter.setFont(bold);
    painter.drawText(QRect(width() - valueWidth, 2, valueWidth, textHeight), Qt::AlignRight | Qt::AlignVCenter, value);
    const QRectF track(0, textHeight + 6, width(), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.surfaceContainerHighest);
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(theme.scheme.primary);
    // A fill of 0.25 on a track 200 wide paints 50; values outside 0 to 1 are clamped so the bar
    // never leaves its track.
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * std::clamp(m_row.fill, 0.0, 1.0), 4)), 2,
                            2);
}

RankCard::RankCard(QWidget *parent)
    : QFrame(parent)
    , m_title(new QLabel)
    , m_empty(new QLabel(u"—"_s))
{
    setProperty("card", true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);
    m_title->setFont(bolder(m_title->font()));
    layout->addWidget(m_title);
    m_empty->setObjectName(u"empty"_s);
    layout->addWidget(m_empty);
    for (int i = 0; i < rankRows; ++i) {
        auto *bar = new RankBar;
        // The row is read at the moment of the click, so a refilled bar reports its present
        // customer.
        connect(bar, &QAbstractButton::clicked, this, [this, bar] { Q_EMIT customerChosen(bar->row().customer); });
        layout->addWidget(bar);
        m_rows.append(bar);
    }
    layout->addStretch(1);
}

void RankCard::setList(const RankList &list)
{
    setObjectName(list.title);
    m_title->setText(list.title);
    m_empty->setVisible(list.rows.isEmpty());
    // For three rows, bars 0 to 2 are filled and the other seven hidden. Hidden bars keep their
    // former row, which is why shownRows() goes by visibility.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (i < list.rows.size())
            m_rows[i]->setRow(list.rows.at(i));
        m_rows[i]->setVisible(i < list.rows.size());
    }
}

QList<RankBar *> RankCard::shownRows() const
{
    QList<RankBar *> shown;
    for (RankBar *bar : m_rows) {
        if (bar->isVisibleTo(this))
            shown.append(bar);
    }
    return shown;
}

TapRow::TapRow(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Wrapped text needs more height in a narrow row. This flag and the two height overrides let
    // the parent layout ask for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool TapRow::hasHeightForWidth() const
{
    return layout() && layout()->hasHeightForWidth();
}

int TapRow::heightForWidth(int width) const
{
    // -1 is Qt's answer for a widget whose height does not depend on its width.
    return layout() ? layout()->totalHeightForWidth(width) : -1;
}

QSize TapRow::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(100, 40);
}

QSize TapRow::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(0, 40);
}

void TapRow::paintEvent(QPaintEvent *)
{
    // Only the hover tint is painted here; the child widgets draw the content themselves.
    if (!underMouse())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), platform::ui::withAlpha(platform::ui::themeOf(this).scheme.onSurface, 0.05));
}

} // namespace order_intake

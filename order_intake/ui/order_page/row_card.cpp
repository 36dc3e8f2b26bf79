#include "order_intake/ui/order_page/row_card.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/modern.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

constexpr int blockWidth = 58;

QLabel *wrapped(const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

RowCardTexts rowCardTexts(const Row &row)
{
    const bool boxes = row.unit == u"ΚΙΒ";
    QStringList details{row.code};
    details.append(boxes ? trf(u"{0} τεμ"_s, {fmt(row.pieces)}) : trf(u"{0} κιβ"_s, {fmt(row.boxes)}));
    if (row.piecesPerBox)
        details.append(trf(u"{0}/κιβ"_s, {fmt(row.piecesPerBox)}));
    return {fmt(boxes ? row.boxes : row.pieces), order_intake::tr(boxes ? u"κιβ."_s : u"τεμ."_s),
            details.join(u" · "_s)};
}

RowCard::RowCard(const Row &row, QWidget *badge, QWidget *parent)
    : QFrame(parent)
    , m_toCheck(row.score < sureScore)
    , m_block(new QWidget)
{
    setObjectName(u"rowCard"_s);
    // The theme's sheet draws the card, amber while the row needs a check.
    setProperty("toCheck", m_toCheck);
    setCursor(Qt::PointingHandCursor);
    const RowCardTexts texts = rowCardTexts(row);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 12, 1);
    layout->setSpacing(12);

    m_block->setObjectName(u"quantityBlock"_s);
    m_block->setFixedWidth(blockWidth);
    m_block->setAttribute(Qt::WA_StyledBackground);
    auto *block = new QVBoxLayout(m_block);
    block->setContentsMargins(4, 10, 4, 10);
    block->setSpacing(0);
    auto *quantity = wrapped(texts.quantity, u"quantity"_s);
    quantity->setAlignment(Qt::AlignCenter);
    platform::ui::setTextStyle(quantity, platform::ui::TextSize::headline, platform::ui::TextWeight::heavy);
    auto *unit = wrapped(texts.unitWord, u"unitWord"_s);
    unit->setAlignment(Qt::AlignCenter);
    unit->setProperty("role", u"caption"_s);
    block->addStretch(1);
    block->addWidget(quantity);
    block->addWidget(unit);
    block->addStretch(1);
    layout->addWidget(m_block);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 10, 0, 10);
    right->setSpacing(4);
    auto *name = wrapped(row.name, u"itemName"_s);
    platform::ui::setTextStyle(name, platform::ui::TextSize::inherit, platform::ui::TextWeight::bold);
    right->addWidget(name);
    if (m_toCheck) {
        auto *pill = new Pill(trf(u"έλεγχος {0}%"_s, {QString::number(row.score)}), PillKind::warn);
        pill->setObjectName(u"checkPill"_s);
        pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        right->addWidget(pill, 0, Qt::AlignLeft);
    }
    auto *details = wrapped(texts.details, u"details"_s);
    details->setProperty("role", u"caption"_s);
    right->addWidget(details);
    if (badge)
        right->addWidget(badge, 0, Qt::AlignLeft);
    if (!row.src.isEmpty()) {
        auto *source = wrapped(u'«' + row.src + u'»', u"source"_s);
        platform::ui::setInk(source, platform::ui::Ink::faint);
        right->addWidget(source);
    }
    layout->addLayout(right, 1);
}

void RowCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QFrame::mouseReleaseEvent(event);
}

} // namespace order_intake

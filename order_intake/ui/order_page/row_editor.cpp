#include "order_intake/ui/order_page/row_editor.h"

#include "order_intake/app/i18n.h"
#include "order_intake/engine/quantities.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/chips.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

constexpr int margin = 20;

} // namespace

RowEditor::RowEditor(Row row, PickItem pickItem, QWidget *parent)
    : QWidget(parent)
    , m_row(std::move(row))
    , m_pickItem(std::move(pickItem))
    , m_unit(m_row.unit)
    , m_itemCode(m_row.code)
    , m_itemName(m_row.name)
    , m_layout(new QVBoxLayout(this))
    , m_code(new QLabel)
    , m_name(new QLabel)
    , m_qty(new QLineEdit(m_row.qty))
    , m_pieces(new platform::ui::Chip(order_intake::tr(pieceUnit.toString())))
    , m_boxes(new platform::ui::Chip(order_intake::tr(boxUnit.toString())))
    , m_changeItem(new QPushButton(order_intake::tr(u"Αλλαγή είδους"_s)))
    , m_delete(new QPushButton(order_intake::tr(u"Διαγραφή"_s)))
    , m_confirm(new QPushButton)
{
    setObjectName(u"rowEditor"_s);
    m_layout->setContentsMargins(margin, 16, margin, margin);
    m_layout->setSpacing(12);

    m_code->setObjectName(u"code"_s);
    platform::ui::setTextStyle(m_code, platform::ui::TextSize::small, platform::ui::TextWeight::semibold);
    platform::ui::setInk(m_code, platform::ui::Ink::accent);
    m_name->setObjectName(u"name"_s);
    m_name->setProperty("role", u"subtitle"_s);
    m_name->setWordWrap(true);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addWidget(m_code);
    heading->addWidget(m_name);
    m_layout->addLayout(heading);
    if (!m_row.src.isEmpty()) {
        auto *source = new QLabel(trf(u"Ο πελάτης έγραψε: «{0}»"_s, {m_row.src}));
        source->setObjectName(u"source"_s);
        source->setProperty("role", u"caption"_s);
        source->setWordWrap(true);
        m_layout->addWidget(source);
    }

    auto *quantityLine = new QHBoxLayout;
    quantityLine->setSpacing(12);
    const QString quantity = order_intake::tr(u"Ποσότητα"_s);
    m_qty->setObjectName(u"quantity"_s);
    m_qty->setPlaceholderText(quantity);
    m_qty->setAccessibleName(quantity);
    m_qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    quantityLine->addWidget(m_qty, 1);
    auto *units = new QButtonGroup(this);
    for (auto [chip, unit] : {std::pair{m_pieces, pieceUnit}, std::pair{m_boxes, boxUnit}}) {
        chip->setObjectName(unit == boxUnit ? u"boxes"_s : u"pieces"_s);
        chip->setChecked(m_unit == unit);
        units->addButton(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, unit] { m_unit = unit.toString(); });
        quantityLine->addWidget(chip);
    }
    units->setExclusive(true);
    m_layout->addLayout(quantityLine);

    m_changeItem->setObjectName(u"changeItem"_s);
    m_changeItem->setAutoDefault(false);
    tipped(m_changeItem->text(), m_changeItem);
    connect(m_changeItem, &QPushButton::clicked, this, [this] { changeItem(); });
    m_layout->addWidget(m_changeItem, 0, Qt::AlignLeft);

    auto *bottom = new QHBoxLayout;
    m_delete->setObjectName(u"delete"_s);
    m_delete->setProperty("kind", u"text"_s);
    platform::ui::setInk(m_delete, platform::ui::Ink::error);
    m_delete->setAutoDefault(false);
    tipped(m_delete->text(), m_delete);
    connect(m_delete, &QPushButton::clicked, this, [this] { finish(RowEdit::Result::remove); });
    bottom->addWidget(m_delete);
    bottom->addStretch(1);
    m_confirm->setObjectName(u"confirm"_s);
    m_confirm->setProperty("kind", u"filled"_s);
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, [this] { finish(RowEdit::Result::learn); });
    bottom->addWidget(m_confirm);
    m_layout->addLayout(bottom);

    connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, this, &RowEditor::fitKeyboard);
    setFocusProxy(m_qty);
    sync();
}

void RowEditor::showEvent(QShowEvent *event)
{
    // Icon colours come from the theme of the window the editor is shown in.
    const platform::ui::Scheme s = platform::ui::themeOf(this).scheme;
    m_changeItem->setIcon(platform::ui::icon(u"swap_horiz"_s, 18, s.primary));
    m_delete->setIcon(platform::ui::icon(u"delete"_s, 18, s.error));
    m_confirm->setIcon(platform::ui::icon(u"check"_s, 18, s.onPrimary));
    fitKeyboard();
    QWidget::showEvent(event);
}

void RowEditor::fitKeyboard()
{
    // The bottom margin rises above the on-screen keyboard.
    const int keyboard = int(QGuiApplication::inputMethod()->keyboardRectangle().height());
    m_layout->setContentsMargins(margin, 16, margin, margin + keyboard);
}

void RowEditor::sync()
{
    m_code->setText(m_itemCode);
    m_name->setText(m_itemName);
    m_confirm->setText(order_intake::tr(m_itemChanged ? u"Αποθήκευση"_s : u"Σωστό"_s));
}

QCoro::Task<> RowEditor::changeItem()
{
    const QPointer<RowEditor> self(this);
    const ItemPtr item = co_await m_pickItem(m_row.src);
    if (!self || !item)
        co_return;
    m_itemCode = item->code;
    m_itemName = item->name;
    m_itemChanged = true;
    sync();
}

void RowEditor::finish(RowEdit::Result result)
{
    Row row = m_row;
    row.qty = m_qty->text().trimmed().replace(u'.', u',');
    row.unit = m_unit;
    if (result == RowEdit::Result::learn) {
        row.code = m_itemCode;
        row.name = m_itemName;
        row.score = 100;
        row.how = corrected;
    }
    m_result = RowEdit{result, std::move(row)};
    Q_EMIT finished();
}

} // namespace order_intake

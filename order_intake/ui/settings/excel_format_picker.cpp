/*
 * Shows a layout choice as chips, a hint and a small preview table, and turns each press into a
 * new choice. A press goes through the excel_layout functions to the callback and leaves m_choice
 * as it was; the widgets follow once the caller hands a choice to setChoice(). The chips are made
 * once in the constructor, while the preview cells are thrown away and rebuilt on each refresh.
 */
#include "order_intake/ui/settings/excel_format_picker.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order_workbook.h"
#include "order_intake/ui/help/chat.h"
#include "platform/ui/chips.h"
#include "platform/ui/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// The layout must already belong to a widget, which becomes the chip's parent and owner. The text
// is left empty for the caller to set.
platform::ui::Chip *chipIn(QLayout *row, const QString &name)
{
    auto *chip = new platform::ui::Chip(QString());
    chip->setObjectName(name);
    row->addWidget(chip);
    return chip;
}

} // namespace

// The callback must not be empty, since each press calls it without a test and an empty
// std::function throws.
ExcelFormatPicker::ExcelFormatPicker(excel_layout::Choice choice, Changed changed, QWidget *parent)
    : QWidget(parent)
    , m_choice(std::move(choice))
    , m_changed(std::move(changed))
    , m_hint(new QLabel)
    , m_columns(new QWidget)
    , m_preview(new QWidget)
    , m_table(new QGridLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *layoutRow = new QWidget;
    auto *layoutFlow = new FlowLayout(layoutRow, 8);
    for (const auto &[key, label] : excel_layout::layouts()) {
        platform::ui::Chip *chip = chipIn(layoutFlow, u"excel-"_s + key);
        chip->setText(label);
        connect(chip, &QAbstractButton::clicked, this,
                [this, key] { m_changed(excel_layout::chooseLayout(m_choice, key)); });
        m_layoutChips.append({key, chip});
    }
    layout->addWidget(layoutRow);

    m_hint->setProperty("role", u"caption"_s);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);

    auto *columnFlow = new FlowLayout(m_columns, 6);
    // m_columnChips keeps the order of lineColumns(); show() relies on it to find a chip's header
    // by index.
    for (const ErpColumn &column : lineColumns()) {
        platform::ui::Chip *chip = chipIn(columnFlow, u"column-"_s + column.key);
        chip->setCheckMark(false);
        connect(chip, &QAbstractButton::clicked, this, [this, key = column.key](bool selected) {
            m_changed(excel_layout::toggleColumn(m_choice, key, selected));
        });
        m_columnChips.append({column.key, chip});
    }
    layout->addWidget(m_columns);

    // One header row and one line, scrolling sideways when wider than the screen.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"excel-preview"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *table = new QWidget;
    auto *tableBox = new QHBoxLayout(table);
    tableBox->setContentsMargins(0, 0, 0, 0);
    m_table->setSpacing(0);
    tableBox->addLayout(m_table);
    // Takes the spare width, so the cells stay at the left in their own size.
    tableBox->addStretch(1);
    scroll->setWidget(table);
    auto *previewBox = new QVBoxLayout(m_preview);
    previewBox->setContentsMargins(0, 0, 0, 0);
    previewBox->setSpacing(4);
    previewBox->addWidget(scroll);
    // This text and the layout chips' labels are translated only during construction, so a new
    // language needs a new picker.
    auto *caption = new QLabel(order_intake::tr(u"Παράδειγμα γραμμής"_s));
    caption->setProperty("role", u"caption"_s);
    previewBox->addWidget(caption);
    layout->addWidget(m_preview);
    show();
}

void ExcelFormatPicker::setChoice(const excel_layout::Choice &choice)
{
    if (choice == m_choice)
        return;
    m_choice = choice;
    show();
}

// Hides QWidget::show() within this class: a plain show() here refreshes the contents and does not
// make the widget visible.
void ExcelFormatPicker::show()
{
    for (const auto &[key, chip] : m_layoutChips)
        chip->setChecked(key == m_choice.format);
    m_hint->setText(excel_layout::hint(m_choice.format));
    const bool custom = m_choice.format == u"custom"_s;
    m_columns->setVisible(custom);
    for (int i = 0; i < m_columnChips.size(); ++i) {
        const auto &[key, chip] = m_columnChips.at(i);
        chip->setChecked(m_choice.columns.contains(key));
        // Picking or removing one column can renumber others, so each label is written again.
        chip->setText(excel_layout::columnLabel(m_choice.columns, key, lineColumns().at(i).header));
    }

    const QList<ErpColumn> columns = erpColumns(m_choice.format, m_choice.columns);
    // Without columns, as in the own layout with none picked, the preview goes away together with
    // its caption.
    m_preview->setVisible(!columns.isEmpty());
    // takeAt() hands over only the layout item, so the label inside has to be deleted separately.
    // It returns null once the grid is empty, which ends the loop.
    while (QLayoutItem *item = m_table->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < columns.size(); ++i) {
        auto *header = new QLabel(columns.at(i).header);
        header->setObjectName(u"preview-header"_s);
        header->setProperty("cell", u"header"_s);
        m_table->addWidget(header, 0, i);
        // A key without a sample gives an empty cell, and the columns stay aligned.
        auto *value = new QLabel(excel_layout::sample(columns.at(i).key));
        value->setObjectName(u"preview-value"_s);
        value->setProperty("cell", u"value"_s);
        m_table->addWidget(value, 1, i);
    }
}

} // namespace order_intake

#pragma once

#include "order_intake/ui/settings/excel_layout.h"

#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;

namespace platform::ui {
class Chip;
}

namespace order_intake {

// The chooser of the order workbook's layout: the layout chips, the hint, the
// column chips of the own layout and a sample line. It keeps no choice of its
// own: each press reports the new choice, and the caller shows it with setChoice.
class ExcelFormatPicker : public QWidget
{
    Q_OBJECT

public:
    using Changed = std::function<void(const excel_layout::Choice &)>;

    ExcelFormatPicker(excel_layout::Choice choice, Changed changed, QWidget *parent = nullptr);

    void setChoice(const excel_layout::Choice &choice);

private:
    void show();

    excel_layout::Choice m_choice;
    Changed m_changed;
    QList<std::pair<QString, platform::ui::Chip *>> m_layoutChips;
    QList<std::pair<QString, platform::ui::Chip *>> m_columnChips;
    QLabel *m_hint;
    QWidget *m_columns;
    QWidget *m_preview;
    QGridLayout *m_table;
};

} // namespace order_intake

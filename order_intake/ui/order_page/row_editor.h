#pragma once

#include "order_intake/engine/item.h"
#include "order_intake/ui/order_page/order_page_controller.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace platform::ui {
class Chip;
}

namespace order_intake {

// Edits one order line: its quantity and unit, its item, or its removal. The
// values stay in the editor until it closes with a result ("Σωστό" or
// "Αποθήκευση" to keep and learn the row, "Διαγραφή" to remove it); closed
// otherwise, it leaves the row as it was.
class RowEditor : public QWidget
{
    Q_OBJECT

public:
    // Another catalogue item for the query; none when the clerk went back.
    using PickItem = std::function<QCoro::Task<ItemPtr>(QString query)>;

    RowEditor(Row row, PickItem pickItem, QWidget *parent = nullptr);

    QLabel *codeLabel() const { return m_code; }
    QLabel *nameLabel() const { return m_name; }
    QLineEdit *quantityField() const { return m_qty; }
    platform::ui::Chip *piecesChoice() const { return m_pieces; }
    platform::ui::Chip *boxesChoice() const { return m_boxes; }
    QPushButton *changeItemButton() const { return m_changeItem; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *confirmButton() const { return m_confirm; }
    // The result it closed with; none before.
    const std::optional<RowEdit> &result() const { return m_result; }

Q_SIGNALS:
    // Closed with a result.
    void finished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> changeItem();
    void finish(RowEdit::Result result);
    // The item's code and name, the confirming button's label.
    void sync();
    void fitKeyboard();

    Row m_row;
    PickItem m_pickItem;
    QString m_unit;
    QString m_itemCode;
    QString m_itemName;
    bool m_itemChanged = false;
    std::optional<RowEdit> m_result;
    QVBoxLayout *m_layout;
    QLabel *m_code;
    QLabel *m_name;
    QLineEdit *m_qty;
    platform::ui::Chip *m_pieces;
    platform::ui::Chip *m_boxes;
    QPushButton *m_changeItem;
    QPushButton *m_delete;
    QPushButton *m_confirm;
};

} // namespace order_intake

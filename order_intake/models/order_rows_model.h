#pragma once

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace order_intake {

class AppState;
struct Order;
struct Row;

// The rows of the state's open order (AppState::openOrder) as a table. An
// edit changes the row as the review page does and goes on through the
// state: totals with fillTotals, a new item learned with learn. The state
// outlives the model.
class OrderRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { codeColumn, nameColumn, quantityColumn, unitColumn, scoreColumn, columns };
    enum Role {
        needsCheckRole = Qt::UserRole + 1, // scored below sureScore
    };
    // Runs the state's work an edit starts (a screen runs it through its screen context).
    using TaskRunner = std::function<void(QCoro::Task<>)>;

    OrderRowsModel(AppState &state, TaskRunner run, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The row at a position below rowCount().
    const Row &row(int at) const;
    // The code column takes an item code of the catalogue (the row takes the
    // item, score 100, and is learned), the quantity column a text ("." becomes
    // ","), the unit column "ΚΙΒ" or "ΤΕΜ". Needs a loaded catalogue.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // A screen's own changes to the open order's rows: each is told to the
    // views as it is, then to the state, without a reset of this model.
    void appendRow(Row row);
    void removeRowAt(int row);
    // After the rows from first to last changed in place.
    void rowsChanged(int first, int last);

private:
    void takeOrder();
    // Tells the state that the open order changed, without resetting this model.
    void tellState();

    AppState &m_state;
    TaskRunner m_run;
    std::shared_ptr<Order> m_order;
    bool m_editing = false; // this model tells the state of its own edit
};

} // namespace order_intake

#pragma once

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

namespace order_intake {

class AppState;

// The recorded orders (AppState::loadStats) summed by day or by customer as
// Totals gives them: days oldest first, customers with the most orders
// first. Loads again when the statistics change. The state outlives the model.
class StatisticsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Grouping { byDay, byCustomer };
    // byDay: day (QDate), orders. byCustomer: customer, orders, lines.
    enum Column { keyColumn, ordersColumn, linesColumn };

    // Starts the first load.
    StatisticsModel(AppState &state, Grouping grouping, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Reads the records and sums them; of overlapping loads the last one started wins.
    QCoro::Task<> reload();

private:
    struct Line
    {
        QVariant key; // QDate or the customer's name
        int orders = 0;
        int lines = 0;
    };

    AppState &m_state;
    Grouping m_grouping;
    QList<Line> m_lines;
    quint64 m_loads = 0;
};

} // namespace order_intake

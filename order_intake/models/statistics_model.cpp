#include "order_intake/models/statistics_model.h"

#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "platform/concurrency/lifetime_guard.h"

namespace order_intake {

StatisticsModel::StatisticsModel(AppState &state, Grouping grouping, QObject *parent)
    : QAbstractTableModel(parent)
    , m_state(state)
    , m_grouping(grouping)
{
    QObject::connect(&state, &AppState::statisticsChanged, this, &StatisticsModel::reload);
    reload();
}

int StatisticsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int StatisticsModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_grouping == Grouping::byDay ? linesColumn : linesColumn + 1;
}

QVariant StatisticsModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Line &line = m_lines.at(index.row());
    switch (index.column()) {
    case keyColumn:
        return line.key;
    case ordersColumn:
        return line.orders;
    case linesColumn:
        return line.lines;
    default:
        return {};
    }
}

QCoro::Task<> StatisticsModel::reload()
{
    const quint64 load = ++m_loads;
    const platform::LifetimeGuard alive(this);
    const std::optional<QList<OrderStat>> records = co_await alive(m_state.loadStats());
    if (!records || load != m_loads)
        co_return;
    const Totals totals = Totals::of(*records);
    QList<Line> lines;
    if (m_grouping == Grouping::byDay) {
        for (auto it = totals.days.cbegin(); it != totals.days.cend(); ++it)
            lines.append({it.key(), it.value(), 0});
    } else {
        const auto customers = Totals::top(
            totals.customers, [](const Totals::CustomerTotal &total) { return total.orders; },
            totals.customers.size());
        for (const auto &[name, total] : customers)
            lines.append({name, total.orders, total.lines});
    }
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

} // namespace order_intake

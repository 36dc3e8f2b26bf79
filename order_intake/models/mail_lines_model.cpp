#include "order_intake/models/mail_lines_model.h"

#include "order_intake/app/order.h"
#include "order_intake/engine/analysis.h"

#include <algorithm>

namespace order_intake {

int MailLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant MailLinesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Line &line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return line.text;
    case stateRole:
        return int(line.state);
    case outlinedRole:
        return m_selected && line.rows.contains(*m_selected);
    default:
        return {};
    }
}

void MailLinesModel::setOrder(const Order *order, const QStringList &missing)
{
    Source source;
    if (order) {
        source.lines = order->mail.lines;
        source.rows.reserve(order->rows.size());
        for (const Row &row : order->rows)
            source.rows.append({row.src, row.score});
        source.missing = missing;
    }
    if (source == m_source)
        return;
    const bool sameLines = source.lines == m_source.lines;
    m_source = std::move(source);
    if (!sameLines)
        beginResetModel();
    const QSet<QString> missingSet(missing.begin(), missing.end());
    m_lines.resize(m_source.lines.size());
    for (int at = 0; at < m_lines.size(); ++at) {
        Line &line = m_lines[at];
        line.text = m_source.lines.at(at);
        line.rows = order ? rowsOfLineAt(line.text, order->rows) : QList<int>();
        if (!line.rows.isEmpty()) {
            const bool sure = std::all_of(line.rows.begin(), line.rows.end(),
                                          [order](int row) { return order->rows.at(row).score >= sureScore; });
            line.state = sure ? LineState::found : LineState::check;
        } else {
            line.state = missingSet.contains(line.text.trimmed()) ? LineState::missing : LineState::plain;
        }
    }
    if (!sameLines)
        endResetModel();
    else if (!m_lines.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_lines.size()) - 1));
}

void MailLinesModel::setSelectedRow(std::optional<int> row)
{
    if (row == m_selected)
        return;
    m_selected = row;
    if (!m_lines.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_lines.size()) - 1), {outlinedRole});
}

std::optional<int> MailLinesModel::firstRow(int line) const
{
    if (line < 0 || line >= m_lines.size() || m_lines.at(line).rows.isEmpty())
        return std::nullopt;
    return m_lines.at(line).rows.constFirst();
}

} // namespace order_intake

#include "order_intake/models/order_rows_model.h"

#include "order_intake/app/order.h"
#include "order_intake/app/state.h"

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

const QString boxUnit = u"ΚΙΒ"_s;
const QString pieceUnit = u"ΤΕΜ"_s;

} // namespace

OrderRowsModel::OrderRowsModel(AppState &state, TaskRunner run, QObject *parent)
    : QAbstractTableModel(parent)
    , m_state(state)
    , m_run(std::move(run))
    , m_order(state.openOrder)
{
    QObject::connect(&state, &AppState::openOrderChanged, this, [this] {
        if (!m_editing)
            takeOrder();
    });
}

int OrderRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_order ? 0 : int(m_order->rows.size());
}

int OrderRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns);
}

QVariant OrderRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_order->rows.at(index.row());
    if (role == needsCheckRole)
        return row.score < sureScore;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case codeColumn:
        return row.code;
    case nameColumn:
        return row.name;
    case quantityColumn:
        return row.qty;
    case unitColumn:
        return row.unit;
    case scoreColumn:
        return row.score;
    default:
        return {};
    }
}

const Row &OrderRowsModel::row(int at) const
{
    return m_order->rows.at(at);
}

Qt::ItemFlags OrderRowsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const bool editable = index.column() == codeColumn || index.column() == quantityColumn
                       || index.column() == unitColumn;
    if (index.isValid() && editable && m_state.catalog)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool OrderRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    Row &row = m_order->rows[index.row()];
    const QString text = value.toString().trimmed();
    bool learn = false;
    switch (index.column()) {
    case codeColumn: {
        const ItemPtr item = m_state.catalog->item(text);
        if (!item)
            return false;
        row.code = item->code;
        row.name = item->name;
        row.score = 100;
        row.how = u"χειροκίνητα"_s;
        learn = true;
        break;
    }
    case quantityColumn:
        if (text.isEmpty())
            return false;
        row.qty = QString(text).replace(u'.', u',');
        break;
    case unitColumn:
        if (text != boxUnit && text != pieceUnit)
            return false;
        row.unit = text;
        break;
    default:
        return false;
    }
    m_state.fillTotals(row);
    rowsChanged(index.row(), index.row());
    if (learn && m_run)
        m_run(m_state.learn(*m_order, row));
    return true;
}

void OrderRowsModel::appendRow(Row row)
{
    const int at = rowCount();
    beginInsertRows({}, at, at);
    m_order->rows.append(std::move(row));
    endInsertRows();
    tellState();
}

void OrderRowsModel::removeRowAt(int row)
{
    beginRemoveRows({}, row, row);
    m_order->rows.removeAt(row);
    endRemoveRows();
    tellState();
}

void OrderRowsModel::rowsChanged(int first, int last)
{
    Q_EMIT dataChanged(index(first, 0), index(last, columns - 1));
    tellState();
}

void OrderRowsModel::tellState()
{
    m_editing = true;
    m_state.touch(AppState::Area::openOrder);
    m_editing = false;
}

void OrderRowsModel::takeOrder()
{
    beginResetModel();
    m_order = m_state.openOrder;
    endResetModel();
}

} // namespace order_intake

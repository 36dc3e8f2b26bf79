#include "order_intake/models/catalogue_search_model.h"

#include "order_intake/app/state.h"

namespace order_intake {

CatalogueSearchModel::CatalogueSearchModel(AppState &state, int limit, bool activeOnly, QObject *parent)
    : QAbstractTableModel(parent)
    , m_state(state)
    , m_limit(limit)
    , m_activeOnly(activeOnly)
{
    QObject::connect(&state, &AppState::catalogueChanged, this, &CatalogueSearchModel::search);
    search();
}

void CatalogueSearchModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    search();
}

void CatalogueSearchModel::setActiveOnly(bool activeOnly)
{
    if (activeOnly == m_activeOnly)
        return;
    m_activeOnly = activeOnly;
    search();
}

int CatalogueSearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int CatalogueSearchModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns);
}

QVariant CatalogueSearchModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Item &item = *m_items.at(index.row());
    if (role == perBoxRole)
        return item.perBox ? QVariant(*item.perBox) : QVariant();
    if (role == activeRole)
        return item.active;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case codeColumn:
        return item.code;
    case nameColumn:
        return item.name;
    case auxColumn:
        return item.aux;
    case supplierColumn:
        return item.supplier;
    default:
        return {};
    }
}

void CatalogueSearchModel::search()
{
    beginResetModel();
    m_items = m_state.catalog ? m_state.catalog->search(m_query, m_limit, m_activeOnly) : QList<ItemPtr>();
    endResetModel();
}

} // namespace order_intake

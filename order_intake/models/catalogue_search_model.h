#pragma once

#include "order_intake/engine/item.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace order_intake {

class AppState;

// The catalogue items that match a typed text (Catalog::search), best first;
// none without a loaded catalogue. Searches again when the catalogue changes.
// The state outlives the model.
class CatalogueSearchModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { codeColumn, nameColumn, auxColumn, supplierColumn, columns };
    enum Role {
        perBoxRole = Qt::UserRole + 1, // pieces per box, or nothing
        activeRole,
    };

    // At most limit items, of the active ones only unless activeOnly is false.
    CatalogueSearchModel(AppState &state, int limit, bool activeOnly = true, QObject *parent = nullptr);

    void setQuery(const QString &query);
    void setActiveOnly(bool activeOnly);
    const ItemPtr &item(int row) const { return m_items.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void search();

    AppState &m_state;
    int m_limit;
    bool m_activeOnly;
    QString m_query;
    QList<ItemPtr> m_items;
};

} // namespace order_intake

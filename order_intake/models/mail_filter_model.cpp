#include "order_intake/models/mail_filter_model.h"

#include "order_intake/app/recent_ids.h"
#include "order_intake/engine/text.h"
#include "order_intake/models/mail_list_model.h"

namespace order_intake {

MailFilterModel::MailFilterModel(MailListModel &source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    // The keys follow the source before the proxy looks at its rows again.
    QObject::connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_texts.clear();
        m_orders.clear();
    });
    QObject::connect(&source, &QAbstractItemModel::modelReset, this, &MailFilterModel::takeItems);
    QObject::connect(&source, &QAbstractItemModel::dataChanged, this,
                     [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                         if (roles.isEmpty() || roles.contains(MailListModel::orderRole))
                             takeMarks(from.row(), to.row());
                         if (m_onlySent && (roles.isEmpty() || roles.contains(MailListModel::sentRole)))
                             invalidateRowsFilter();
                     });
    takeItems();
    setSourceModel(&source);
}

void MailFilterModel::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    const QString query = norm(text);
    if (query == m_query)
        return;
    m_query = query;
    invalidateRowsFilter();
}

void MailFilterModel::setOnlyOrders(bool only)
{
    if (only == m_onlyOrders)
        return;
    m_onlyOrders = only;
    invalidateRowsFilter();
}

void MailFilterModel::setOnlySent(bool only)
{
    if (only == m_onlySent)
        return;
    m_onlySent = only;
    invalidateRowsFilter();
}

bool MailFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (sourceRow >= m_texts.size())
        return false;
    if (m_onlyOrders && !m_orders.at(sourceRow))
        return false;
    if (m_onlySent && !m_source.data(m_source.index(sourceRow), MailListModel::sentRole).toBool())
        return false;
    return m_query.isEmpty() || m_texts.at(sourceRow).contains(m_query);
}

int MailFilterModel::waitingOrders(const RecentIds &sent) const
{
    int waiting = 0;
    for (int row = 0; row < m_orders.size(); ++row) {
        if (m_orders.at(row) && !sent.contains(m_source.header(row).id))
            ++waiting;
    }
    return waiting;
}

void MailFilterModel::takeItems()
{
    const int count = m_source.rowCount();
    m_texts.resize(count);
    for (int row = 0; row < count; ++row) {
        const MailHeader &header = m_source.header(row);
        m_texts[row] = norm(QString(header.from + u' ' + header.name + u' ' + header.subject));
    }
    m_orders.resize(count);
    takeMarks(0, count - 1);
}

void MailFilterModel::takeMarks(int first, int last)
{
    for (int row = first; row <= last && row < m_orders.size(); ++row)
        m_orders[row] = m_source.data(m_source.index(row), MailListModel::orderRole).toBool();
}

} // namespace order_intake

#pragma once

#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

namespace order_intake {

class MailListModel;
class RecentIds;

// The items of a MailListModel the list shows: with onlyOrders those that
// count as orders (with onlySent those sent), and those whose sender address, sender name and subject
// contain the search (both compared as norm gives them). The normalised text
// of each item is kept, so a keystroke filters without normalising the list.
class MailFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit MailFilterModel(MailListModel &source, QObject *parent = nullptr);

    // The search as typed.
    void setSearch(const QString &text);
    void setOnlyOrders(bool only);
    // Only the items sent or exported.
    void setOnlySent(bool only);
    QString search() const { return m_search; }
    // The listed items, shown or not, that count as orders and are not in sent.
    int waitingOrders(const RecentIds &sent) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // Takes every item's text and order mark anew; marks alone for the rows.
    void takeItems();
    void takeMarks(int first, int last);

    MailListModel &m_source;
    QString m_search;
    QString m_query; // norm of the search
    bool m_onlyOrders = false;
    bool m_onlySent = false;
    QList<QString> m_texts; // norm of "address name subject", by source row
    QList<bool> m_orders;   // by source row
};

} // namespace order_intake

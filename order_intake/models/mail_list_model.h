#pragma once

#include "order_intake/mail/model.h"

#include <QAbstractListModel>
#include <QList>

namespace order_intake {

class AppState;

// The incoming items of the state (AppState::allMails), newest first, with
// what the list shows of each. The state outlives the model.
class MailListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        senderRole,  // the sender's name, else the address
        subjectRole, // also Qt::DisplayRole
        dateRole,    // QDateTime
        orderRole,   // AppState::isOrder
        sentRole,    // sent or exported
        readRole,    // opened
    };

    explicit MailListModel(AppState &state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const MailHeader &header(int row) const { return m_mails.at(row); }

private:
    // A new list resets the model; the same items only change their marks.
    void takeMails();
    void marksChanged(const QList<int> &roles);

    AppState &m_state;
    QList<MailHeader> m_mails;
};

} // namespace order_intake

#include "order_intake/models/mail_list_model.h"

#include "order_intake/app/state.h"

#include <algorithm>

namespace order_intake {

MailListModel::MailListModel(AppState &state, QObject *parent)
    : QAbstractListModel(parent)
    , m_state(state)
    , m_mails(state.allMails())
{
    QObject::connect(&state, &AppState::mailsChanged, this, &MailListModel::takeMails);
    // Shared domains are settings: they decide which mails look like orders.
    QObject::connect(&state, &AppState::settingsChanged, this, [this] { marksChanged({orderRole}); });
}

int MailListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_mails.size());
}

QVariant MailListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MailHeader &mail = m_mails.at(index.row());
    switch (role) {
    case idRole:
        return mail.id;
    case senderRole:
        return mail.name.isEmpty() ? mail.from : mail.name;
    case Qt::DisplayRole:
    case subjectRole:
        return mail.subject;
    case dateRole:
        return mail.date;
    case orderRole:
        return m_state.isOrder(mail);
    case sentRole:
        return m_state.sent.contains(mail.id);
    case readRole:
        return m_state.read.contains(mail.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> MailListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names[idRole] = "id";
    names[senderRole] = "sender";
    names[subjectRole] = "subject";
    names[dateRole] = "date";
    names[orderRole] = "order";
    names[sentRole] = "sent";
    names[readRole] = "read";
    return names;
}

void MailListModel::takeMails()
{
    QList<MailHeader> mails = m_state.allMails();
    const bool sameItems = std::equal(mails.cbegin(), mails.cend(), m_mails.cbegin(), m_mails.cend(),
                                      [](const MailHeader &a, const MailHeader &b) { return a.id == b.id; });
    if (!sameItems) {
        beginResetModel();
        m_mails = std::move(mails);
        endResetModel();
        return;
    }
    m_mails = std::move(mails);
    marksChanged({});
}

void MailListModel::marksChanged(const QList<int> &roles)
{
    if (!m_mails.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_mails.size()) - 1), roles);
}

} // namespace order_intake

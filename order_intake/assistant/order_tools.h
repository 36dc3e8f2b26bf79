#pragma once

#include "order_intake/engine/row.h"
#include "platform/ai/tool_chat.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace order_intake {

class AppState;
class Privacy;
struct Order;

// Opens a listed mail as the open order: the order, or nullptr when the id is
// not in the mail list.
using MailOpener = std::function<QCoro::Task<std::shared_ptr<Order>>(QString id)>;

// The nine tools through which the assistant's model reads the open order,
// searches the catalogue, changes order lines and reads or opens listed mails.
const QList<platform::ai::ToolDefinition> &orderTools();

// The step label of a tool for the clerk ("ψάχνω στον κατάλογο"); the name
// itself for an unknown tool.
QString toolLabel(const QString &name);

// Runs the tools on the application state. Changes to rows go through the
// state (fillTotals, touch), and an item the model put on a row is learned
// only when the clerk confirms it (confirmChanges): a crafted mail must not
// teach wrong codes. The state outlives the tools.
class OrderToolbox : public QObject
{
    Q_OBJECT

public:
    // With privacy (a cloud provider) customer and sender names go out as
    // their aliases and mail lines only when they look like order items.
    OrderToolbox(AppState &state, Privacy *privacy, MailOpener openMail, QObject *parent = nullptr);

    // The tool's result as JSON text, members in a fixed order. Fails with a
    // Greek message when the tool cannot be done; a row changing tool then
    // changes nothing. An integer argument may come as 3 or 3.0.
    QCoro::Task<QByteArray> run(QString name, QJsonObject arguments);

    // One line per change the tools made to the open order since clearChanges.
    const QStringList &changes() const { return m_changes; }
    // Forgets the change lines and the unconfirmed items.
    void clearChanges();
    // Items put on rows since clearChanges and not yet confirmed.
    qsizetype unconfirmedItems() const { return m_unconfirmed.size(); }
    // Learns each unconfirmed item that its row still holds, as the clerk's
    // own correction would be learned.
    QCoro::Task<> confirmChanges();

private:
    struct Unconfirmed
    {
        std::shared_ptr<Order> order;
        Row row;
    };

    Order &order() const;
    QByteArray currentOrder() const;
    QByteArray searchItems(const QJsonObject &arguments) const;
    QByteArray changeRowItem(const QJsonObject &arguments);
    QByteArray setRowQuantity(const QJsonObject &arguments);
    QByteArray addRow(const QJsonObject &arguments);
    QByteArray deleteRow(const QJsonObject &arguments);
    QByteArray listEmails(const QJsonObject &arguments);
    QCoro::Task<QByteArray> readEmail(QString id);
    QCoro::Task<QByteArray> openEmail(QJsonValue id);

    // Notes a change to the open order and tells the state's listeners.
    void changed(const QString &note);
    // A customer's (or sender's) name as the model sees it.
    QString who(const QString &name, const QString &kind) const;
    // The sender as the model sees it.
    QString senderText(const QString &name, const QString &address) const;
    QJsonValue lines(const QStringList &lines, qsizetype count) const;
    QString shortId(const QString &id);
    QString realId(const QString &text) const;

    AppState &m_state;
    Privacy *m_privacy;
    MailOpener m_openMail;
    QStringList m_changes;
    QList<Unconfirmed> m_unconfirmed;
    QHash<QString, QString> m_shortIds; // message id -> "e1", "e2", …
    QHash<QString, QString> m_realIds;  // the reverse
};

} // namespace order_intake

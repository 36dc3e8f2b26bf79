#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace order_intake {

class AppState;

// The set-up of the maker's Pylon bridge: activates the company's database
// and keeps the connection values the server last answered, for as long as
// the form lives. The password is kept only from the answer that carries it.
class PylonBridgeForm : public QObject
{
    Q_OBJECT

public:
    enum class View {
        activate, // no answer yet
        managed,  // the maker set the connection up
        values,
    };

    explicit PylonBridgeForm(AppState &state, QObject *parent = nullptr);

    View view() const;
    bool busy() const { return m_busy; }
    // "" or the result of the last request ("✔ …", "✖ …").
    const QString &message() const { return m_message; }
    // The Pylon server's public address as the last answer gave it.
    const QString &ip() const { return m_ip; }
    bool hasPassword() const;
    // The lines Pylon's scenario needs: (label, value), the password among
    // them only while the table holds one.
    QList<std::pair<QString, QString>> lines() const;

    // Asks the server; newIp stores the address, reset issues a new password
    // (ask the user first). A failure keeps the values and shows in message.
    QCoro::Task<> run(std::optional<QString> newIp, bool reset);

Q_SIGNALS:
    void changed();

private:
    QString value(const QString &key) const;

    AppState &m_state;
    std::optional<QJsonObject> m_values;
    QString m_ip;
    bool m_busy = false;
    QString m_message;
};

} // namespace order_intake

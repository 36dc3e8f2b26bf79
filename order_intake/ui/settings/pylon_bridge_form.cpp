/*
 * Keeps the bridge's state as one JSON object that grows by merging: run() asks the server through
 * AppState, lays the answer's keys over those already held, and emits changed() when it starts and
 * again when it ends. view(), hasPassword() and lines() work from that object on each call, so a
 * listener only has to read them again on changed().
 */
#include "order_intake/ui/settings/pylon_bridge_form.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/settings/settings_form.h"

#include <QJsonValue>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace order_intake {

PylonBridgeForm::PylonBridgeForm(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
}

PylonBridgeForm::View PylonBridgeForm::view() const
{
    // No object means that no request has succeeded yet. A missing "managed" key reads as false
    // and leads to View::values.
    if (!m_values)
        return View::activate;
    return m_values->value(u"managed"_s).toBool() ? View::managed : View::values;
}

bool PylonBridgeForm::hasPassword() const
{
    return m_values && m_values->contains(u"password"_s);
}

QString PylonBridgeForm::value(const QString &key) const
{
    const QJsonValue value = m_values ? m_values->value(key) : QJsonValue();
    // JSON numbers are doubles; 16 significant digits in 'g' form print a port of 50000 as
    // "50000", without decimals or exponent.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 16);
    return value.toVariant().toString();
}

QList<std::pair<QString, QString>> PylonBridgeForm::lines() const
{
    QList<std::pair<QString, QString>> lines = {
        {order_intake::tr(u"Διεύθυνση Server"_s), value(u"host"_s)},
        {order_intake::tr(u"Θύρα"_s), value(u"port"_s)},
        {order_intake::tr(u"Alias Βάσης"_s), value(u"database"_s)},
        {order_intake::tr(u"Όνομα Χρήστη"_s), value(u"user"_s)},
    };
    if (hasPassword())
        lines.append({order_intake::passwordLabel(), value(u"password"_s)});
    lines.append({order_intake::tr(u"Στο τέλος της Σύνδεσης"_s), u"; SslMode=Required; CharSet=utf8mb4"_s});
    return lines;
}

QCoro::Task<> PylonBridgeForm::run(std::optional<QString> newIp, bool reset)
{
    const QPointer<PylonBridgeForm> self(this);
    m_busy = true;
    m_message.clear();
    Q_EMIT changed();
    const bool ipGiven = newIp.has_value();
    try {
        const QJsonObject answer = co_await m_state.setupPylonBridge(newIp, reset);
        if (!self)
            co_return;
        // Merging keeps the keys an answer leaves out. m_values is replaced only after the await,
        // so a failed request leaves it whole.
        QJsonObject values = m_values.value_or(QJsonObject());
        for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
            values.insert(it.key(), it.value());
        // The password is shown once: only with the answer that carries it.
        if (answer.value(u"password"_s).isNull() || answer.value(u"password"_s).isUndefined())
            values.remove(u"password"_s);
        m_values = values;
        if (const QString ip = answer.value(u"ip"_s).toString(); !ip.isEmpty())
            m_ip = ip;
        if (ipGiven)
            m_message = okLine(order_intake::tr(u"Η IP αποθηκεύτηκε: η σύνδεση επιτρέπεται μόνο από αυτήν."_s));
    } catch (...) {
        if (self)
            m_message = failedLine(std::current_exception());
    }
    // Success and failure both pass here, so busy ends either way unless the form is gone.
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT changed();
}

} // namespace order_intake

#pragma once

#include "order_intake/app/account_client.h"
#include "order_intake/app/account_session.h"
#include "order_intake/engine/customer.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The suite's hand-off procedures: an order the prospecting application
// opened for a business is claimed here by its one-time code, and its later
// state is reported back under the same code.
namespace order_intake {

// The client of the two hand-off procedures for one signed-in account.
// Failures are FormatErrors with the text shown; time-outs and transport
// failures are NoAnswerError (TimedOutError for a time-out, whole answers
// waited for at most the service's time-out).
class TessaroClient
{
public:
    TessaroClient(AccountService service, AccountSession session, QString device);

    // 64 lower-case hexadecimal digits.
    static bool validCode(const QString &code);

    // Without a state, claims the code: {"handoff_id": text, "customer":
    // object, ...}. With one ("sent", "exported", "erp"), reports it and the
    // line count of the order handed over under the code: {"ok": true}.
    QCoro::Task<QJsonObject> request(QString code, std::optional<QString> state = std::nullopt,
                                     qint64 lines = 0) const;

private:
    AccountService m_service;
    AccountSession m_session;
    QString m_device;
};

// The one customer of the list with the code; nothing for an empty code, for
// none or for several.
std::optional<Customer> suiteCustomer(const QList<Customer> &customers, const QString &code);

// suiteCustomer when it finds one, else a customer without code named after
// the claim customer's "name". Throws FormatError when that name is empty.
Customer transferredSuiteCustomer(const QList<Customer> &customers, const QJsonObject &claimCustomer,
                                  const QString &code);

} // namespace order_intake

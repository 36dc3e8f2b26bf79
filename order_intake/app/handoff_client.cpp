/*
 * Claims a handed-over order by its code and reports the order's later state, both through one
 * remote procedure request. The code is checked before anything is sent, and a claim's answer is
 * checked for its required fields before it is returned. The two free functions then match the
 * claimed customer to the local list, by code first and by name as a fallback.
 */
#include "order_intake/app/handoff_client.h"

#include "order_intake/mail/service_call.h"
#include "platform/errors/format_error.h"
#include "platform/json/json_text.h"
#include "platform/json/ordered_json.h"
#include "platform/regex/ecma_regex.h"

#include <QRegularExpression>

#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// A claim is a few fields of one customer.
constexpr qint64 maxClaimBytes = 1 << 20;

// Shown for any answer status other than 200 or 204, so the text names the usual causes together.
const QString notCompleted = u"Δεν ολοκληρώθηκε η μεταφορά. Ελέγξτε ότι είστε συνδεδεμένοι με λογαριασμό της ίδιας ομάδας"_s
    u" και ότι ο κωδικός δεν έληξε."_s;

} // namespace

TessaroClient::TessaroClient(AccountService service, AccountSession session, QString device)
    : m_service(std::move(service))
    , m_session(std::move(session))
    , m_device(std::move(device))
{
}

bool TessaroClient::validCode(const QString &code)
{
    static const QRegularExpression pattern = platform::ecmaRegex(u"^[0-9a-f]{64}$");
    return pattern.match(code).hasMatch();
}

// The arguments are taken by value so that they live in the coroutine across its suspension.
// Whether a state is given selects the procedure, the fields sent and the way the answer is read.
QCoro::Task<QJsonObject> TessaroClient::request(QString code, std::optional<QString> state, qint64 lines) const
{
    // The check comes before the request is built, so a mistyped code costs no network call.
    if (!validCode(code))
        throw platform::FormatError(u"Ο κωδικός μεταφοράς δεν είναι έγκυρος."_s);
    platform::OrderedMembers body{{u"p_code"_s, code}, {u"p_device"_s, m_device}};
    if (state) {
        // The line count travels only with a state; a claim ignores the lines argument.
        body.append({u"p_state"_s, *state});
        body.append({u"p_lines"_s, lines});
    }
    const QString procedure = state ? u"update_suite_order_account"_s : u"claim_suite_handoff_account"_s;
    platform::HttpRequest call;
    call.method = "POST";
    call.url = QUrl(m_service.server.toString() + u"/rest/v1/rpc/"_s + procedure);
    call.headers = {{"apikey", m_service.apiKey},
                    {"Authorization", "Bearer " + m_session.accessToken.toUtf8()},
                    {"Content-Type", "application/json"}};
    call.body = platform::orderedJson(body);
    call.deadline = m_service.timeout;
    call.maxBytes = maxClaimBytes;
    const platform::HttpAnswer answer
        = co_await callService(std::move(call), accountServiceUnreachable(), accountServiceTimedOut());
    if (answer.status != 200 && answer.status != 204)
        throw platform::FormatError(notCompleted);
    // A report's body is not read, which lets an empty 204 answer count as success.
    if (state)
        co_return QJsonObject{{u"ok"_s, true}};

    QString parseError;
    const std::optional<QJsonValue> reply = platform::parseJsonValue(answer.body, &parseError);
    if (!reply)
        throw platform::FormatError(parseError);
    // An answer that is not an object becomes an empty one here and is then refused by the field
    // check below. An empty 204 answer to a claim goes through the parser as well.
    const QJsonObject claim = reply->toObject();
    if (!claim.value(u"handoff_id"_s).isString() || !claim.value(u"customer"_s).isObject())
        throw platform::FormatError(u"Η μεταφορά δεν είναι διαθέσιμη."_s);
    co_return claim;
}

std::optional<Customer> suiteCustomer(const QList<Customer> &customers, const QString &code)
{
    if (code.isEmpty())
        return std::nullopt;
    std::optional<Customer> found;
    for (const Customer &customer : customers) {
        if (customer.code != code)
            continue;
        // A second customer with the same code makes the match ambiguous: with codes 7, 8, 7 a
        // search for 7 gives nothing, rather than the first one.
        if (found)
            return std::nullopt;
        found = customer;
    }
    return found;
}

Customer transferredSuiteCustomer(const QList<Customer> &customers, const QJsonObject &claimCustomer,
                                  const QString &code)
{
    if (std::optional<Customer> known = suiteCustomer(customers, code))
        return *known;
    // The name is read only when the code found nobody. A missing name is treated like a blank one
    // and refused, since it would leave a customer with neither code nor name.
    const QJsonValue name = claimCustomer.value(u"name"_s);
    const QString trimmed = (name.isUndefined() ? QString() : platform::jsonTextForm(name)).trimmed();
    if (trimmed.isEmpty())
        throw platform::FormatError(u"Λείπει η επωνυμία πελάτη."_s);
    return Customer{QString(), trimmed};
}

} // namespace order_intake

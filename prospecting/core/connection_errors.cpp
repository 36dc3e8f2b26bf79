#include "prospecting/core/connection_errors.h"

#include "platform/backend/backend_errors.h"
#include "platform/net/http_client.h"
#include "prospecting/core/i18n.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

ConnectionFailure classifyRestCode(const QString &code)
{
    if (code == u"42501" || code == u"403")
        return ConnectionFailure::permission;
    if (code == u"PGRST301" || code == u"PGRST303" || code == u"401")
        return ConnectionFailure::session;
    bool whole = false;
    const int number = code.toInt(&whole);
    return whole && number >= 500 && number <= 599 ? ConnectionFailure::server : ConnectionFailure::unknown;
}

QHash<std::pair<QString, QString>, QString> &drafts()
{
    static QHash<std::pair<QString, QString>, QString> kept;
    return kept;
}

} // namespace

ConnectionFailure classifyConnectionError(const std::exception &error)
{
    if (const auto *unreachable = dynamic_cast<const platform::BackendUnreachable *>(&error))
        return unreachable->timedOut() ? ConnectionFailure::timeout : ConnectionFailure::network;
    // An answer past its cap came from a server that cannot give this one.
    if (dynamic_cast<const platform::BackendAnswerTooLarge *>(&error))
        return ConnectionFailure::server;
    if (const auto *transport = dynamic_cast<const platform::HttpFailure *>(&error)) {
        if (transport->reason() == platform::HttpFailure::Reason::TooLarge)
            return ConnectionFailure::server;
        return transport->timedOut() ? ConnectionFailure::timeout : ConnectionFailure::network;
    }
    if (const auto *rest = dynamic_cast<const platform::RestError *>(&error))
        return classifyRestCode(rest->code());
    if (const auto *auth = dynamic_cast<const platform::AuthError *>(&error))
        return auth->status().value_or(0) >= 500 ? ConnectionFailure::server : ConnectionFailure::session;
    return ConnectionFailure::unknown;
}

QString connectionMessage(const std::exception &error)
{
    switch (classifyConnectionError(error)) {
    case ConnectionFailure::network:
        return tr(u"Δεν ήταν δυνατή η επικοινωνία με τον διακομιστή. Έλεγξε τη σύνδεση και τη διεύθυνση διακομιστή. "
                  u"Μπορεί να μην είναι διαθέσιμος προσωρινά."_s);
    case ConnectionFailure::timeout:
        return tr(u"Ο διακομιστής άργησε να απαντήσει. Έλεγξε τη σύνδεση και δοκίμασε ξανά."_s);
    case ConnectionFailure::session:
        return tr(u"Η σύνδεση λογαριασμού δεν ολοκληρώθηκε ή έληξε. Έλεγξε τα στοιχεία σου και συνδέσου ξανά."_s);
    case ConnectionFailure::permission:
        return tr(u"Δεν έχεις δικαίωμα για αυτή την ενέργεια. Επικοινώνησε με τον υπεύθυνο της ομάδας."_s);
    case ConnectionFailure::server:
        return tr(u"Ο διακομιστής δεν μπορεί να ολοκληρώσει το αίτημα τώρα. Δοκίμασε ξανά αργότερα."_s);
    case ConnectionFailure::unknown:
        break;
    }
    return tr(u"Η ενέργεια δεν ολοκληρώθηκε. Δοκίμασε ξανά ή επικοινώνησε με τον υπεύθυνο."_s);
}

QString ConnectionDrafts::put(const QString &scope, const QString &id, const QString &text)
{
    drafts().insert({scope, id}, text);
    return text;
}

std::optional<QString> ConnectionDrafts::read(const QString &scope, const QString &id)
{
    const auto found = drafts().constFind({scope, id});
    return found == drafts().cend() ? std::nullopt : std::optional<QString>(*found);
}

void ConnectionDrafts::acknowledge(const QString &scope, const QString &id, const QString &text)
{
    const auto found = drafts().find({scope, id});
    if (found != drafts().end() && *found == text)
        drafts().erase(found);
}

} // namespace prospecting

#include "order_intake/engine/customer_finding.h"

#include "order_intake/engine/customers.h"
#include "order_intake/engine/fuzz.h"
#include "order_intake/engine/store.h"
#include "order_intake/engine/text.h"
#include "platform/regex/ecma_regex.h"

using namespace Qt::StringLiterals;
using platform::EcmaFlag;

namespace order_intake {
namespace {

// White space that does not break the line.
const QString lineSpace = uR"re((?:(?![\n\r\u2028\u2029])\s))re"_s;

struct Patterns
{
    QRegularExpression tlCustomer = platform::ecmaRegex(u"^Κωδικός πελάτη \\| (.+)$", EcmaFlag::MultiLine);
    QRegularExpression tlName = platform::ecmaRegex(u"^Πελάτης \\| (.+)$", EcmaFlag::MultiLine);
    QRegularExpression afm = re(uR"re((?<!\d)(\d{9})(?!\d))re"_s);
    // The keyword and the number stand on one line.
    QRegularExpression order = re(u"(?:P"_s + lineSpace + u"?O|ORDER|ORDINE|COMMANDE|PEDIDO|BESTELLUNG|ΠΑΡΑΓΓΕΛΙΑ[Σ]?)"_s
                                  + lineSpace + u"*(?:NO|NR|N|NUM(?:BER|ERO)?|#|ΑΡ|ΑΡΙΘΜΟΣ)?\\.?"_s + lineSpace
                                  + u"*[:#]?"_s + lineSpace + uR"re(*(\d[A-Z0-9\-/]{2,}))re"_s);
};

const Patterns &patterns()
{
    static const Patterns compiled;
    return compiled;
}

constexpr qsizetype maxVatSearch = 20000;
constexpr double sureNameScore = 88;

std::optional<Customer> byFuzzyName(const MessageHeader &header, const QString &address, bool shared,
                                    const Customers &customers)
{
    QStringList candidates{header.subject};
    if (!shared) {
        candidates.prepend(header.name);
        const QString domain = address.sliced(address.lastIndexOf(u'@') + 1);
        if (address.contains(u'@') && !domain.isEmpty() && !publicMailDomains().contains(domain))
            candidates.prepend(domain.section(u'.', 0, 0).replace(u'-', u' '));
    }
    std::optional<Match> best;
    for (const QString &candidate : std::as_const(candidates)) {
        const QString key = norm(candidate);
        if (QString(key).remove(u' ').size() < 4)
            continue;
        const std::optional<Match> match = extractOne(key, customers.names());
        if (match && (!best || match->score > best->score))
            best = match;
    }
    if (best && best->score >= sureNameScore)
        return customers.list().at(best->index);
    return std::nullopt;
}

} // namespace

CustomerGuess findCustomer(const MessageHeader &header, const QString &text, const Customers *customers,
                           const Store &store)
{
    const Patterns &p = patterns();
    const QString address = header.email.toLower();
    const bool shared = store.isShared(address);

    if (const QRegularExpressionMatch own = p.tlCustomer.match(text); own.hasMatch()) {
        const QString code = own.captured(1).trimmed();
        if (customers) {
            for (const Customer &customer : customers->list()) {
                if (customer.code == code)
                    return {customer, true};
            }
        }
        return {Customer{code, p.tlName.match(text).captured(1).trimmed()}, true};
    }
    if (const auto remembered = store.customerFor(address))
        return {remembered, true};
    if (customers) {
        if (const auto it = customers->byEmail().constFind(address); it != customers->byEmail().cend())
            return {*it, true};
        const QString searched = header.subject + u'\n' + text.first(std::min(text.size(), maxVatSearch));
        for (auto it = p.afm.globalMatch(searched); it.hasNext();) {
            const auto found = customers->byAfm().constFind(it.next().captured(1));
            if (found != customers->byAfm().cend())
                return {*found, true};
        }
        if (const auto named = byFuzzyName(header, address, shared, *customers))
            return {named, false};
    }
    if (shared || header.name.isEmpty())
        return {};
    return {Customer{QString(), header.name}, false};
}

QString findOrderNo(const QStringList &texts)
{
    for (const QString &text : texts) {
        const QRegularExpressionMatch match = patterns().order.match(plainUpper(text));
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

} // namespace order_intake

#include "order_intake/engine/store.h"

#include "order_intake/engine/quantities.h"
#include "order_intake/engine/text.h"
#include "platform/json/json_text.h"
#include "platform/regex/ecma_regex.h"

#include <QJsonValue>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {

// Per customer name (or "*"): learnKey of a learned line -> its code, or none
// when the customer's lines with that key got different codes.
struct Store::KeyIndex
{
    quint64 generation = 0;
    QHash<QString, QHash<QString, std::optional<QString>>> byCustomer;
};

namespace {

const QString everybody = u"*"_s;

QString normalAddress(QStringView address)
{
    return platform::ecmaTrimmed(address).toString().toLower();
}

// The part after the last "@", or the whole text when there is none.
QString domainOf(const QString &address)
{
    return address.sliced(address.lastIndexOf(u'@') + 1);
}

// A stored value as text; a missing or null value is the empty text.
QString textOf(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined() ? QString() : platform::jsonTextForm(value);
}

QSet<QString> sharedDomainsOf(const QStringList &shared)
{
    QSet<QString> domains;
    for (const QString &entry : shared) {
        QString domain = platform::ecmaTrimmed(entry).toString();
        if (domain.isEmpty())
            continue;
        domain = domain.toLower();
        qsizetype at = 0;
        while (at < domain.size() && domain[at] == u'@')
            ++at;
        domains.insert(domain.sliced(at));
    }
    return domains;
}

} // namespace

Store::Store(QHash<QString, LineCodes> learned, QHash<QString, Customer> senders, QStringList shared)
    : m_learned(std::move(learned))
    , m_senders(std::move(senders))
{
    setShared(std::move(shared));
}

Store::Store(const Store &other)
    : m_learned(other.m_learned)
    , m_senders(other.m_senders)
    , m_shared(other.m_shared)
    , m_sharedDomains(other.m_sharedDomains)
    , m_generation(other.m_generation)
{
}

Store &Store::operator=(const Store &other)
{
    if (this != &other) {
        Store copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Store::Store(Store &&other) noexcept
    : m_learned(std::move(other.m_learned))
    , m_senders(std::move(other.m_senders))
    , m_shared(std::move(other.m_shared))
    , m_sharedDomains(std::move(other.m_sharedDomains))
    , m_generation(other.m_generation)
{
    ++other.m_generation;
}

Store &Store::operator=(Store &&other) noexcept
{
    m_learned = std::move(other.m_learned);
    m_senders = std::move(other.m_senders);
    m_shared = std::move(other.m_shared);
    m_sharedDomains = std::move(other.m_sharedDomains);
    // A new generation, so an index built for the old content is never reused.
    m_generation = std::max(m_generation, other.m_generation) + 1;
    ++other.m_generation;
    const std::lock_guard lock(m_keyIndexMutex);
    m_keyIndex.reset();
    return *this;
}

Store::~Store() = default;

Store Store::fromDocuments(const QJsonObject &learned, const QJsonObject &senders, QStringList shared)
{
    QHash<QString, LineCodes> learnedCodes;
    for (auto customer = learned.begin(); customer != learned.end(); ++customer) {
        LineCodes &codes = learnedCodes[customer.key()];
        const QJsonObject lines = customer.value().toObject();
        for (auto line = lines.begin(); line != lines.end(); ++line)
            codes.insert(line.key(), textOf(line.value()));
    }
    QHash<QString, Customer> senderCustomers;
    for (auto sender = senders.begin(); sender != senders.end(); ++sender) {
        const QJsonObject customer = sender.value().toObject();
        senderCustomers.insert(sender.key(), {textOf(customer.value("code"_L1)), textOf(customer.value("name"_L1))});
    }
    return Store(std::move(learnedCodes), std::move(senderCustomers), std::move(shared));
}

QJsonObject Store::learnedDocument() const
{
    QJsonObject document;
    for (auto customer = m_learned.begin(); customer != m_learned.end(); ++customer) {
        QJsonObject lines;
        for (auto line = customer->begin(); line != customer->end(); ++line)
            lines.insert(line.key(), line.value());
        document.insert(customer.key(), lines);
    }
    return document;
}

QJsonObject Store::sendersDocument() const
{
    QJsonObject document;
    for (auto sender = m_senders.begin(); sender != m_senders.end(); ++sender)
        document.insert(sender.key(), sender->toJson());
    return document;
}

void Store::setShared(QStringList shared)
{
    m_shared = std::move(shared);
    m_sharedDomains = sharedDomainsOf(m_shared);
}

std::optional<QString> Store::learnedCode(const QString &customer, const QString &lineKey) const
{
    const auto codes = m_learned.constFind(customer.isEmpty() ? everybody : customer);
    if (codes == m_learned.cend())
        return std::nullopt;
    const auto code = codes->constFind(lineKey);
    if (code == codes->cend())
        return std::nullopt;
    return *code;
}

void Store::learn(const QString &customer, const QString &lineKey, const QString &code)
{
    if (lineKey.isEmpty())
        return;
    m_learned[everybody].insert(lineKey, code);
    if (!customer.isEmpty())
        m_learned[customer].insert(lineKey, code);
    ++m_generation;
}

bool Store::isShared(QStringView address) const
{
    return m_sharedDomains.contains(domainOf(normalAddress(address)));
}

void Store::rememberCustomer(QStringView address, const Customer &customer)
{
    const QString a = normalAddress(address);
    if (a.isEmpty() || customer.name.isEmpty() || isShared(a))
        return;
    m_senders.insert(a, customer);
    if (!a.contains(u'@'))
        return;
    const QString domain = domainOf(a);
    if (!domain.isEmpty() && !publicMailDomains().contains(domain))
        m_senders.insert(u'@' + domain, customer);
}

std::optional<Customer> Store::customerFor(QStringView address) const
{
    const QString a = normalAddress(address);
    if (a.isEmpty() || isShared(a))
        return std::nullopt;
    if (const auto exact = m_senders.constFind(a); exact != m_senders.cend())
        return *exact;
    if (!a.contains(u'@'))
        return std::nullopt;
    const QString domain = domainOf(a);
    if (domain.isEmpty() || publicMailDomains().contains(domain))
        return std::nullopt;
    if (const auto company = m_senders.constFind(u'@' + domain); company != m_senders.cend())
        return *company;
    return std::nullopt;
}

std::optional<QString> Store::learnedByKey(const QString &customer, const QString &key) const
{
    if (key.isEmpty() || customer.isEmpty())
        return std::nullopt;
    const std::shared_ptr<const KeyIndex> index = keyIndex();
    const auto keys = index->byCustomer.constFind(customer);
    if (keys == index->byCustomer.cend())
        return std::nullopt;
    return keys->value(key);
}

std::shared_ptr<const Store::KeyIndex> Store::keyIndex() const
{
    const std::lock_guard lock(m_keyIndexMutex);
    if (m_keyIndex && m_keyIndex->generation == m_generation)
        return m_keyIndex;
    auto index = std::make_shared<KeyIndex>();
    index->generation = m_generation;
    for (auto customer = m_learned.begin(); customer != m_learned.end(); ++customer) {
        auto &keys = index->byCustomer[customer.key()];
        for (auto line = customer->begin(); line != customer->end(); ++line) {
            const QString key = learnKey(line.key());
            if (key.isEmpty())
                continue;
            const auto existing = keys.constFind(key);
            if (existing == keys.cend())
                keys.insert(key, line.value());
            else if (*existing != line.value())
                keys.insert(key, std::nullopt);
        }
    }
    m_keyIndex = std::move(index);
    return m_keyIndex;
}

QString learnKey(QStringView line)
{
    const QSet<QString> &stops = stopWords();
    QStringList kept;
    qsizetype letters = 0;
    for (const QString &word : words(norm(line))) {
        const bool digitsOnly = std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
        if (word.isEmpty() || digitsOnly || qtyToken().match(lat(word)).hasMatch() || stops.contains(word))
            continue;
        kept.append(word);
        letters += word.toUcs4().size();
    }
    return letters < 4 ? QString() : kept.join(u' ');
}

const QSet<QString> &publicMailDomains()
{
    static const QSet<QString> domains = {
        u"gmail.com"_s,   u"googlemail.com"_s, u"yahoo.com"_s, u"yahoo.gr"_s, u"hotmail.com"_s,
        u"hotmail.gr"_s,  u"outlook.com"_s,    u"outlook.com.gr"_s, u"live.com"_s, u"msn.com"_s,
        u"icloud.com"_s,  u"me.com"_s,         u"aol.com"_s,   u"gmx.net"_s,  u"otenet.gr"_s,
    };
    return domains;
}

} // namespace order_intake

#pragma once

#include "order_intake/engine/customer.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <mutex>
#include <optional>

namespace order_intake {

// The knowledge learned from the clerk: item codes of order lines (per customer
// and for everybody, "*"), the customers of senders and of company domains, and
// the shared domains that never identify a customer. One per signed-in account;
// the analysis worker reads its own copy.
class Store
{
public:
    using LineCodes = QHash<QString, QString>; // line key (norm of the line) -> item code

    explicit Store(QHash<QString, LineCodes> learned = {}, QHash<QString, Customer> senders = {},
                   QStringList shared = {});

    // A copy starts without the key index; it builds its own on first use.
    Store(const Store &other);
    Store &operator=(const Store &other);
    Store(Store &&) noexcept;
    Store &operator=(Store &&) noexcept;
    ~Store();

    // The stored documents: "learned" and "senders". Values that are not text
    // are read in their text form.
    static Store fromDocuments(const QJsonObject &learned, const QJsonObject &senders, QStringList shared);
    QJsonObject learnedDocument() const;
    QJsonObject sendersDocument() const;

    const QHash<QString, LineCodes> &learned() const { return m_learned; }
    const QHash<QString, Customer> &senders() const { return m_senders; }
    const QStringList &shared() const { return m_shared; }
    void setShared(QStringList shared);

    // The code learned for the line key, for the customer (or "*" when empty).
    std::optional<QString> learnedCode(const QString &customer, const QString &lineKey) const;
    // Remembers the code for everybody and, with a customer name, for that customer.
    void learn(const QString &customer, const QString &lineKey, const QString &code);

    QSet<QString> sharedDomains() const { return m_sharedDomains; }
    bool isShared(QStringView address) const;

    void rememberCustomer(QStringView address, const Customer &customer);
    std::optional<Customer> customerFor(QStringView address) const;

    // The code that the customer's learned lines with the same key words got;
    // none when they disagree.
    std::optional<QString> learnedByKey(const QString &customer, const QString &key) const;

private:
    struct KeyIndex;
    std::shared_ptr<const KeyIndex> keyIndex() const;

    QHash<QString, LineCodes> m_learned;
    QHash<QString, Customer> m_senders;
    QStringList m_shared;
    QSet<QString> m_sharedDomains;
    quint64 m_generation = 0; // changes with every learned entry

    mutable std::mutex m_keyIndexMutex;
    mutable std::shared_ptr<const KeyIndex> m_keyIndex;
};

// The key words of an order line: no numbers, quantities or stop words; empty
// when fewer than four characters remain.
QString learnKey(QStringView line);

// Consumer mail domains: an address there is a person, never a company.
const QSet<QString> &publicMailDomains();

} // namespace order_intake

#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace order_intake {

// A customer of the ERP list, or one named only after a mail's sender (empty code).
struct Customer
{
    QString code;
    QString name;

    bool operator==(const Customer &) const = default;

    QJsonObject toJson() const
    {
        return {{QStringLiteral("code"), code}, {QStringLiteral("name"), name}};
    }
};

inline size_t qHash(const Customer &customer, size_t seed = 0) noexcept
{
    return qHashMulti(seed, customer.code, customer.name);
}

} // namespace order_intake

#pragma once

#include "order_intake/engine/customer.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace platform {
struct Sheet;
}

namespace order_intake {

// The ERP's customer list with the lookups customer finding needs.
class Customers
{
public:
    // Fails with FormatError when the code or the name column is missing.
    static Customers fromSheet(const platform::Sheet &sheet);

    const QList<Customer> &list() const { return m_list; }
    const QHash<QString, Customer> &byEmail() const { return m_byEmail; }  // lower-case address
    const QHash<QString, Customer> &byAfm() const { return m_byAfm; }      // nine-digit VAT number
    const QHash<QString, QString> &afmByCode() const { return m_afmByCode; }
    // norm of every name, at the same positions as list().
    const QStringList &names() const { return m_names; }

private:
    QList<Customer> m_list;
    QHash<QString, Customer> m_byEmail;
    QHash<QString, Customer> m_byAfm;
    QHash<QString, QString> m_afmByCode;
    QStringList m_names;
};

} // namespace order_intake

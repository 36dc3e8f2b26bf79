#include "order_intake/engine/customers.h"

#include "order_intake/engine/text.h"
#include "platform/errors/format_error.h"
#include "platform/regex/ecma_regex.h"
#include "platform/xlsx/xlsx_reader.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

// The first column whose norm holds one of the stems.
std::optional<QString> findCol(const QStringList &columns, const QStringList &stems)
{
    for (const QString &column : columns) {
        const QString header = norm(column);
        if (std::any_of(stems.begin(), stems.end(), [&](const QString &stem) { return header.contains(stem); }))
            return column;
    }
    return std::nullopt;
}

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

} // namespace

Customers Customers::fromSheet(const platform::Sheet &sheet)
{
    const auto code = findCol(sheet.columns, {u"ΚΩΔΙΚ"_s});
    const auto name = findCol(sheet.columns, {u"ΕΠΩΝΥΜ"_s, u"ΟΝΟΜΑ"_s, u"ΕΠΩΝΥΜΙΑ"_s});
    const auto afm = findCol(sheet.columns, {u"ΑΦΜ"_s, u"Α Φ Μ"_s});
    if (!code || !name)
        throw platform::FormatError(u"Το αρχείο πελατών χρειάζεται στήλες «Κωδικός» και «Επωνυμία/Όνομα»."_s);
    QStringList mailColumns;
    for (const QString &column : sheet.columns) {
        if (norm(column).contains("MAIL"_L1))
            mailColumns.append(column);
    }
    static const QRegularExpression separators = platform::ecmaRegex(u"[;,\\s]+");

    Customers customers;
    for (const QMap<QString, QString> &row : sheet.rows) {
        const Customer customer{row.value(*code).trimmed(), row.value(*name).trimmed()};
        if (customer.code.isEmpty() || customer.name.isEmpty())
            continue;
        customers.m_list.append(customer);
        for (const QString &column : std::as_const(mailColumns)) {
            for (const QString &part : row.value(column).toLower().split(separators)) {
                if (part.contains(u'@'))
                    customers.m_byEmail.insert(part, customer);
            }
        }
        if (afm) {
            const QString digits = digitsOf(row.value(*afm));
            if (digits.size() == 9) {
                customers.m_byAfm.insert(digits, customer);
                customers.m_afmByCode.insert(customer.code, digits);
            }
        }
    }
    for (const Customer &customer : std::as_const(customers.m_list))
        customers.m_names.append(norm(customer.name));
    return customers;
}

} // namespace order_intake

#include "order_intake/engine/customers.h"

#include "order_intake/engine/text.h"
#include "platform/errors/format_error.h"
#include "platform/regex/ecma_regex.h"
#include "platform/xlsx/xlsx_reader.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

// The position of the first column whose norm holds one of the stems; -1 for none.
qsizetype findCol(const QStringList &columns, const QStringList &stems)
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString header = norm(columns.at(i));
        if (std::any_of(stems.begin(), stems.end(), [&](const QString &stem) { return header.contains(stem); }))
            return i;
    }
    return -1;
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
    const qsizetype codeColumn = findCol(sheet.columns, {u"ΚΩΔΙΚ"_s});
    const qsizetype nameColumn = findCol(sheet.columns, {u"ΕΠΩΝΥΜ"_s, u"ΟΝΟΜΑ"_s, u"ΕΠΩΝΥΜΙΑ"_s});
    const qsizetype afmColumn = findCol(sheet.columns, {u"ΑΦΜ"_s, u"Α Φ Μ"_s});
    if (codeColumn < 0 || nameColumn < 0)
        throw platform::FormatError(u"Το αρχείο πελατών χρειάζεται στήλες «Κωδικός» και «Επωνυμία/Όνομα»."_s);
    QList<qsizetype> mailColumns;
    for (qsizetype i = 0; i < sheet.columns.size(); ++i) {
        if (norm(sheet.columns.at(i)).contains("MAIL"_L1))
            mailColumns.append(i);
    }
    static const QRegularExpression separators = platform::ecmaRegex(u"[;,\\s]+");

    Customers customers;
    for (const QStringList &row : sheet.rows) {
        const Customer customer{row.value(codeColumn).trimmed(), row.value(nameColumn).trimmed()};
        if (customer.code.isEmpty() || customer.name.isEmpty())
            continue;
        customers.m_list.append(customer);
        for (const qsizetype column : std::as_const(mailColumns)) {
            for (const QString &part : row.value(column).toLower().split(separators)) {
                if (part.contains(u'@'))
                    customers.m_byEmail.insert(part, customer);
            }
        }
        if (afmColumn >= 0) {
            const QString digits = digitsOf(row.value(afmColumn));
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

#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QStringView>

// Tells order lines apart from addresses, phone numbers, totals and lone
// quantities. Pure functions of one line; safe on any thread.
namespace order_intake {

// The line is only a quantity, optionally in parentheses and with a unit word.
bool isQtyOnly(QStringView line);

// The line starts with a total keyword followed only by total words.
bool isTotalLine(QStringView line);

// The line holds a postal code by a comma, an address word, a street named after
// a date, or a town name together with a digit.
bool isAddress(QStringView line);

// An unmatched line that still looks like an order line: a few words with a
// quantity, or a quantity with a unit.
bool looksLikeItem(QStringView line);

// The upper-case text holds a word that marks contact details, addresses,
// dates or mail headers ("ΤΗΛ", "VAT", "@"), standing as a word of its own.
bool hasContactWord(QStringView upper);

// A Greek landline or mobile number.
const QRegularExpression &phonePattern();

} // namespace order_intake

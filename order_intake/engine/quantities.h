#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <optional>

// Quantities and units of order lines. A quantity is always a text: digits with
// at most one decimal comma, empty for none. Pure functions; safe on any thread.
namespace order_intake {

inline constexpr QStringView boxUnit = u"ΚΙΒ";
inline constexpr QStringView pieceUnit = u"ΤΕΜ";

struct QtyUnit
{
    QString qty;  // empty: no quantity found
    QString unit; // boxUnit, pieceUnit or empty (read as pieces)
    bool operator==(const QtyUnit &) const = default;
};

// The fourteen Greek capitals with a Latin twin folded into that Latin capital.
QString lat(QStringView text);

// plainUpper, folded, with spelled-out numbers before a unit word as digits.
QString qline(QStringView text);

// The quantity and unit of one line. Every occurrence of extra (its own qline)
// is cut out first, so that the digits of a matched item code are not read.
QtyUnit qtyUnit(QStringView line, QStringView extra = {});

// The number text with a decimal comma: "1.50" -> "1,5", "12,0" -> "12".
QString fmtNum(QStringView text);

// A decimal number as a double reads it: optional sign, digits with an optional
// point, optional exponent, or NaN and Infinity; white space around is allowed.
// None for a number too large for a double; one too small reads as zero.
std::optional<double> parseDouble(QStringView text);

// The folded word is a spelled-out number ("ΔYO", "TWELVE").
bool isNumberWord(QStringView foldedWord);

// "(?:box words|piece words)" in folded form, for patterns of other parts.
const QString &qtyUnits();

// A whole folded token that is only a quantity, only a unit word, or X with digits.
const QRegularExpression &qtyToken();

// A whole token of digits followed by ML, such as 500ML.
const QRegularExpression &digitsMl();

} // namespace order_intake

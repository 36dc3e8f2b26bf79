#pragma once

#include <QList>
#include <QStringView>

// Sizes, strengths and counts written in order lines and item names: what
// tells two items of one product apart. Pure functions; safe on any thread.
namespace order_intake {

enum class MeasureKind {
    volume,   // millilitres
    weight,   // grams
    strength, // percent or degrees
    rolls,
    pieces,
    number, // "No 6"
};

// One value a text states: "1,5 λίτρα", "75cl", "2.5KG", "10%", "3 ρολά",
// "12 τεμ.", "No 6".
struct Measure
{
    MeasureKind kind;
    double value;     // in the kind's base unit
    qsizetype from;   // where it is written in the text passed in
    qsizetype to;
    bool decimal;     // the number has a decimal point or comma
    QStringView unit; // the unit word folded as lat() folds it, "%" or "°"; empty for "No"
};

// The measures of a text in plainUpper form, in order.
QList<Measure> measuresOf(QStringView upperText);

// Some kind that both lists state has no value in common.
bool contradicts(const QList<Measure> &line, const QList<Measure> &item);

} // namespace order_intake

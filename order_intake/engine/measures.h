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
    number,    // "No 6"
    age,       // years: "12 ΕΤΩΝ", "18 YO"
    year,      // a vintage: "2019"
    dimension, // "33X33" as 33 * 10000 + 33
    // Read in order lines only:
    amount, // a bare "0,33" or "330": millilitres or grams, as the item says
    count,  // "12άρι": pieces or years, as the item says
};

// Order lines name measures in more ways than item names do.
enum class MeasureSource { itemName, orderLine };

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
    // The quantity reader may take this number for the line's quantity
    // ("25κ" as 25 boxes, "2019" or "των 10" as a bare number).
    bool quantityLike = false;
};

// The measures of a text in plainUpper form, in order.
QList<Measure> measuresOf(QStringView upperText, MeasureSource source = MeasureSource::itemName);

// Some kind that both lists state has no value in common.
bool contradicts(const QList<Measure> &line, const QList<Measure> &item);

// How many of the line's measures the item names with the same value.
int agreements(const QList<Measure> &line, const QList<Measure> &item);

} // namespace order_intake

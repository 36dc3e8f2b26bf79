#pragma once

#include "order_intake/app/order_stats.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the statistics screens show, computed from the kept records without
// widgets: the period's figures and ranked lists, and the texts of late
// customers and of a customer's history.
namespace order_intake {

// A chosen period: days back from today (0 for all records) and its chip text.
struct StatsPeriod
{
    int days;
    QString label; // Greek, translated where shown
};
const QList<StatsPeriod> &statsPeriods();

// The first local day of the period: today minus (days - 1) days; none with 0 (all records).
QDate periodStart(int days, QDate today);
// The records of the period: all with 0, else those from local midnight of its first day on.
QList<OrderStat> inPeriod(const QList<OrderStat> &records, int days, QDate today);

// A whole number as its digits, any other with one decimal and a decimal point.
QString statsNum(double value);

// 100 x automatic / lines to the nearest whole number, halves away from zero; 0 without lines.
int autoPercent(int automatic, int lines);

// A figure tile: label, large value and the line below ("" for none).
struct StatsTile
{
    QString label;
    QString value;
    QString below;
    std::optional<bool> good; // the value's colour: good (green) or not (orange); none uncoloured
};

// One row of a ranked list; fill is the share of the first row's value.
struct RankRow
{
    QString label;
    double value = 0;
    double fill = 0;
    QString customer; // the customer whose history a tap opens; "" for none
};

struct RankList
{
    QString title;
    QList<RankRow> rows; // at most 10, highest first
};

// The four tiles and the four ranked lists of a period's records.
struct StatsFigures
{
    QList<StatsTile> tiles;
    QList<RankList> lists;
};
StatsFigures statsFigures(const QList<OrderStat> &periodRecords);
StatsFigures statsFigures(const Totals &periodTotals);

// "{0} ημέρες πριν" below 14 days, else whole weeks.
QString lateAgo(int daysSince);
// The lateness badge: its text and whether it is in weeks (error colours).
std::pair<QString, bool> lateBadge(int daysLate);
// The count badge of the late customers' heading: "1 πελάτης", "20 πελάτες".
QString lateCount(qsizetype count);

// A customer history's "when": "σήμερα", "χθες", "πριν {0} ημέρες", "πριν {0} εβδομάδες".
QString historyAgo(QDate day, QDate today);
// "Δε 03/02/2026": weekday abbreviation and date.
QString historyDay(QDate day);
// An order line of the history: quantity and unit in lower case, else "{0} τεμ" with the pieces.
QString historyQuantity(const StatItem &item);

} // namespace order_intake

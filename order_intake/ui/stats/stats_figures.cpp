/*
 * Turns order records into the numbers and texts of the statistics screens. The period functions
 * select records, Totals sums them, and statsFigures() makes tiles and ranked lists from the sums.
 * The remaining functions format single values for late customers and customer histories. No state
 * is kept between calls apart from constant tables.
 */
#include "order_intake/ui/stats/stats_figures.h"

#include "order_intake/app/i18n.h"
#include "order_intake/ui/common.h"

#include <QSet>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// Takes the top entries of a totals map and scales each bar to the first row: values 40 and 10
// give fills of 1 and 0.25. A first value of 0 gives empty bars instead of a division by zero. The
// key is kept as the customer only where a tap should open a history.
template<typename Map, typename Measure, typename Label>
RankList ranked(const QString &title, const Map &map, Measure measure, Label label, bool opensCustomer)
{
    RankList list{order_intake::tr(title), {}};
    const auto top = Totals::top(map, measure);
    const double first = top.isEmpty() ? 0 : double(measure(top.first().second));
    for (const auto &[key, total] : top) {
        const double value = double(measure(total));
        list.rows.append({label(key, total), value, first > 0 ? value / first : 0, opensCustomer ? key : QString()});
    }
    return list;
}

QString count(qsizetype value)
{
    return QString::number(value);
}

} // namespace

const QList<StatsPeriod> &statsPeriods()
{
    static const QList<StatsPeriod> periods = {
        {1, u"Σήμερα"_s}, {7, u"7 ημέρες"_s}, {30, u"30 ημέρες"_s}, {365, u"12 μήνες"_s}, {0, u"Όλα"_s}};
    return periods;
}

QDate periodStart(int days, QDate today)
{
    // Today counts as a day of the period: 7 days on 10 March start on 4 March, and 1 day is today
    // alone.
    return days == 0 ? QDate() : today.addDays(1 - days);
}

QList<OrderStat> inPeriod(const QList<OrderStat> &records, int days, QDate today)
{
    if (days == 0)
        return records;
    // Only the start is checked, so records dated after today are kept too.
    const QDate first = periodStart(days, today);
    QList<OrderStat> found;
    for (const OrderStat &record : records) {
        if (localDay(record.time) >= first)
            found.append(record);
    }
    return found;
}

// The whole-number test comes before rounding: 3 gives "3", 2.46 gives "2.5", but 2.04 gives
// "2.0".
QString statsNum(double value)
{
    if (value == std::trunc(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}

int autoPercent(int automatic, int lines)
{
    // The 100.0 makes the division a floating-point one; with integers, 2 of 3 would give 66
    // instead of 67.
    return lines > 0 ? int(std::lround(100.0 * automatic / lines)) : 0;
}

StatsFigures statsFigures(const QList<OrderStat> &periodRecords)
{
    return statsFigures(Totals::of(periodRecords));
}

// Averages and percentages are guarded against empty totals: without orders the line below stays
// empty, and without lines the value is a dash with no colour. The colour uses the rounded
// percentage, so 169 of 200 lines, 84.5%, shows as 85% and counts as good.
StatsFigures statsFigures(const Totals &totals)
{
    StatsFigures figures;
    figures.tiles = {
        {order_intake::tr(u"Παραγγελίες"_s), count(totals.orders),
         trn(totals.customers.size(), u"{0} πελάτης"_s, u"{0} πελάτες"_s, {count(totals.customers.size())}),
         std::nullopt},
        {order_intake::tr(u"Γραμμές ειδών"_s), count(totals.lines),
         totals.orders > 0 ? trf(u"{0} ανά παραγγελία"_s, {statsNum(double(totals.lines) / totals.orders)}) : QString(),
         std::nullopt},
        {order_intake::tr(u"Αυτόματη αναγνώριση"_s),
         totals.lines > 0 ? count(autoPercent(totals.automatic, totals.lines)) + u'%' : u"—"_s,
         order_intake::tr(u"χωρίς διόρθωση"_s),
         totals.lines > 0 ? std::optional<bool>(autoPercent(totals.automatic, totals.lines) >= 85) : std::nullopt},
        {order_intake::tr(u"Διορθώσεις"_s), count(totals.fixed),
         totals.unsure == 0 ? order_intake::tr(u"από τον χρήστη"_s)
                            : trn(totals.unsure, u"{0} έφυγε χωρίς έλεγχο"_s, u"{0} έφυγαν χωρίς έλεγχο"_s,
                                  {count(totals.unsure)}),
         std::nullopt},
    };
    // The second parameter is generic because the lists have different kinds of totals; the label
    // is the key alone.
    const auto itself = [](const QString &key, const auto &) { return key; };
    const auto orders = [](int value) { return value; };
    figures.lists = {
        ranked(u"Πελάτες (παραγγελίες)"_s, totals.customers, [](const Totals::CustomerTotal &t) { return t.orders; },
               itself, true),
        ranked(u"Είδη (τεμάχια)"_s, totals.items, [](const Totals::ItemTotal &t) { return t.pieces; },
               [](const QString &code, const Totals::ItemTotal &t) -> QString { return t.name + u"  ·  "_s + code; }, false),
        ranked(u"Πωλητές (παραγγελίες)"_s, totals.salesNames, orders, itself, false),
        ranked(u"Από πού ήρθαν"_s, totals.sources, orders, itself, false),
    };
    return figures;
}

// Weeks are cut down to whole ones: 13 stays in days, while 14 and 20 both give 2 weeks.
QString lateAgo(int daysSince)
{
    return daysSince < 14 ? trn(daysSince, u"{0} ημέρα πριν"_s, u"{0} ημέρες πριν"_s, {count(daysSince)})
                          : trf(u"{0} εβδομάδες πριν"_s, {count(daysSince / 7)});
}

// The flag turns true together with the change to weeks, at 14 days late.
std::pair<QString, bool> lateBadge(int daysLate)
{
    if (daysLate < 14)
        return {trf(u"αργεί {0} ημ."_s, {count(daysLate)}), false};
    return {trf(u"αργεί {0} εβδ."_s, {count(daysLate / 7)}), true};
}

QString lateCount(qsizetype value)
{
    return trn(value, u"{0} πελάτης"_s, u"{0} πελάτες"_s, {count(value)});
}

QString historyAgo(QDate day, QDate today)
{
    // A day after today counts as 0 and reads as today.
    const qint64 days = std::max<qint64>(0, day.daysTo(today));
    if (days == 0)
        return order_intake::tr(u"σήμερα"_s);
    if (days == 1)
        return order_intake::tr(u"χθες"_s);
    if (days < 14)
        return trf(u"πριν {0} ημέρες"_s, {QString::number(days)});
    return trf(u"πριν {0} εβδομάδες"_s, {QString::number(days / 7)});
}

// Needs a valid date. dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus 1; an
// invalid date gives 0, and at() would throw.
QString historyDay(QDate day)
{
    static const std::array<QString, 7> weekdays = {u"Δε"_s, u"Τρ"_s, u"Τε"_s, u"Πε"_s, u"Πα"_s, u"Σα"_s, u"Κυ"_s};
    return order_intake::tr(weekdays.at(std::size_t(day.dayOfWeek() - 1))) + u' ' + day.toString(u"dd/MM/yyyy"_s);
}

QString historyQuantity(const StatItem &item)
{
    if (item.qty.isEmpty())
        return trf(u"{0} τεμ"_s, {statsNum(item.pieces)});
    // Trimming removes the space left at the end when the unit is empty.
    return QString(item.qty + u' ' + lower(order_intake::tr(item.unit))).trimmed();
}

} // namespace order_intake

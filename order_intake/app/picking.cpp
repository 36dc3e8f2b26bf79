#include "order_intake/app/picking.h"

#include "order_intake/app/order_workbook.h"

#include <QMap>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

const QString listTitle = u"Λίστα συλλογής"_s;

// Escapes text for HTML element content and attribute values.
QString h(const QString &text)
{
    return text.toHtmlEscaped();
}

QString boxesText(double pieces, std::optional<double> perBox)
{
    const std::optional<double> boxes = pickBoxes(pieces, perBox);
    return boxes ? pickNum(*boxes) : QString();
}

constexpr QLatin1StringView pageStyle =
    "@page { size: A4; margin: 12mm; }\n"
    "body { font-family: \"Segoe UI\", Arial, sans-serif; font-size: 12.5px; color: #111; }\n"
    "h1 { font-size: 20px; margin: 0; }\n"
    ".sub { color: #666; margin: 4px 0 14px; }\n"
    "table { width: 100%; border-collapse: collapse; }\n"
    "th { text-transform: uppercase; color: #666; font-size: 11px; text-align: left; padding: 4px 6px; "
    "border-bottom: 2px solid #333; }\n"
    "td { padding: 5px 6px; border-bottom: 1px solid #ddd; vertical-align: top; }\n"
    "th.num { text-align: right; }\n"
    "td.num { text-align: right; font-weight: bold; white-space: nowrap; }\n"
    "td.chk { font-size: 18px; width: 22px; }\n"
    "td.cust { color: #555; font-size: 11.5px; }\n"
    "tr { page-break-inside: avoid; break-inside: avoid; }\n"
    ".foot { margin-top: 18px; color: #888; font-size: 11px; }\n"_L1;

} // namespace

QList<OrderStat> ordersOn(const QList<OrderStat> &records, QDate day, bool byDelivery)
{
    QList<OrderStat> found;
    for (const OrderStat &record : records) {
        const std::optional<QDate> date =
            byDelivery ? record.delivery : std::optional<QDate>(localDay(record.time));
        if (date && *date == day)
            found.append(record);
    }
    return found;
}

QList<PickLine> pickList(const QList<OrderStat> &records, QDate day, bool byDelivery)
{
    QMap<QString, PickLine> lines; // by code, in text order
    for (const OrderStat &record : ordersOn(records, day, byDelivery)) {
        const QString customer = record.customer.isEmpty() ? u"Άγνωστος πελάτης"_s : record.customer;
        for (const StatItem &item : record.items) {
            auto line = lines.find(item.code);
            if (line == lines.end())
                line = lines.insert(item.code, PickLine{item.code, item.name, 0, {}});
            line->pieces += item.pieces;
            auto entry = std::find_if(line->byCustomer.begin(), line->byCustomer.end(),
                                      [&customer](const auto &e) { return e.first == customer; });
            if (entry == line->byCustomer.end())
                line->byCustomer.append({customer, item.pieces});
            else
                entry->second += item.pieces;
        }
    }
    return lines.values();
}

QString pickDate(QDate day)
{
    return day.toString(u"dd/MM/yyyy"_s);
}

std::optional<double> pickBoxes(double pieces, std::optional<double> perBox)
{
    if (!perBox || !(*perBox > 0))
        return std::nullopt;
    return std::round(pieces / *perBox * 10) / 10;
}

QString pickNum(double value)
{
    if (value == std::trunc(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1).replace(u'.', u',');
}

QString pickCustomers(const PickLine &line, std::optional<double> perBox)
{
    QList<std::pair<QString, double>> entries = line.byCustomer;
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList parts;
    for (const auto &[customer, pieces] : entries) {
        const std::optional<double> boxes = pickBoxes(pieces, perBox);
        parts.append(customer + " ("_L1 + pickNum(boxes ? *boxes : pieces) + u')');
    }
    return parts.join(", "_L1);
}

QString pickFileName(QDate day, const QString &extension)
{
    return listTitle + u' ' + day.toString(u"dd-MM-yyyy"_s) + u'.' + extension;
}

QByteArray pickXlsx(const QList<PickLine> &lines, const PerBoxOf &perBoxOf)
{
    QList<QList<platform::CellValue>> rows;
    rows.reserve(lines.size());
    for (const PickLine &line : lines) {
        const std::optional<double> perBox = perBoxOf(line.code);
        const std::optional<double> boxes = pickBoxes(line.pieces, perBox);
        rows.append({line.code, line.name, boxes ? platform::CellValue(*boxes) : platform::CellValue(), line.pieces,
                     pickCustomers(line, perBox)});
    }
    return platform::buildTableXlsx(listTitle, {u"Κωδικός"_s, u"Είδος"_s, u"Κιβώτια"_s, u"Τεμάχια"_s, u"Πελάτες"_s}, rows,
                          {16, 46, 10, 10, 70});
}

QString pickHtml(QDate day, const QList<PickLine> &lines, int orders, int customers, const PerBoxOf &perBoxOf,
                 const QString &companyName, bool byDelivery)
{
    const QString title = pickFileName(day, u"html"_s).chopped(5);
    QString heading = listTitle + u" · "_s;
    if (byDelivery)
        heading += u"παράδοση "_s;
    heading += pickDate(day);
    QString subtitle = companyName.isEmpty() ? QString() : companyName + u" · "_s;
    subtitle += QString::number(orders) + u" παραγγελίες · "_s + QString::number(customers) + u" πελάτες · "_s
        + QString::number(lines.size()) + u" είδη"_s;

    QString html = "<!DOCTYPE html>\n<html lang=\"el\">\n<head>\n<meta charset=\"utf-8\">\n<title>"_L1 + h(title)
        + "</title>\n<style>\n"_L1 + pageStyle + "</style>\n</head>\n<body onload=\"window.print()\">\n<h1>"_L1
        + h(heading) + "</h1>\n<div class=\"sub\">"_L1 + h(subtitle) + "</div>\n<table>\n<thead><tr><th></th><th>"_L1
        + u"Κωδικός</th><th>Είδος</th><th class=\"num\">Κιβώτια</th><th class=\"num\">Τεμάχια</th><th>Πελάτες</th>"_s
        + "</tr></thead>\n<tbody>\n"_L1;
    for (const PickLine &line : lines) {
        const std::optional<double> perBox = perBoxOf(line.code);
        html += u"<tr><td class=\"chk\">☐</td><td>"_s + h(line.code) + "</td><td>"_L1 + h(line.name)
            + "</td><td class=\"num\">"_L1 + h(boxesText(line.pieces, perBox)) + "</td><td class=\"num\">"_L1
            + h(pickNum(line.pieces)) + "</td><td class=\"cust\">"_L1 + h(pickCustomers(line, perBox))
            + "</td></tr>\n"_L1;
    }
    html += u"</tbody>\n</table>\n<div class=\"foot\">Από τις παραγγελίες που στάλθηκαν με το Tallibo. "_s
        + u"Συλλογή: ____________ &nbsp; Έλεγχος: ____________</div>\n</body>\n</html>\n"_s;
    return html;
}

} // namespace order_intake

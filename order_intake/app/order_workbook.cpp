#include "order_intake/app/order_workbook.h"

#include "order_intake/app/order.h"
#include "order_intake/engine/quantities.h"

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

const QString sheetTitle = u"Παραγγελία"_s;

// A quantity text as a number: "2,5" is 2.5; nothing for words and non-finite values.
std::optional<double> quantityNumber(const QString &qty)
{
    QString text = qty.trimmed();
    text.replace(u',', u'.');
    const std::optional<double> value = parseDouble(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

platform::CellValue valueOf(const std::optional<double> &number)
{
    if (number)
        return *number;
    return {};
}

// The value of one ERP column for one line; date is the "date" column's text.
platform::CellValue erpValue(const QString &key, const Row &line, const ErpDetails &details, const QString &date)
{
    if (key == "date"_L1)
        return date;
    if (key == "itemCode"_L1)
        return line.code;
    if (key == "itemName"_L1)
        return line.name;
    if (key == "pieces"_L1)
        return valueOf(line.pieces ? line.pieces : quantityNumber(line.qty));
    if (key == "boxes"_L1)
        return valueOf(line.boxes);
    if (key == "qty"_L1) {
        if (const std::optional<double> qty = quantityNumber(line.qty))
            return *qty;
        return line.qty;
    }
    if (key == "unit"_L1)
        return line.unit;
    return details.value(key);
}

} // namespace

QList<OrderDetail> orderInfo(const QString &customerName, const QString &customerCode, const QDateTime &messageDate,
                             const QString &delivery, const QString &sender, const QString &orderNo,
                             const QString &salesName, const QString &subject)
{
    QList<OrderDetail> details = {
        {u"Θέμα"_s, subject},
        {u"Κωδικός πελάτη"_s, customerCode},
        {u"Πελάτης"_s, customerName},
        {u"Email"_s, sender},
        {u"Ημερομηνία"_s, messageDate.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s)},
        {u"Αρ. παραγγελίας"_s, orderNo},
    };
    if (!delivery.isEmpty())
        details.append({u"Παράδοση"_s, delivery});
    details.append({u"Πωλητής"_s, salesName});
    return details;
}

QByteArray buildOrderXlsx(const QList<OrderDetail> &details, const QList<Row> &lines)
{
    platform::XlsxSheet sheet({16, 50, 10, 10, 9, 70});
    int row = 0;
    for (const OrderDetail &detail : details) {
        ++row;
        if (row == 1 && detail.label == u"Θέμα"_s) {
            const QString subject = detail.value.trimmed();
            sheet.addRow(row, {{subject.isEmpty() ? u"(χωρίς θέμα)"_s : subject, platform::CellStyle::Title}}, true);
            sheet.mergeCells("A1:F1"_L1);
        } else {
            sheet.addRow(row, {{detail.label, platform::CellStyle::Bold}, {detail.value, platform::CellStyle::Plain}});
        }
    }
    row += 2; // one empty row, not written
    QList<platform::StyledCell> headers;
    for (const QString &header : {u"Κωδικός"_s, u"Όνομα"_s, u"Τεμάχια"_s, u"Κιβώτια"_s, u"Τεμ/κιβ"_s, u"Κείμενο email"_s})
        headers.append({header, platform::CellStyle::Header});
    sheet.addRow(row, headers);
    for (const Row &line : lines) {
        const bool sure = line.score >= sureScore;
        const platform::CellStyle base = sure ? platform::CellStyle::Plain : platform::CellStyle::Check;
        const platform::CellStyle ordered = sure ? platform::CellStyle::Bold : platform::CellStyle::CheckBold;
        // An empty unit is read as pieces.
        const bool inBoxes = line.unit == boxUnit;
        const bool inPieces = !inBoxes;
        sheet.addRow(++row, {{line.code, base},
                             {line.name, base},
                             {valueOf(line.pieces), inPieces ? ordered : base},
                             {valueOf(line.boxes), inBoxes ? ordered : base},
                             {valueOf(line.piecesPerBox), base},
                             {line.src, base}});
    }
    return std::move(sheet).workbook(sheetTitle);
}

const QList<ErpColumn> &lineColumns()
{
    static const QList<ErpColumn> keys = {
        {u"date"_s, u"Ημερομηνία"_s},
        {u"customerCode"_s, u"Κωδικός πελάτη"_s},
        {u"customer"_s, u"Πελάτης"_s},
        {u"afm"_s, u"ΑΦΜ"_s},
        {u"orderNo"_s, u"Αρ. παραγγελίας"_s},
        {u"delivery"_s, u"Ημερομηνία παράδοσης"_s},
        {u"itemCode"_s, u"Κωδικός είδους"_s},
        {u"itemName"_s, u"Περιγραφή είδους"_s},
        {u"pieces"_s, u"Τεμάχια"_s},
        {u"boxes"_s, u"Κιβώτια"_s},
        {u"qty"_s, u"Ποσότητα όπως γράφτηκε"_s},
        {u"unit"_s, u"Μονάδα"_s},
        {u"salesName"_s, u"Πωλητής"_s},
        {u"note"_s, u"Σχόλιο"_s},
    };
    return keys;
}

const QList<ErpLayout> &erpLayouts()
{
    static const QList<ErpLayout> layouts = {
        {u"softone"_s,
         u"SoftOne"_s,
         {{u"date"_s, u"Ημερομηνία"_s},
          {u"customerCode"_s, u"Κωδ. συναλλασσόμενου"_s},
          {u"itemCode"_s, u"Κωδ. είδους"_s},
          {u"pieces"_s, u"Ποσότητα"_s},
          {u"orderNo"_s, u"Αρ. παραγγελίας"_s},
          {u"note"_s, u"Σχόλια"_s}}},
        {u"entersoft"_s,
         u"Entersoft"_s,
         {{u"customerCode"_s, u"Κωδικός πελάτη"_s},
          {u"date"_s, u"Ημερομηνία"_s},
          {u"itemCode"_s, u"Κωδικός είδους"_s},
          {u"itemName"_s, u"Περιγραφή"_s},
          {u"pieces"_s, u"Ποσότητα"_s},
          {u"note"_s, u"Παρατηρήσεις"_s}}},
        {u"epsilon"_s,
         u"Epsilon (Pylon)"_s,
         {{u"customerCode"_s, u"Κωδικός πελάτη"_s},
          {u"afm"_s, u"ΑΦΜ"_s},
          {u"itemCode"_s, u"Κωδικός είδους"_s},
          {u"itemName"_s, u"Περιγραφή"_s},
          {u"pieces"_s, u"Ποσότητα"_s},
          {u"date"_s, u"Ημερομηνία"_s}}},
    };
    return layouts;
}

QList<ErpColumn> erpColumns(const QString &excelFormat, const QStringList &excelColumns)
{
    for (const ErpLayout &layout : erpLayouts()) {
        if (layout.key == excelFormat)
            return layout.columns;
    }
    QList<ErpColumn> columns;
    if (excelFormat != "custom"_L1)
        return columns;
    for (const QString &key : excelColumns) {
        for (const ErpColumn &known : lineColumns()) {
            if (known.key == key)
                columns.append(known);
        }
    }
    return columns;
}

QByteArray buildErpXlsx(const QList<ErpColumn> &columns, const ErpDetails &details, const QList<Row> &lines)
{
    QDateTime date = QDateTime::fromString(details.value(u"date"_s), Qt::ISODateWithMs);
    date = date.isValid() ? date.toLocalTime() : QDateTime::currentDateTime();
    const QString dateText = date.toString(u"dd/MM/yyyy"_s);

    QStringList headers;
    for (const ErpColumn &column : columns)
        headers.append(column.header);
    QList<QList<platform::CellValue>> rows;
    rows.reserve(lines.size());
    for (const Row &line : lines) {
        QList<platform::CellValue> values;
        values.reserve(columns.size());
        for (const ErpColumn &column : columns)
            values.append(erpValue(column.key, line, details, dateText));
        rows.append(values);
    }
    return platform::buildTableXlsx(sheetTitle, headers, rows);
}

QString exportFileName(const QString &customerName, const QDateTime &messageDate)
{
    constexpr QStringView forbidden = u"\\/:*?\"<>|";
    QString name;
    for (const QChar c : customerName) {
        if (!forbidden.contains(c))
            name += c;
    }
    name = name.trimmed();
    if (name.size() > 60)
        name = name.left(60).trimmed();
    if (name.isEmpty())
        name = u"Άγνωστος πελάτης"_s;
    return name + " - "_L1 + messageDate.toLocalTime().toString(u"dd-MM-yyyy"_s) + ".xlsx"_L1;
}

} // namespace order_intake

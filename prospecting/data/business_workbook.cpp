#include "prospecting/data/business_workbook.h"

#include "prospecting/core/card_enums.h"
#include "prospecting/core/formats.h"
#include "prospecting/core/i18n.h"
#include "prospecting/data/records.h"
#include "prospecting/data/row_reader.h"
#include "platform/xlsx/xlsx_writer.h"

#include <QJsonArray>

#include <optional>
#include <string_view>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

QString plainText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    if (!value.isArray())
        return rows::textForm(value);
    QStringList items;
    for (const QJsonValue &item : value.toArray())
        items.append(item.isNull() ? u"null"_s : plainText(item));
    return u'[' + items.join(u", "_s) + u']';
}

QString translatedLabel(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined() ? QString() : prospecting::tr(plainText(value));
}

std::optional<QString> textOf(const QJsonValue &value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

QString webPresence(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    return webStatus::label(webStatus::parse(plainText(value)));
}

QString chainFlag(const QJsonValue &value)
{
    return value.isBool() && value.toBool() ? prospecting::tr(u"Ναι"_s) : QString();
}

QString leadStatusLabel(const QJsonValue &value)
{
    return leadStatus::label(leadStatus::parse(textOf(value)));
}

// A text of a day alone ("2025-03-07"): the day, with no time to convert.
std::optional<QDate> plainDay(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    static constexpr std::u16string_view shape = u"0000-00-00";
    if (text.size() != qsizetype(shape.size()))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (shape[size_t(i)] == u'0' ? (c < u'0' || c > u'9') : c != shape[size_t(i)])
            return std::nullopt;
    }
    const auto number = [&text](qsizetype from, qsizetype length) {
        int result = 0;
        for (qsizetype i = from; i < from + length; ++i)
            result = result * 10 + (text.at(i).unicode() - u'0');
        return result;
    };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    return day.isValid() ? std::optional(day) : std::nullopt;
}

QString date(const QJsonValue &value)
{
    if (const std::optional<QDate> day = plainDay(value))
        return formatDay(*day);
    const std::optional<QDateTime> at = rows::parseDate(value);
    return at ? formatDate(*at) : QString();
}

QString dateTime(const QJsonValue &value)
{
    const std::optional<QDateTime> at = rows::parseDate(value);
    return at ? formatDateTime(*at) : QString();
}

QString dealStageLabel(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    const QString text = plainText(value);
    const std::optional<DealStage> stage = dealStage::parse(text);
    return stage ? dealStage::label(*stage) : text;
}

// Columns 1, 6 and 20 (name, address, deal stage) are wide.
constexpr double wideColumn = 34;
constexpr double narrowColumn = 18;

} // namespace

QList<ExportColumn> exportColumns()
{
    const auto column = [](const QString &greek, const char *key, QString (*format)(const QJsonValue &)) {
        return ExportColumn{prospecting::tr(greek), QLatin1StringView(key), format};
    };
    return {
        column(u"Επωνυμία"_s, "name", plainText),
        column(u"Τομέας"_s, "section", translatedLabel),
        column(u"Κατηγορία"_s, "category", translatedLabel),
        column(u"Περιοχή"_s, "area", plainText),
        column(u"Περιφέρεια"_s, "region", plainText),
        column(u"Διεύθυνση"_s, "address", plainText),
        column(u"Τηλέφωνο"_s, "phone", plainText),
        column(u"Σωστό τηλέφωνο"_s, "corrected_phone", plainText),
        ExportColumn{u"Email"_s, "email"_L1, plainText},
        column(u"Ιστοσελίδα"_s, "website", plainText),
        column(u"Παρουσία στο ίντερνετ"_s, "website_status", webPresence),
        column(u"Αλυσίδα"_s, "is_chain", chainFlag),
        column(u"Κατάσταση"_s, "status", leadStatusLabel),
        column(u"Επανάκληση"_s, "callback_date", date),
        column(u"Ραντεβού"_s, "appointment_at", dateTime),
        column(u"Σημείωση ραντεβού"_s, "appointment_note", plainText),
        column(u"Υπεύθυνος"_s, "contact_name", plainText),
        column(u"Ρόλος υπευθύνου"_s, "contact_role", plainText),
        column(u"Τηλέφωνο υπευθύνου"_s, "contact_phone", plainText),
        column(u"Ευκαιρία"_s, "deal_stage", dealStageLabel),
        column(u"Αξία €"_s, "deal_value", plainText),
        column(u"Ετικέτες"_s, "tags", plainText),
        column(u"Σημειώσεις"_s, "notes", plainText),
        column(u"Τελευταία κλήση από"_s, "last_called_by", plainText),
        column(u"Τελευταία κλήση"_s, "last_called_at", dateTime),
        column(u"Γεωγρ. πλάτος"_s, "lat", plainText),
        column(u"Γεωγρ. μήκος"_s, "lng", plainText),
    };
}

QByteArray buildWorkbook(const QList<QJsonObject> &exportRows, const QString &filtersText)
{
    const QList<ExportColumn> columns = exportColumns();
    QList<double> widths(columns.size(), narrowColumn);
    for (const qsizetype wide : {0, 5, 19})
        widths[wide] = wideColumn;
    platform::XlsxSheet businesses(widths);
    QList<platform::StyledCell> cells;
    cells.reserve(columns.size());
    for (const ExportColumn &column : columns)
        cells.append({column.header, platform::CellStyle::DarkHeader});
    businesses.addRow(1, cells);
    int number = 1;
    for (const QJsonObject &row : exportRows) {
        cells.clear();
        for (const ExportColumn &column : columns)
            cells.append({column.format(row.value(column.key)), platform::CellStyle::Plain});
        businesses.addRow(++number, cells);
    }

    platform::XlsxSheet summary;
    const QList<std::pair<QString, QString>> lines = {
        {u"Εξαγωγή Prospira"_s, formatDateTime(QDateTime::currentDateTime())},
        {u"Γραμμές"_s, QString::number(exportRows.size())},
        {u"Φίλτρα"_s, filtersText},
    };
    number = 0;
    for (const auto &[label, value] : lines)
        summary.addRow(++number, {{prospecting::tr(label)}, {value}});

    std::vector<platform::NamedSheet> sheets;
    sheets.push_back({prospecting::tr(u"Επιχειρήσεις"_s), std::move(businesses)});
    sheets.push_back({prospecting::tr(u"Φίλτρα"_s), std::move(summary)});
    return platform::packWorkbook(std::move(sheets));
}

} // namespace prospecting

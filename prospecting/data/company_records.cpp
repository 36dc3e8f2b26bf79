/*
 * Turns the JSON answers about a company into typed records and derives small results from them.
 * Where a fromRow fills its struct by position, the order of the values must follow the order of
 * the fields in the header. Larger records read their nested rows the same way, such as a
 * sanctions check its matches. The const methods then compute values or filtered copies from the
 * stored fields alone, without another request.
 */
#include "prospecting/data/company_records.h"

#include "platform/net/http_client.h"
#include "prospecting/core/i18n.h"
#include "prospecting/data/public_rows.h"

#include <QRegularExpression>

#include <build_settings.h>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

using rows::amount;
using rows::optionalText;

// Copies the matching items in their original order; the input is untouched, and no match gives
// the empty list.
template<typename Item, typename Keep>
QList<Item> kept(const QList<Item> &items, Keep keep)
{
    QList<Item> found;
    for (const Item &item : items) {
        if (keep(item))
            found.append(item);
    }
    return found;
}

// The comparison is exact, so an item with a source other than the three asked for below stays in
// items but shows up in none of the three lists.
QList<PublicMoneyItem> fromSource(const QList<PublicMoneyItem> &items, QStringView source)
{
    return kept(items, [source](const PublicMoneyItem &item) { return item.source == source; });
}

} // namespace

RelatedCompany RelatedCompany::fromRow(const QJsonObject &row)
{
    return {optionalText(row, "name"_L1).value_or(QString()),
            optionalText(row, "legal_type"_L1),
            optionalText(row, "city"_L1),
            amount(row, "turnover"_L1),
            optionalText(row, "business_id"_L1),
            optionalText(row, "afm"_L1),
            rows::optionalInteger(row, "similarity"_L1)};
}

std::optional<QUrl> RelatedCompany::pageUri() const
{
    // The tax number is a text, so a leading zero counts: "012345678" passes and goes into the
    // query, while "12345678" has eight digits and gives no page.
    static const QRegularExpression nineDigits(u"^[0-9]{9}$"_s);
    if (!afm || !nineDigits.match(*afm).hasMatch())
        return std::nullopt;
    QUrl page(QStringLiteral(PROSPIRA_SITE_URL));
    page.setPath(u"/etaireia/"_s);
    page.setQuery(platform::encodedQuery({{u"afm"_s, *afm}}));
    return page;
}

FinancialYear FinancialYear::fromRow(const QJsonObject &row)
{
    // Read only to check its type: a value that is not a number fails the row, and the number
    // itself is not kept.
    rows::optionalReal(row, "from_previous_year"_L1);
    return {rows::integer(row, "fiscal_year"_L1),  amount(row, "turnover"_L1),
            amount(row, "gross_profit"_L1),        amount(row, "profit_before_tax"_L1),
            amount(row, "net_profit"_L1),          amount(row, "equity"_L1),
            amount(row, "total_assets"_L1),        rows::optionalInteger(row, "employees"_L1)};
}

BusinessFinancials BusinessFinancials::fromRow(const QJsonObject &row)
{
    optionalText(row, "source"_L1); // must be a text when present
    BusinessFinancials financials{rows::flag(row, "has_statements"_L1), rows::flag(row, "pending"_L1), {},
                                  optionalText(row, "main_kad"_L1)};
    for (const QJsonObject &year : rows::objects(row, "years"_L1)) {
        // A year with an explicit null is left out. A missing key is undefined rather than null,
        // so such a row still goes to FinancialYear::fromRow, where rows::integer has to read it.
        if (!year.value("fiscal_year"_L1).isNull())
            financials.years.append(FinancialYear::fromRow(year));
    }
    return financials;
}

// "56.10" gives "56"; a code of one character, or none at all, gives no division.
std::optional<QString> BusinessFinancials::division() const
{
    if (!mainKad || mainKad->size() < 2)
        return std::nullopt;
    return mainKad->left(2);
}

IndustryIndex IndustryIndex::fromRow(const QJsonObject &row)
{
    return {rows::decimalText(row.value("label"_L1)), rows::decimalText(row.value("period"_L1)),
            rows::real(row, "value"_L1), rows::optionalReal(row, "yoy_pct"_L1), rows::flag(row, "provisional"_L1)};
}

IndustryStats IndustryStats::fromDivision(const QJsonObject &division, std::optional<QString> source)
{
    // If "year" is missing or not an object, toObject gives an empty one: the yearly figures stay
    // unset and the indices are still read.
    const QJsonObject year = division.value("year"_L1).toObject();
    IndustryStats stats{optionalText(year, "period"_L1),
                        rows::optionalReal(year, "enterprises"_L1),
                        rows::optionalReal(year, "employed"_L1),
                        rows::optionalReal(year, "turnover_meur"_L1),
                        rows::optionalReal(year, "gross_operating_rate_pct"_L1),
                        {},
                        std::move(source)};
    for (const QJsonObject &index : rows::objects(division, "indices"_L1)) {
        if (!index.value("value"_L1).isNull())
            stats.indices.append(IndustryIndex::fromRow(index));
    }
    return stats;
}

// The turnover is in millions, hence the factor: 250 over 1000 enterprises is 250 * 1,000,000 /
// 1000 = 250,000 euros. A count of zero or less gives no average, which also rules out a division
// by zero.
std::optional<double> IndustryStats::averageTurnover() const
{
    if (!turnoverMeur || !enterprises || *enterprises <= 0)
        return std::nullopt;
    return *turnoverMeur * 1'000'000 / *enterprises;
}

ViesCheck ViesCheck::fromRow(const QJsonObject &row)
{
    // The leading true sets checked. A default-built ViesCheck keeps it false, which is how
    // ChecksRepository::vies reports a business without a tax number.
    return {true, rows::flag(row, "valid"_L1), optionalText(row, "name"_L1), optionalText(row, "address"_L1),
            rows::lenientDate(row, "checked_at"_L1)};
}

DebtorCheck DebtorCheck::fromRow(const QJsonObject &row)
{
    const QJsonValue state = row.value("state"_L1);
    DebtorCheck check;
    // A state other than these two, a missing one included, counts as ok.
    check.state = state == QJsonValue(u"no_afm"_s) ? DebtorState::noAfm
                  : state == QJsonValue(u"limit"_s) ? DebtorState::limit
                                                     : DebtorState::ok;
    // The key "state" is used twice: in the row it is the outcome of the check, inside "debtor" it
    // is an amount. Without a debtor object the three amounts stay unset.
    if (row.value("debtor"_L1).isObject()) {
        const QJsonObject debtor = row.value("debtor"_L1).toObject();
        check.total = amount(debtor, "total"_L1);
        check.stateDebt = amount(debtor, "state"_L1);
        check.efka = amount(debtor, "efka"_L1);
    }
    // Without a meta object asOf stays unset; with one that lacks as_of it is an empty text.
    if (row.value("meta"_L1).isObject())
        check.asOf = optionalText(row.value("meta"_L1).toObject(), "as_of"_L1).value_or(QString());
    return check;
}

// Only "exact" sets the flag, so a match with another value, or with none, is listed by similar().
// Each match is therefore in just one of exact() and similar().
SanctionsMatch SanctionsMatch::fromRow(const QJsonObject &row)
{
    optionalText(row, "type"_L1); // must be a text when present
    return {optionalText(row, "name"_L1).value_or(QString()), row.value("match"_L1) == QJsonValue(u"exact"_s),
            optionalText(row, "list"_L1), optionalText(row, "program"_L1)};
}

SanctionsCheck SanctionsCheck::fromRow(const QJsonObject &row)
{
    rows::lenientDate(row, "lists_generated_at"_L1);
    return {rows::nested<SanctionsMatch>(row, "matches"_L1)};
}

QList<SanctionsMatch> SanctionsCheck::exact() const
{
    return kept(matches, [](const SanctionsMatch &match) { return match.exact; });
}

QList<SanctionsMatch> SanctionsCheck::similar() const
{
    return kept(matches, [](const SanctionsMatch &match) { return !match.exact; });
}

PublicMoneyItem PublicMoneyItem::fromRow(const QJsonObject &row)
{
    return {rows::requiredText(row, "source"_L1),   rows::requiredText(row, "ref"_L1),
            rows::lenientDate(row, "item_date"_L1), optionalText(row, "kind"_L1),
            optionalText(row, "title"_L1),          optionalText(row, "organization"_L1),
            rows::optionalReal(row, "amount"_L1),   optionalText(row, "url"_L1)};
}

PublicMoney PublicMoney::fromRow(const QJsonObject &row)
{
    rows::lenientDate(row, "fetched_at"_L1);
    // Each count is chosen separately: totals.khmdhs 12 with contracts 3 gives 12, a null or
    // missing khmdhs gives 3, and neither gives 0. The counts come from the answer, not from the
    // length of items.
    const QJsonObject totals = row.value("totals"_L1).toObject();
    const bool hasTotals = row.value("totals"_L1).isObject();
    // From "totals", else from the top level, else 0.
    const auto count = [&](QLatin1StringView inTotals, QLatin1StringView topLevel) -> qint64 {
        const QJsonValue total = totals.value(inTotals);
        if (hasTotals && !total.isUndefined() && !total.isNull())
            return rows::integer(total);
        return rows::optionalInteger(row, topLevel).value_or(0);
    };
    return {rows::requiredText(row, "afm"_L1),
            rows::flag(row, "pending"_L1),
            count("khmdhs"_L1, "contracts"_L1),
            count("diavgeia"_L1, "diavgeia"_L1),
            count("espa"_L1, "espa"_L1),
            rows::nested<PublicMoneyItem>(row, "items"_L1)};
}

QList<PublicMoneyItem> PublicMoney::contracts() const
{
    return fromSource(items, u"khmdhs");
}

QList<PublicMoneyItem> PublicMoney::decisions() const
{
    return fromSource(items, u"diavgeia");
}

QList<PublicMoneyItem> PublicMoney::espa() const
{
    return fromSource(items, u"espa");
}

QString checksAttribution()
{
    return prospecting::tr(u"Πηγές: λίστες κυρώσεων ΕΕ, ΟΗΕ και OFAC (ΗΠΑ)· λίστα μεγαλοοφειλετών ΑΑΔΕ "
                           u"(άρθρο 9 ν.3943/2011)· VIES (Ευρωπαϊκή Επιτροπή)"_s);
}

QString financialsAttribution()
{
    return prospecting::tr(u"Πηγή: οικονομικές καταστάσεις στο ΓΕΜΗ (ODC-BY 1.0)· τα ποσά διαβάζονται αυτόματα "
                           u"από τα έγγραφα και ενδέχεται να έχουν λάθη."_s);
}

QString publicMoneyAttribution()
{
    return prospecting::tr(u"Πηγές: ΚΗΜΔΗΣ (CC BY 4.0), Διαύγεια, anaptyxi.gov.gr (ΕΣΠΑ) — ανοιχτά δεδομένα του "
                           u"Δημοσίου"_s);
}

// The page is fixed: lang=el stays whatever the program's language, and no company is passed to
// it.
QUrl euStateAidSearch()
{
    return QUrl(u"https://ec.europa.eu/competition/transparency/public?lang=el"_s);
}

QUrl sorefsisSearch()
{
    return QUrl(u"https://www.sorefsis.gr/ui/opendata/opendata.zul"_s);
}

} // namespace prospecting

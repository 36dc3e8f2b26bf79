#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The public data about the company behind a business: related companies,
// financial statements, industry statistics, checks and public money. Each
// record is read from one answer by fromRow (a RowError when it does not fit).
namespace prospecting {

struct RelatedCompany
{
    QString name;
    std::optional<QString> legalType;
    std::optional<QString> city;
    std::optional<double> turnover;
    std::optional<QString> businessId; // the team's business of that company
    std::optional<QString> afm;
    std::optional<qint64> similarity;

    static RelatedCompany fromRow(const QJsonObject &row);
    // The company's page on the maker's web site; only for a nine-digit tax number.
    std::optional<QUrl> pageUri() const;
};

struct FinancialYear
{
    qint64 fiscalYear = 0;
    std::optional<double> turnover;
    std::optional<double> grossProfit;
    std::optional<double> profitBeforeTax;
    std::optional<double> netProfit;
    std::optional<double> equity;
    std::optional<double> totalAssets;
    std::optional<qint64> employees;

    static FinancialYear fromRow(const QJsonObject &row);
};

struct BusinessFinancials
{
    bool hasStatements = false;
    bool pending = false; // the server is still reading the statements
    QList<FinancialYear> years;
    std::optional<QString> mainKad;

    static BusinessFinancials fromRow(const QJsonObject &row);
    // The first two characters of the main activity code.
    std::optional<QString> division() const;
};

struct IndustryIndex
{
    QString label;
    QString period;
    double value = 0;
    std::optional<double> yoyPct;
    bool provisional = false;

    static IndustryIndex fromRow(const QJsonObject &row);
};

// The statistics of one activity division.
struct IndustryStats
{
    std::optional<QString> period;
    std::optional<double> enterprises;
    std::optional<double> employed;
    std::optional<double> turnoverMeur;
    std::optional<double> grossOperatingRatePct;
    QList<IndustryIndex> indices;
    std::optional<QString> source;

    // A division of the statistics file with the file's source line.
    static IndustryStats fromDivision(const QJsonObject &division, std::optional<QString> source);
    // Euros per enterprise.
    std::optional<double> averageTurnover() const;
};

struct ViesCheck
{
    bool checked = false;
    bool valid = false;
    std::optional<QString> name;
    std::optional<QString> address;
    std::optional<QDateTime> checkedAt;

    static ViesCheck fromRow(const QJsonObject &row);
};

enum class DebtorState { ok, noAfm, limit };

// The check against the list of large debtors to the State.
struct DebtorCheck
{
    DebtorState state = DebtorState::ok;
    std::optional<double> total;
    std::optional<double> stateDebt;
    std::optional<double> efka;
    std::optional<QString> asOf;

    static DebtorCheck fromRow(const QJsonObject &row);
};

struct SanctionsMatch
{
    QString name;
    bool exact = false;
    std::optional<QString> list;
    std::optional<QString> program;

    static SanctionsMatch fromRow(const QJsonObject &row);
};

struct SanctionsCheck
{
    QList<SanctionsMatch> matches;

    static SanctionsCheck fromRow(const QJsonObject &row);
    QList<SanctionsMatch> exact() const;
    QList<SanctionsMatch> similar() const;
};

struct PublicMoneyItem
{
    QString source; // "khmdhs", "diavgeia" or "espa"
    QString ref;
    std::optional<QDateTime> itemDate;
    std::optional<QString> kind;
    std::optional<QString> title;
    std::optional<QString> organization;
    std::optional<double> amount;
    std::optional<QString> url;

    static PublicMoneyItem fromRow(const QJsonObject &row);
    bool isContract() const { return source == u"khmdhs"; }
};

// Public contracts, government decisions and subsidies that name the company.
struct PublicMoney
{
    QString afm;
    bool pending = false; // the server is still collecting
    qint64 contractCount = 0;
    qint64 decisionCount = 0;
    qint64 espaCount = 0;
    QList<PublicMoneyItem> items;

    static PublicMoney fromRow(const QJsonObject &row);
    QList<PublicMoneyItem> contracts() const;
    QList<PublicMoneyItem> decisions() const;
    QList<PublicMoneyItem> espa() const;
};

// The source lines under each kind of data (translated) and the state-aid search pages.
QString checksAttribution();
QString financialsAttribution();
QString publicMoneyAttribution();
QUrl euStateAidSearch();
QUrl sorefsisSearch();

} // namespace prospecting

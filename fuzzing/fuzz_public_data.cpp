// Answers about companies as the prospecting application reads them: the
// registry records, company data, checks, public money and Google places. A
// malformed answer may fail with RowError and nothing else.
#include "prospecting/data/company_records.h"
#include "prospecting/data/gemi_records.h"
#include "prospecting/data/google_places.h"
#include "prospecting/data/row_reader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

template<typename Read>
void tolerate(Read read)
{
    try {
        read();
    } catch (const prospecting::RowError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace prospecting;
    const QJsonObject row =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))).object();
    tolerate([&] { BusinessGemi::fromRow(row).financialStatements(); });
    tolerate([&] { GemiSuggestion::fromRow(row).why(); });
    tolerate([&] {
        const GemiLead lead = GemiLead::fromRow(row);
        lead.matchReason();
        lead.address();
        lead.activities();
    });
    tolerate([&] { GemiRadar::fromRow(row); });
    tolerate([&] { GemiOptions::fromRow(row); });
    tolerate([&] { RelatedCompany::fromRow(row).pageUri(); });
    tolerate([&] { BusinessFinancials::fromRow(row).division(); });
    tolerate([&] { IndustryStats::fromDivision(row, std::nullopt).averageTurnover(); });
    tolerate([&] { ViesCheck::fromRow(row); });
    tolerate([&] { DebtorCheck::fromRow(row); });
    tolerate([&] { SanctionsCheck::fromRow(row).similar(); });
    tolerate([&] { PublicMoney::fromRow(row).contracts(); });
    tolerate([&] { GoogleDetails::fromJson(row).phoneDigits(); });
    return 0;
}

#pragma once

#include "prospecting/ai/ai_client.h"
#include "prospecting/ai/ai_config.h"
#include "prospecting/browse/filters.h"
#include "prospecting/core/dictation_rules.h"
#include "prospecting/data/records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace prospecting {

// A drafted message; an SMS has an empty subject.
struct MessageDraft
{
    QString body;
    QString subject;
};

// The prospecting application's AI tasks. Searches and drafts go to the cloud
// endpoint when it is enabled, else to the local one; dictations only ever go
// to the local endpoint.
class AiService
{
public:
    explicit AiService(AiConfig &config = AiConfig::instance(), AiClientFactory client = &AiClient::create);

    // Whether any endpoint is enabled.
    bool canSearch() const;
    bool canDraft() const;

    // The filters of a request in plain words, from the current ones cleared
    // (their view and selection kept). Failures of the client or of the
    // answer reach the caller.
    QCoro::Task<Filters> searchFilters(QString request, QList<Area> areas, QList<BusinessCategory> categories,
                                       Filters current);
    // The areas a spoken area name means, in the order of `areas`: those named
    // exactly (also as "Δήμος …") with their direct sub-areas, else those
    // whose name contains it. Accents, case and final sigma do not count.
    static QStringList matchAreas(const QString &spoken, const QList<Area> &areas);

    // A draft with placeholders in place of names, dates and times. Failures
    // of the client or of the answer reach the caller.
    QCoro::Task<MessageDraft> draftMessage(std::optional<QString> area, QString business,
                                           std::optional<QString> category, QString instructions, QString purpose,
                                           bool sms, QString tone);

    // The placeholders of a draft, in their order: contact, date, time, the
    // seller's name and company.
    static const QStringList &placeholders();
    // Every placeholder replaced by its value trimmed, or "[…]" when the
    // value is missing or blank.
    static QString fillPlaceholders(QString text, const QHash<QString, std::optional<QString>> &values);

    // The dictation by rules, refined field by field by the local endpoint
    // when there is one. Never fails; `now` is the local time.
    QCoro::Task<DictationResult> structureDictation(QString text, QDateTime now = QDateTime::currentDateTime());

    // The endpoint's answer to a short test request.
    QCoro::Task<QString> ping(AiEndpoint endpoint);

private:
    const AiEndpoint &searchEndpoint() const;

    AiConfig &m_config;
    AiClientFactory m_client;
};

} // namespace prospecting

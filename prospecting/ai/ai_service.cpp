#include "prospecting/ai/ai_service.h"

#include "platform/ai/json_values.h"
#include "prospecting/core/i18n.h"

#include <QJsonArray>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace prospecting {

namespace {

const QString kUnfilled = u"[…]"_s;

QJsonObject schemaOf(const QStringList &names)
{
    QJsonObject properties;
    for (const QString &name : names)
        properties.insert(name, QJsonObject{{u"type"_s, u"string"_s}});
    return {{u"type"_s, u"object"_s},
            {u"additionalProperties"_s, false},
            {u"required"_s, QJsonArray::fromStringList(names)},
            {u"properties"_s, properties}};
}

const QStringList kWeekdayNames{u"Δευτέρα"_s, u"Τρίτη"_s,   u"Τετάρτη"_s, u"Πέμπτη"_s,
                                u"Παρασκευή"_s, u"Σάββατο"_s, u"Κυριακή"_s};

std::optional<QDateTime> isoDateTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (const QDate date = QDate::fromString(text, Qt::ISODate); date.isValid() && text.size() == 10)
        return QDateTime(date, QTime(0, 0));
    const QDateTime dateTime = QDateTime::fromString(text, Qt::ISODate);
    if (!dateTime.isValid())
        return std::nullopt;
    return dateTime.toLocalTime();
}

// The system text of a draft.
QString draftSystemText(bool sms)
{
    QString text = u"Γράφεις "_s;
    text += sms ? u"σύντομο SMS (έως 300 χαρακτήρες, χωρίς θέμα)"_s : u"επαγγελματικό email"_s;
    text += u" πωλητή προς επιχείρηση, στα "_s;
    text += I18n::isEnglish() ? u"English"_s : u"ελληνικά"_s;
    text += u".\nΜη γράφεις ονόματα προσώπων, τηλέφωνα, ποσά ή ημερομηνίες· χρησιμοποίησε ΑΥΤΟΥΣΙΑ μόνο όσα από "
            u"αυτά τα κενά χρειάζονται:\n"_s;
    text += AiService::placeholders().join(u", "_s);
    text += u". Υπογραφή: {το_όνομά_μου}, {εταιρεία_μου}.\n"_s;
    text += uR"(Απάντησε ΜΟΝΟ με JSON: {"subject": θέμα ή "" για SMS, "body": κείμενο})"_s;
    return text;
}

// The user text of a draft: purpose, tone, the business and the seller's instructions.
QString draftUserText(const std::optional<QString> &area, const QString &business,
                      const std::optional<QString> &category, const QString &instructions, const QString &purpose,
                      const QString &tone)
{
    QString user = u"Σκοπός: "_s + purpose + u"\nΎφος: "_s + tone + u"\nΕπιχείρηση: "_s + business;
    if (category)
        user += u" ("_s + *category;
    if (area)
        user += u", "_s + *area;
    if (category)
        user += u')';
    const QString trimmed = instructions.trimmed();
    user += u"\nΟδηγίες πωλητή: "_s + (trimmed.isEmpty() ? u"—"_s : trimmed);
    return user;
}

// The system text of a dictation on that day.
QString dictationSystemText(const QDate &today)
{
    return u"Οργανώνεις υπαγόρευση πωλητή μετά από τηλεφώνημα. Σήμερα: "_s + today.toString(u"yyyy-MM-dd"_s)
           + u" ("_s + kWeekdayNames.at(today.dayOfWeek() - 1) + u")."_s + uR"(
Απάντησε ΜΟΝΟ με JSON: {"note": σύντομη καθαρή σημείωση στα ελληνικά,
"outcome": "no_answer"|"callback"|"interested"|"appointment"|"not_interested"|null,
"follow_up": "YYYY-MM-DD" ή "YYYY-MM-DDTHH:MM" ή null})"_s;
}

} // namespace

AiService::AiService(AiConfig &config, AiClientFactory client)
    : m_config(config)
    , m_client(std::move(client))
{
}

bool AiService::canSearch() const
{
    return m_config.hasCloud() || m_config.hasLocal();
}

bool AiService::canDraft() const
{
    return canSearch();
}

const AiEndpoint &AiService::searchEndpoint() const
{
    return m_config.hasCloud() ? m_config.cloud() : m_config.local();
}

const QStringList &AiService::placeholders()
{
    static const QStringList list{u"{υπεύθυνος}"_s, u"{ημερομηνία}"_s, u"{ώρα}"_s, u"{το_όνομά_μου}"_s,
                                  u"{εταιρεία_μου}"_s};
    return list;
}

QString AiService::fillPlaceholders(QString text, const QHash<QString, std::optional<QString>> &values)
{
    for (const QString &placeholder : placeholders()) {
        const QString value = values.value(placeholder).value_or(QString()).trimmed();
        text.replace(placeholder, value.isEmpty() ? kUnfilled : value);
    }
    return text;
}

QCoro::Task<MessageDraft> AiService::draftMessage(std::optional<QString> area, QString business,
                                                  std::optional<QString> category, QString instructions,
                                                  QString purpose, bool sms, QString tone)
{
    const QString system = draftSystemText(sms);
    const QString user = draftUserText(area, business, category, instructions, purpose, tone);
    const QJsonObject schema = schemaOf({u"subject"_s, u"body"_s});
    const auto client = m_client(searchEndpoint());
    const QString answer = co_await client->complete(system, user, schema);
    const QJsonObject object = AiClient::decodeJson(answer);
    co_return MessageDraft{platform::ai::textOf(object.value(u"body"_s)).trimmed(),
                           platform::ai::textOf(object.value(u"subject"_s)).trimmed()};
}

QCoro::Task<DictationResult> AiService::structureDictation(QString text, QDateTime now)
{
    const DictationResult rules = DictationRules::parse(text, now);
    if (!m_config.hasLocal())
        co_return rules;
    const QString system = dictationSystemText(now.date());
    const QJsonObject objectSchema{{u"type"_s, u"object"_s}};
    try {
        const auto client = m_client(m_config.local());
        const QString answer = co_await client->complete(system, text, objectSchema);
        const QJsonObject object = AiClient::decodeJson(answer);
        DictationResult result;
        const QString note = platform::ai::textOf(object.value(u"note"_s)).trimmed();
        result.note = note.isEmpty() ? rules.note : note;
        const QJsonValue outcome = object.value(u"outcome"_s);
        result.outcome = outcome.isString() ? parseCallOutcome(outcome.toString()) : std::nullopt;
        if (!result.outcome)
            result.outcome = rules.outcome;
        result.followUp = isoDateTime(object.value(u"follow_up"_s));
        if (!result.followUp)
            result.followUp = rules.followUp;
        co_return result;
    } catch (const std::exception &) {
        co_return rules;
    }
}

QCoro::Task<QString> AiService::ping(AiEndpoint endpoint)
{
    const auto client = m_client(endpoint);
    co_return co_await client->complete(u"Απάντησε μόνο με τη λέξη: ΟΚ"_s, u"Δοκιμή σύνδεσης"_s);
}

} // namespace prospecting

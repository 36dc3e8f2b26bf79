#include "prospecting/ai/ai_service.h"

#include "platform/ai/json_values.h"
#include "prospecting/core/csv_import.h"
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

QJsonObject listSchema(const QStringList &choices = {})
{
    QJsonObject items{{u"type"_s, u"string"_s}};
    if (!choices.isEmpty())
        items.insert(u"enum"_s, QJsonArray::fromStringList(choices));
    return {{u"type"_s, u"array"_s}, {u"items"_s, items}};
}

QJsonObject filtersSchema()
{
    const QJsonObject flag{{u"type"_s, u"boolean"_s}};
    const QStringList names{u"categories"_s, u"areas"_s,   u"statuses"_s,      u"callbacks"_s,
                            u"web"_s,        u"only_new"_s, u"include_chains"_s};
    return {{u"type"_s, u"object"_s},
            {u"additionalProperties"_s, false},
            {u"required"_s, QJsonArray::fromStringList(names)},
            {u"properties"_s,
             QJsonObject{{u"categories"_s, listSchema()},
                         {u"areas"_s, listSchema()},
                         {u"statuses"_s, listSchema({u"open"_s, u"client"_s, u"rejected"_s})},
                         {u"callbacks"_s, listSchema({u"today"_s, u"overdue"_s, u"appointments"_s})},
                         {u"web"_s, listSchema({u"none"_s, u"platform_only"_s})},
                         {u"only_new"_s, flag},
                         {u"include_chains"_s, flag}}}};
}

QString filtersSystemText(const QList<BusinessCategory> &categories)
{
    QStringList lines;
    for (const BusinessCategory &category : categories)
        lines.append(category.section + u" › "_s + category.name);
    return u"Μετατρέπεις αιτήματα πωλητή σε φίλτρα για χάρτη επιχειρήσεων στην Ελλάδα. Απάντησε ΜΟΝΟ με JSON του "
           u"σχήματος.\n"
           u"- categories: ονόματα κατηγοριών ΑΚΡΙΒΩΣ όπως στη λίστα (μόνο το μέρος μετά το «›»). Για γενικό όρο "
           u"(π.χ. «εστίαση») βάλε όλες τις σχετικές.\n"
           u"- areas: δήμοι/συνοικίες/πόλεις όπως τις είπε ο χρήστης (π.χ. «Παγκράτι», «Θεσσαλονίκη»).\n"
           u"- statuses: open = δεν τους έχουμε πάρει / ανοιχτές, client = πελάτες, rejected = απορρίψεις.\n"
           u"- callbacks: today = επανακλήσεις σήμερα, overdue = ληγμένες, appointments = ραντεβού.\n"
           u"- web: none = χωρίς ιστοσελίδα, platform_only = μόνο Facebook/πλατφόρμα. «χωρίς site» = και τα δύο.\n"
           u"- only_new: νέες/καινούργιες επιχειρήσεις. include_chains: μόνο αν ζητηθούν αλυσίδες.\n"
           u"Ό,τι δεν αναφέρεται: κενή λίστα ή false.\n"
           u"\n"
           u"Κατηγορίες:\n"_s
        + lines.join(u'\n');
}

// The texts of an answer's list, each once; a missing key is an empty list,
// anything else but a list fails.
QStringList answerList(const QJsonObject &answer, const QString &key)
{
    const QJsonValue value = answer.value(key);
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        throw AiException(u"Η AI δεν επέστρεψε λίστα στο «"_s + key + u"»"_s);
    QStringList texts;
    for (const QJsonValue &element : value.toArray()) {
        const QString text = platform::ai::textOf(element);
        if (!texts.contains(text))
            texts.append(text);
    }
    return texts;
}

QString folded(const QString &text)
{
    return foldGreek(text.trimmed());
}

// The members whose wire form is one of the texts, in the order of the texts.
template<typename T, typename Wire>
QList<T> membersNamed(const QStringList &texts, std::initializer_list<T> members, Wire wire)
{
    QList<T> found;
    for (const QString &text : texts) {
        for (const T member : members) {
            if (wire(member) == text && !found.contains(member))
                found.append(member);
        }
    }
    return found;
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

QCoro::Task<Filters> AiService::searchFilters(QString request, QList<Area> areas, QList<BusinessCategory> categories,
                                              Filters current)
{
    const auto client = m_client(searchEndpoint());
    const QString answer = co_await client->complete(filtersSystemText(categories), request, filtersSchema());
    const QJsonObject object = AiClient::decodeJson(answer);
    const QStringList categoryNames = answerList(object, u"categories"_s);
    const QStringList areaNames = answerList(object, u"areas"_s);
    const QStringList statuses = answerList(object, u"statuses"_s);
    const QStringList callbacks = answerList(object, u"callbacks"_s);
    const QStringList web = answerList(object, u"web"_s);

    Filters filters = current.cleared();
    for (const QString &name : categoryNames) {
        const QString wanted = folded(name);
        for (const BusinessCategory &category : categories) {
            if (folded(category.name) == wanted && !filters.categoryIds.contains(category.id))
                filters.categoryIds.append(category.id);
        }
    }
    for (const QString &name : areaNames) {
        for (const QString &id : matchAreas(name, areas)) {
            if (!filters.areaIds.contains(id))
                filters.areaIds.append(id);
        }
    }
    filters.statuses = membersNamed(statuses, {LeadStatus::open, LeadStatus::client, LeadStatus::rejected},
                                    &leadStatus::name);
    filters.callbacks = membersNamed(
        callbacks, {CallbackFilter::today, CallbackFilter::overdue, CallbackFilter::appointments}, &callbackFilter::wire);
    filters.web = membersNamed(web, {WebStatus::ok, WebStatus::dead, WebStatus::platformOnly, WebStatus::none},
                               &webStatus::wire);
    filters.onlyNew = object.value(u"only_new"_s) == QJsonValue(true);
    filters.includeChains = object.value(u"include_chains"_s) == QJsonValue(true);
    co_return filters;
}

QStringList AiService::matchAreas(const QString &spoken, const QList<Area> &areas)
{
    const QString wanted = folded(spoken);
    if (wanted.isEmpty())
        return {};
    const QString municipality = foldGreek(u"Δήμος "_s) + wanted;
    QStringList exact;
    for (const Area &area : areas) {
        const QString name = folded(area.name);
        if (name == wanted || name == municipality)
            exact.append(area.id);
    }
    if (exact.isEmpty()) {
        QStringList containing;
        for (const Area &area : areas) {
            if (folded(area.name).contains(wanted))
                containing.append(area.id);
        }
        return containing;
    }
    QStringList found = exact;
    for (const Area &area : areas) {
        if (area.parentId && exact.contains(*area.parentId) && !found.contains(area.id))
            found.append(area.id);
    }
    return found;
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

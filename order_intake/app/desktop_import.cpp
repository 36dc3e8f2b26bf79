/*
 * Turns the configuration object of the old desktop version into the new Settings.
 * settingsFromOldConfig starts from the defaults and reads values through OldValues, which
 * replaces a value of the wrong type with a fallback. AI settings and the second mailbox have
 * rules of their own and are filled last by two helpers working on the same Settings object.
 */
#include "order_intake/app/desktop_import.h"

#include "platform/errors/app_error.h"
#include "platform/json/json_text.h"

#include <QJsonArray>

#include <limits>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// The old configuration's values, each taken only when it has the default's type.
class OldValues
{
public:
    // Keeps a reference, not a copy: the JSON object must outlive this reader.
    explicit OldValues(const QJsonObject &object)
        : m_object(object)
    {
    }

    // A missing key reads as undefined and gives the fallback. An empty string that is present
    // counts as a value and is returned as it is.
    QString text(const QString &key, const QString &fallback = {}) const
    {
        const QJsonValue value = m_object.value(key);
        return value.isString() ? value.toString() : fallback;
    }

    // The range is checked before narrowing to int: 3000000000 is a whole number but above
    // 2147483647, so it gives the fallback instead of a wrapped value.
    int whole(const QString &key, int fallback) const
    {
        const std::optional<qint64> value = platform::jsonInteger(m_object.value(key));
        return value && *value >= std::numeric_limits<int>::min() && *value <= std::numeric_limits<int>::max()
                   ? int(*value)
                   : fallback;
    }

    // Strictly a JSON boolean: the number 1 or the text "true" gives the fallback.
    bool yesNo(const QString &key, bool fallback) const
    {
        const QJsonValue value = m_object.value(key);
        return value.isBool() ? value.toBool() : fallback;
    }

    // Anything but an array gives an empty list. Entries are not filtered by type; they are
    // converted to text.
    QStringList texts(const QString &key) const
    {
        QStringList list;
        const QJsonValue value = m_object.value(key);
        if (value.isArray()) {
            const QJsonArray array = value.toArray();
            for (const QJsonValue &entry : array)
                list.append(platform::jsonTextForm(entry));
        }
        return list;
    }

private:
    const QJsonObject &m_object;
};

void takeAiSettings(const OldValues &old, Settings &settings)
{
    const QString aiProvider = old.text(u"ai_provider"_s);
    // "local" is kept, and any other value defers to the cloud provider: "cloud" with
    // cloud_provider "gemini" gives "gemini", and with no cloud_provider it gives "claude".
    settings.aiProvider = aiProvider == u"local"_s ? aiProvider : old.text(u"cloud_provider"_s, u"claude"_s);
    for (const QString &provider : {u"claude"_s, u"gemini"_s, u"openai"_s}) {
        const QString model = old.text(u"ai_model_"_s + provider);
        if (!model.isEmpty())
            settings.aiModels.insert(provider, model);
    }
    // The two feature switches count only with a sign that AI was in use. An ocr_enabled of true
    // with no ai_provider and an empty ocr_api_key leaves reading off.
    const bool aiWasUsed = aiProvider == u"local"_s || aiProvider == u"cloud"_s || aiProvider == u"claude"_s
                           || !old.text(u"ocr_api_key"_s).isEmpty();
    settings.aiOcr = aiWasUsed && old.yesNo(u"ocr_enabled"_s, false);
    settings.aiAssistant = aiWasUsed && old.yesNo(u"assistant_enabled"_s, false);
}

void takeSecondMailbox(const QJsonObject &config, Settings &settings)
{
    const QJsonObject mail2 = config.value(u"mail2"_s).toObject();
    // The reader refers to mail2, so that object has to stay a named local.
    const OldValues old(mail2);
    if (!old.yesNo(u"enabled"_s, false) || old.text(u"imap_user"_s).isEmpty())
        return;
    settings.mail2 = true;
    settings.mail2Provider = old.text(u"imap_provider"_s, u"Gmail"_s);
    settings.mail2Host = old.text(u"imap_host"_s, Settings::gmailImapHost());
    settings.mail2User = old.text(u"imap_user"_s);
    settings.mail2Folder = old.text(u"imap_folder"_s, u"INBOX"_s);
    // A missing port keeps the default of Settings. A port that is present but null, text or
    // outside 0 to 65535 throws, and the caller then gets no Settings at all.
    const QJsonValue port = mail2.value(u"imap_port"_s);
    if (port.isUndefined())
        return;
    const double number = port.toDouble(-1);
    if (!port.isDouble() || number < 0 || number > 65535)
        throw platform::AppError(u"Η θύρα του δεύτερου γραμματοκιβωτίου της παλιάς έκδοσης δεν είναι αριθμός."_s);
    settings.mail2Port = int(number);
}

} // namespace

Settings settingsFromOldConfig(const QJsonObject &config)
{
    const OldValues old(config);
    Settings settings;
    settings.days = old.whole(u"days"_s, 3);
    const QString mailSource = old.text(u"mail_source"_s, u"outlook"_s);
    // "m365" becomes "microsoft"; an unknown source falls back to "outlook".
    settings.mailKind = mailSource == u"imap"_s  ? u"imap"_s
                        : mailSource == u"m365"_s ? u"microsoft"_s
                                                  : u"outlook"_s;
    settings.outlookFolder = old.text(u"outlook_folder"_s);
    settings.imapProvider = old.text(u"imap_provider"_s, u"Gmail"_s);
    settings.imapHost = old.text(u"imap_host"_s, Settings::gmailImapHost());
    settings.imapPort = old.whole(u"imap_port"_s, 993);
    settings.imapUser = old.text(u"imap_user"_s);
    settings.imapFolder = old.text(u"imap_folder"_s, u"INBOX"_s);
    settings.msClientId = old.text(u"m365_client_id"_s);
    settings.msAccount = old.text(u"m365_account"_s);
    settings.msFolderId = old.text(u"m365_folder"_s, u"inbox"_s);
    settings.msFolderName = old.text(u"m365_folder_name"_s, u"Εισερχόμενα"_s);
    settings.sharedDomains = old.texts(u"shared_domains"_s);
    settings.markRead = old.yesNo(u"mark_read"_s, false);
    settings.emailPane = old.yesNo(u"email_pane"_s, true);
    settings.theme = old.text(u"theme"_s);
    settings.onlyOrders = old.yesNo(u"only_orders2"_s, false);
    settings.localThink = old.yesNo(u"local_think"_s, false);
    settings.relayUrl = old.text(u"relay_url"_s);
    settings.companyName = old.text(u"company_name"_s);
    settings.logoWatermark = old.yesNo(u"logo_watermark"_s, true);
    settings.outDir = old.text(u"out_dir"_s);
    // These keys are copied by prefix, without a fixed list, and a null becomes empty text. The
    // password is left out because it must not land among the plain settings.
    for (auto it = config.constBegin(); it != config.constEnd(); ++it) {
        if (it.key().startsWith(u"pylon_"_s) && it.key() != u"pylon_password"_s)
            settings.pylon.insert(it.key(), it.value().isNull() ? QString() : platform::jsonTextForm(it.value()));
    }
    takeAiSettings(old, settings);
    takeSecondMailbox(config, settings);
    return settings;
}

} // namespace order_intake

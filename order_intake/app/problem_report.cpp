#include "order_intake/app/problem_report.h"

#include "order_intake/app/update.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// The secure store's secrets that no fragment below catches.
const std::array<QString, 3> secretNames = {u"company_settings"_s, u"device_code"_s, u"ms_refresh"_s};

// Parts of a key that mark a credential, in lower case.
const std::array<QString, 10> credentialParts = {
    u"password"_s, u"passwd"_s, u"secret"_s, u"token"_s, u"apikey"_s,
    u"api_key"_s, u"_key"_s, u"session"_s, u"license"_s, u"credential"_s,
};

#ifdef Q_OS_WIN
const QString systemName = u"Windows"_s;
#else
const QString systemName = u"Linux"_s;
#endif

QJsonValue withoutSecrets(const QJsonValue &value);

QJsonObject withoutSecrets(const QJsonObject &object)
{
    QJsonObject kept;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!namesSecret(it.key()))
            kept.insert(it.key(), withoutSecrets(it.value()));
    }
    return kept;
}

QJsonValue withoutSecrets(const QJsonValue &value)
{
    if (value.isObject())
        return withoutSecrets(value.toObject());
    if (value.isArray()) {
        QJsonArray kept;
        for (const QJsonValue &element : value.toArray())
            kept.append(withoutSecrets(element));
        return kept;
    }
    return value;
}

// Qt indents by four spaces a level; the report by one.
QString indentedByOne(const QByteArray &indentedByFour)
{
    QStringList lines = QString::fromUtf8(indentedByFour).split(u'\n');
    for (QString &line : lines) {
        const qsizetype spaces = std::find_if(line.cbegin(), line.cend(), [](QChar c) { return c != u' '; })
                                 - line.cbegin();
        line.remove(0, spaces - spaces / 4);
    }
    return lines.join(u'\n').trimmed();
}

} // namespace

QString problemSummary(const ProblemFacts &facts, const QString &description)
{
    QStringList lines{
        u"Tallibo "_s + QString(appVersion) + u" ("_s + systemName + u')',
        u"Ημερομηνία: "_s + facts.time.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s),
        u"Κωδικός υπολογιστή: "_s + facts.deviceId,
        u"Email: "_s + facts.mailLabel,
        u"Κατάλογος: "_s + QString::number(facts.catalogItems) + u" είδη"_s,
    };
    if (facts.error)
        lines.append(u"Σφάλμα: "_s + *facts.error);
    if (facts.readError)
        lines.append(u"Προειδοποίηση: "_s + *facts.readError);
    lines.append(QString());
    lines.append(u"Περιγραφή:"_s);
    lines.append(description.isEmpty() ? u"-"_s : description);
    return lines.join(u'\n');
}

bool namesSecret(const QString &key)
{
    const QString lower = key.toLower();
    return lower.endsWith(u"key"_s) || lower.startsWith(u"suite_"_s)
        || std::find(secretNames.cbegin(), secretNames.cend(), lower) != secretNames.cend()
        || std::any_of(credentialParts.cbegin(), credentialParts.cend(),
                       [&lower](const QString &part) { return lower.contains(part); });
}

QString reportSettingsJson(const QJsonObject &settings)
{
    return indentedByOne(QJsonDocument(withoutSecrets(settings)).toJson(QJsonDocument::Indented));
}

} // namespace order_intake

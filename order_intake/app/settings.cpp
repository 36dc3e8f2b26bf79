#include "order_intake/app/settings.h"

#include "platform/json/json_text.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace order_intake {

QString erpName(ErpFile file)
{
    switch (file) {
    case ErpFile::items:
        return u"items"_s;
    case ErpFile::boxes:
        return u"boxes"_s;
    case ErpFile::customers:
        return u"customers"_s;
    }
    Q_UNREACHABLE();
    return {};
}

QString erpFileName(ErpFile file)
{
    return erpName(file) + u".xlsx"_s;
}

QString erpLabel(ErpFile file)
{
    switch (file) {
    case ErpFile::items:
        return u"Είδη"_s;
    case ErpFile::boxes:
        return u"Τεμάχια ανά κιβώτιο"_s;
    case ErpFile::customers:
        return u"Πελάτες"_s;
    }
    Q_UNREACHABLE();
    return {};
}

QString erpText(ErpFile file)
{
    return u"ErpFile."_s + erpName(file);
}

namespace {

template<typename T>
struct Field
{
    QLatin1StringView key;
    T Settings::*member;
};

using TextMap = QMap<QString, QString>;

// Every key but fileCounts, grouped by type; toJson and fromJson walk the same tables.
constexpr Field<QString> textFields[] = {
    {"officeEmail"_L1, &Settings::officeEmail},
    {"salesName"_L1, &Settings::salesName},
    {"mailKind"_L1, &Settings::mailKind},
    {"imapProvider"_L1, &Settings::imapProvider},
    {"imapHost"_L1, &Settings::imapHost},
    {"imapUser"_L1, &Settings::imapUser},
    {"imapFolder"_L1, &Settings::imapFolder},
    {"msAccount"_L1, &Settings::msAccount},
    {"msFolderId"_L1, &Settings::msFolderId},
    {"msFolderName"_L1, &Settings::msFolderName},
    {"outlookFolder"_L1, &Settings::outlookFolder},
    {"msClientId"_L1, &Settings::msClientId},
    {"aiProvider"_L1, &Settings::aiProvider},
    {"relayUrl"_L1, &Settings::relayUrl},
    {"outDir"_L1, &Settings::outDir},
    {"excelFormat"_L1, &Settings::excelFormat},
    {"theme"_L1, &Settings::theme},
    {"language"_L1, &Settings::language},
    {"companyName"_L1, &Settings::companyName},
    {"mail2Provider"_L1, &Settings::mail2Provider},
    {"mail2Host"_L1, &Settings::mail2Host},
    {"mail2User"_L1, &Settings::mail2User},
    {"mail2Folder"_L1, &Settings::mail2Folder},
};

constexpr Field<int> integerFields[] = {
    {"imapPort"_L1, &Settings::imapPort},
    {"days"_L1, &Settings::days},
    {"mail2Port"_L1, &Settings::mail2Port},
};

constexpr Field<bool> booleanFields[] = {
    {"aiOcr"_L1, &Settings::aiOcr},
    {"aiAssistant"_L1, &Settings::aiAssistant},
    {"aiLocalOnly"_L1, &Settings::aiLocalOnly},
    {"aiLocalFirst"_L1, &Settings::aiLocalFirst},
    {"markRead"_L1, &Settings::markRead},
    {"autoSend"_L1, &Settings::autoSend},
    {"emailPane"_L1, &Settings::emailPane},
    {"sidePinned"_L1, &Settings::sidePinned},
    {"localThink"_L1, &Settings::localThink},
    {"onlyOrders"_L1, &Settings::onlyOrders},
    {"mail2"_L1, &Settings::mail2},
    {"logoWatermark"_L1, &Settings::logoWatermark},
};

constexpr Field<QStringList> listFields[] = {
    {"sharedDomains"_L1, &Settings::sharedDomains},
    {"excelColumns"_L1, &Settings::excelColumns},
};

constexpr Field<TextMap> mapFields[] = {
    {"fileNames"_L1, &Settings::fileNames},
    {"aiModels"_L1, &Settings::aiModels},
    {"filePaths"_L1, &Settings::filePaths},
    {"pylon"_L1, &Settings::pylon},
};

constexpr auto fileCountsKey = "fileCounts"_L1;

// A number truncated towards zero; nothing for other values and numbers beyond 64 bits.
std::optional<qint64> truncatedNumber(const QJsonValue &value)
{
    if (const auto integer = platform::jsonInteger(value))
        return integer;
    if (!value.isDouble())
        return std::nullopt;
    const double truncated = std::trunc(value.toDouble());
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!(truncated >= -limit && truncated < limit))
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

} // namespace

QJsonObject Settings::toJson() const
{
    QJsonObject json;
    for (const auto &field : textFields)
        json.insert(field.key, this->*field.member);
    for (const auto &field : integerFields)
        json.insert(field.key, this->*field.member);
    for (const auto &field : booleanFields)
        json.insert(field.key, this->*field.member);
    for (const auto &field : listFields)
        json.insert(field.key, QJsonArray::fromStringList(this->*field.member));
    for (const auto &field : mapFields) {
        QJsonObject map;
        const TextMap &values = this->*field.member;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            map.insert(it.key(), it.value());
        json.insert(field.key, map);
    }
    QJsonObject counts;
    for (auto it = fileCounts.cbegin(); it != fileCounts.cend(); ++it)
        counts.insert(it.key(), it.value());
    json.insert(fileCountsKey, counts);
    return json;
}

Settings Settings::fromJson(const QJsonObject &json)
{
    Settings settings;
    for (const auto &field : textFields) {
        const QJsonValue value = json.value(field.key);
        if (value.isString())
            settings.*field.member = value.toString();
    }
    settings.language = settings.language == u"en"_s ? u"en"_s : u"el"_s;
    for (const auto &field : integerFields) {
        const auto integer = platform::jsonInteger(json.value(field.key));
        if (integer && *integer >= std::numeric_limits<int>::min() && *integer <= std::numeric_limits<int>::max())
            settings.*field.member = static_cast<int>(*integer);
    }
    for (const auto &field : booleanFields) {
        const QJsonValue value = json.value(field.key);
        if (value.isBool())
            settings.*field.member = value.toBool();
    }
    for (const auto &field : listFields) {
        const QJsonValue value = json.value(field.key);
        if (!value.isArray())
            continue;
        QStringList &list = settings.*field.member;
        for (const QJsonValue element : value.toArray())
            list.append(platform::jsonTextForm(element));
    }
    for (const auto &field : mapFields) {
        const QJsonValue value = json.value(field.key);
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        TextMap &map = settings.*field.member;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), platform::jsonTextForm(it.value()));
    }
    const QJsonValue counts = json.value(fileCountsKey);
    if (counts.isObject()) {
        const QJsonObject object = counts.toObject();
        // Entries that are not numbers are dropped: the application writes only integers.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (const auto count = truncatedNumber(it.value()))
                settings.fileCounts.insert(it.key(), *count);
        }
    }
    return settings;
}

} // namespace order_intake

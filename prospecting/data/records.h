#pragma once

#include "platform/json/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRgb>
#include <QSet>
#include <QString>

#include <optional>

// The immutable records of the prospecting application, each read from one
// backend row by fromRow (a RowError when the row does not fit).
namespace prospecting {

// The sales team's status of a business; the wire form is the name.
enum class LeadStatus { open, client, rejected };

namespace leadStatus {
// The value named by the text; open for anything else.
LeadStatus parse(const std::optional<QString> &text);
QString name(LeadStatus status);
QString label(LeadStatus status); // translated
QRgb color(LeadStatus status);
QString icon(LeadStatus status); // of the icon font
} // namespace leadStatus

enum class WebStatus { ok, dead, platformOnly, none };

namespace webStatus {
// The value of the wire text; none for anything else.
WebStatus parse(const std::optional<QString> &text);
QString wire(WebStatus status);
QString label(WebStatus status); // translated
} // namespace webStatus

// One business of the catalogue with the working state of the current team.
struct Business
{
    QString id;
    QString name;
    QString categoryId;
    QString areaId;
    double lat = 0;
    double lng = 0;
    std::optional<QString> address;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> website;
    WebStatus websiteStatus = WebStatus::none;
    QMap<QString, QString> social;
    bool isChain = false;
    std::optional<QString> googlePlaceId;
    // The team's status (table "business_status").
    LeadStatus status = LeadStatus::open;
    std::optional<QString> notes;
    std::optional<QDateTime> callbackDate;
    std::optional<QString> correctedPhone;
    std::optional<QString> lastCalledBy;
    std::optional<QDateTime> lastCalledAt;
    std::optional<QString> contactName;
    std::optional<QString> contactPhone;
    std::optional<QString> contactRole;
    std::optional<QDateTime> appointmentAt;
    std::optional<QString> appointmentNote;
    bool discovered = false;
    std::optional<QDateTime> firstSeenAt;
    std::optional<QString> dealStage;
    std::optional<double> dealValue;
    QSet<QString> tagIds;

    static Business fromRow(const QJsonObject &row);
    // A copy with the team's status of the row (missing keys clear it); the
    // place id and the tags change only when the row has their keys.
    Business withStatusRow(const QJsonObject &row) const;
    // The team's status as a backend row; every time in UTC.
    platform::OrderedMembers statusRow() const;
    std::optional<QString> dialPhone() const;
    bool hasPhone() const;
    // Discovered within the last 30 days.
    bool isNew() const;
};

struct MapPin
{
    QString id;
    double lat = 0;
    double lng = 0;
    LeadStatus status = LeadStatus::open;
    QString categoryId;
    QString name;
    bool isNew = false;

    static MapPin fromRow(const QJsonObject &row);
    // Every row of a JSON list by the rules of fromRow, read without Qt's JSON reader.
    static QList<MapPin> listFromJson(const QByteArray &answer);
    static MapPin of(const Business &business);
};

struct MapCluster
{
    double lat = 0;
    double lng = 0;
    qint64 total = 0;
    qint64 client = 0;
    qint64 rejected = 0;
    qint64 newCount = 0;
    std::optional<QString> businessId;

    static MapCluster fromRow(const QJsonObject &row);
};

struct Area
{
    QString id;
    QString name;
    QString region;
    double centerLat = 0;
    double centerLng = 0;
    std::optional<QString> parentId;

    static Area fromRow(const QJsonObject &row);
};

struct BusinessCategory
{
    QString id;
    QString name;
    QString section;

    static BusinessCategory fromRow(const QJsonObject &row);
};

struct TeamMember
{
    QString id;
    QString teamId;
    QString userId;
    QString displayName;
    bool isOwner = false;

    static TeamMember fromRow(const QJsonObject &row);
};

struct AlertSubscription
{
    QString id;
    QSet<QString> areaIds;
    QSet<QString> categoryIds;
    bool active = true;

    static AlertSubscription fromRow(const QJsonObject &row);
};

struct AgendaItem
{
    QString kind;
    QDateTime due;
    QString businessId;
    QString name;
    QString category;
    QString area;
    double lat = 0;
    double lng = 0;
    std::optional<QString> phone;
    std::optional<QString> note;

    static AgendaItem fromRow(const QJsonObject &row);
};

struct TeamTag
{
    QString id;
    QString name;
    QString color;

    static TeamTag fromRow(const QJsonObject &row);
};

struct HistoryEntry
{
    QDateTime at;
    QString kind;
    std::optional<QString> who;
    std::optional<QString> outcome;
    std::optional<QString> note;
    std::optional<QString> oldStatus;
    std::optional<QString> newStatus;

    static HistoryEntry fromRow(const QJsonObject &row);
};

struct AppNotification
{
    QString id;
    QString businessId;
    QString businessName;
    QString category;
    QString area;
    double lat = 0;
    double lng = 0;
    std::optional<QString> phone;
    QDateTime createdAt;
    std::optional<QDateTime> readAt;

    static AppNotification fromRow(const QJsonObject &row);
};

struct CallScript
{
    std::optional<QString> categoryId; // none: the general script
    QString body;
};

struct TeamContext
{
    TeamMember me;
    QList<TeamMember> members;

    std::optional<QString> nameOf(const QString &userId) const;
};

struct Bbox
{
    double minLat = 0;
    double minLng = 0;
    double maxLat = 0;
    double maxLng = 0;
    double zoom = 0;
};

// The first of the records with the id.
template<typename Record>
std::optional<Record> firstWithId(const QList<Record> &records, const QString &id)
{
    for (const Record &record : records) {
        if (record.id == id)
            return record;
    }
    return std::nullopt;
}

} // namespace prospecting

#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The records of the registry (ΓΕΜΗ) data the backend keeps for the team's
// businesses, each read from one answer by fromRow (a RowError when it does not fit).
namespace prospecting {

struct GemiActivity
{
    QString kad;
    std::optional<QString> descr;
    std::optional<QString> type;
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;

    static GemiActivity fromRow(const QJsonObject &row);
    bool main() const; // the type begins with "κύρ"
};

struct GemiBranch
{
    qint64 arGemi = 0;
    QString address;
    std::optional<bool> isActive;

    static GemiBranch fromRow(const QJsonObject &row);
};

struct GemiDecision
{
    QString subject;
    std::optional<QDateTime> date;
    bool financial = false; // a financial statement
    std::optional<QString> url;

    static GemiDecision fromRow(const QJsonObject &row);
};

struct GemiStock
{
    std::optional<QString> type;
    std::optional<double> amount;
    std::optional<double> nominal;

    static GemiStock fromRow(const QJsonObject &row);
};

// The registry record linked to a business.
struct BusinessGemi
{
    qint64 arGemi = 0;
    std::optional<QString> afm;
    std::optional<QString> legalType;
    std::optional<QString> status;
    std::optional<bool> isActive;
    std::optional<QDateTime> incorporationDate;
    std::optional<QDateTime> lastStatusChange;
    QStringList kad; // "code description"
    std::optional<QString> objective;
    std::optional<QString> gemiOffice;
    QList<GemiActivity> activities;
    QList<GemiBranch> branches;
    qint64 branchCount = 0;
    QList<GemiDecision> decisions;
    std::optional<double> capital;
    std::optional<QString> capitalCurrency;
    std::optional<double> capitalExtra;
    std::optional<double> capitalGuarantee;
    QList<GemiStock> stocks;

    static BusinessGemi fromRow(const QJsonObject &row);
    QList<GemiDecision> financialStatements() const;
};

// A registry company that may be the business.
struct GemiSuggestion
{
    qint64 arGemi = 0;
    QString name;
    std::optional<QString> afm;
    QStringList titles;
    std::optional<QString> legalType;
    std::optional<QString> address;
    std::optional<QString> city;
    std::optional<bool> isActive;
    QJsonObject reasons;

    static GemiSuggestion fromRow(const QJsonObject &row);
    // The reasons in words, joined by " · " (translated).
    QString why() const;
};

enum class GemiLeadStatus { newLead, contacted, interested, client, rejected };

namespace gemiLeadStatus {
QString wire(GemiLeadStatus status);
// The member of the wire text; newLead for anything else.
GemiLeadStatus parse(const std::optional<QString> &text);
QString label(GemiLeadStatus status); // translated
} // namespace gemiLeadStatus

// A new registry company a radar found.
struct GemiLead
{
    qint64 arGemi = 0;
    QString name;
    std::optional<QString> afm;
    QStringList titles;
    std::optional<QString> legalType;
    std::optional<QString> street;
    std::optional<QString> streetNumber;
    std::optional<QString> zipCode;
    std::optional<QString> city;
    std::optional<QString> municipality;
    std::optional<QString> prefecture;
    std::optional<QString> email;
    std::optional<QString> website;
    QStringList kad;
    QStringList kadDescr;
    std::optional<QDateTime> incorporationDate;
    std::optional<QString> radarId;
    QJsonObject reason;
    GemiLeadStatus status = GemiLeadStatus::newLead;
    bool favorite = false;
    std::optional<QString> note;

    static GemiLead fromRow(const QJsonObject &row);
    QString matchReason() const; // translated
    QString place() const;
    QString address() const;
    QStringList activities() const;
};

// A saved search over new registry companies.
struct GemiRadar
{
    QString id;
    QString name;
    QStringList kad;
    QStringList prefectures;
    QStringList legalTypes;
    bool active = true;

    static GemiRadar fromRow(const QJsonObject &row);
};

// The choices offered when a radar is edited.
struct GemiOptions
{
    QStringList prefectures;
    QStringList legalTypes;
    QMap<QString, QString> kad; // code → description

    static GemiOptions fromRow(const QJsonObject &row);
};

// The source line under registry data (translated).
QString gemiAttribution();

} // namespace prospecting

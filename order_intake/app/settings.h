#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>

namespace order_intake {

// The three ERP workbooks the application keeps, in the order they are re-imported.
enum class ErpFile { items, boxes, customers };

inline constexpr std::array<ErpFile, 3> erpFiles = {ErpFile::items, ErpFile::boxes, ErpFile::customers};

// "items", "boxes", "customers": the key in fileNames, fileCounts, filePaths and
// in company configurations.
QString erpName(ErpFile file);
// The stored copy in the data folder: "items.xlsx", …
QString erpFileName(ErpFile file);
// The Greek label shown to the user.
QString erpLabel(ErpFile file);
// "ErpFile." followed by the name.
QString erpText(ErpFile file);

// Every user setting of the order-intake application; stored as the document
// "settings" and read back leniently: a missing or mistyped value gives its default.
// Passwords, tokens and keys are never settings: they are secrets.
struct Settings
{
    QString officeEmail;
    QString salesName;
    QString mailKind = QStringLiteral("none"); // "none", "outlook", "imap", "microsoft"
    QString imapProvider = QStringLiteral("Gmail");
    QString imapHost = gmailImapHost();
    int imapPort = 993;
    QString imapUser;
    QString imapFolder = QStringLiteral("INBOX");
    QString msAccount;
    QString msFolderId = QStringLiteral("inbox");
    QString msFolderName = QStringLiteral("Εισερχόμενα");
    QString outlookFolder;
    int days = 3;
    QStringList sharedDomains;
    QMap<QString, QString> fileNames;  // ERP file name -> workbook it was imported from
    QMap<QString, qint64> fileCounts;  // ERP file name -> entries; name + "_time" -> source time in ms
    QString msClientId;
    QString aiProvider = QStringLiteral("claude");
    QMap<QString, QString> aiModels;   // provider (and "local_vision") -> model
    bool aiOcr = false;
    bool aiAssistant = false;
    bool aiLocalOnly = false;
    bool aiLocalFirst = false;
    bool markRead = false;
    bool autoSend = false;
    QString relayUrl;
    QString outDir;
    QString excelFormat = QStringLiteral("general");
    QStringList excelColumns;
    QMap<QString, QString> filePaths;  // ERP file name -> source workbook re-imported when it changes
    bool emailPane = true;
    QString theme;                     // "dark", "light" or empty for the system's choice
    QString language = QStringLiteral("el");
    bool sidePinned = false;
    bool localThink = false;
    bool onlyOrders = false;
    QMap<QString, QString> pylon;
    bool mail2 = false;
    QString companyName;
    bool logoWatermark = true;
    QString mail2Provider = QStringLiteral("Gmail");
    QString mail2Host = gmailImapHost();
    int mail2Port = 993;
    QString mail2User;
    QString mail2Folder = QStringLiteral("INBOX");

    // The IMAP host of the Gmail preset.
    static QString gmailImapHost() { return QStringLiteral("imap.gmail.com"); }

    // The 45 keys with their values. (A JSON object keeps its keys sorted.)
    QJsonObject toJson() const;
    // Unknown keys are ignored; a value of the wrong type gives the default.
    static Settings fromJson(const QJsonObject &json);

    bool operator==(const Settings &) const = default;
};

} // namespace order_intake

#pragma once

#include "order_intake/app/account_session.h"
#include "order_intake/app/recent_ids.h"
#include "order_intake/app/secret_store.h"
#include "order_intake/app/settings.h"
#include "order_intake/app/storage.h"
#include "order_intake/engine/catalog.h"
#include "order_intake/engine/customers.h"
#include "order_intake/engine/store.h"
#include "order_intake/mail/model.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace order_intake {

class DesktopServices;

// The one observable state of the order-intake application: one per signed-in
// account, or one for a stand-alone installation (the empty namespace). Screens
// read its fields, change what they edit (the settings, then saveSettings, or
// a field, then touch) and rebuild on changed(). Each concern's operations live
// in a source file of their own.
class AppState : public QObject
{
    Q_OBJECT

public:
    // Work of other parts of the application that start-up and saving run; a
    // hook left empty has nothing to do.
    struct Hooks
    {
        // Reads the older desktop version's data, when there is some, into the state.
        std::function<QCoro::Task<>(AppState &)> importDesktop;
        // Takes over the company configuration of the account's current revision. Never fails.
        std::function<QCoro::Task<>(AppState &, AccountSession)> syncCompanyConfig;
        // Imports the company configuration files that wait to be applied.
        std::function<QCoro::Task<>(AppState &)> importPendingConfig;
        // Installs or removes the photo transcription hook after the AI settings.
        std::function<void(AppState &)> setOcr;
    };

    // What the state works with besides its namespace; an empty member means
    // the platform's own.
    struct Services
    {
        std::shared_ptr<SecretStore> secrets;
        std::optional<StorageFolders> folders;
        std::shared_ptr<DesktopServices> desktop;
        Hooks hooks;
    };

    // Does no input or output. An empty provider means nobody is signed in.
    // Throws InvalidStorageNamespace.
    AppState(AccountProvider accountProvider, QString storageNamespace, Services services = {},
             QObject *parent = nullptr);

    // Start-up and settings (state.cpp).

    // Opens the storage, loads the stored data, identifies the device, asks for
    // the account, loads the catalogue and connects the mail. Stops at the first
    // step that fails and passes its failure on.
    QCoro::Task<> init();
    // Applies and writes the current settings; a failed write leaves them in
    // memory and fails. With reconnect, connects the mail again.
    QCoro::Task<> saveSettings(bool reconnect = false);
    // "en", or "el" for anything else; then saves.
    QCoro::Task<> setLanguage(QString language);
    // The folder order workbooks are saved to.
    QString outDir() const;
    // Tells the listeners that a field changed.
    void touch();
    // Asks the account provider for the session and takes over the company
    // configuration when somebody is signed in.
    QCoro::Task<> refreshAccount();

    // ERP files and catalogue (state_catalog.cpp).

    // Builds the catalogue and the customer list from the stored workbooks.
    // Never fails: a failure goes to error.
    QCoro::Task<> loadCatalog();

    // Mail (state_mail.cpp).

    // Closes the current mail source and connects the one of the settings.
    QCoro::Task<> connect();

    // Persistence and settings.
    Storage storage;
    Settings settings;
    // Settings keys the company configuration imposes, with their current
    // values; kept in the secret "company_settings", not in the settings document.
    QJsonObject companySettings;

    // Catalogue, customers and learned knowledge.
    std::optional<Catalog> catalog;
    std::optional<Customers> customers;
    Store store;
    std::optional<QByteArray> logo;

    // Incoming items.
    std::shared_ptr<MailSource> source;
    QList<MailHeader> mails;
    QList<MailHeader> scans;
    QHash<QString, MailRead> mailCache; // read since the last connect
    RecentIds sent;                     // sent or exported
    RecentIds read;                     // opened
    std::optional<QDateTime> lastRefresh;
    int newMails = 0;
    std::optional<QString> lastExport;

    // Status the screens show until it is cleared.
    bool busy = true; // a mail refresh runs; true until the first one ends
    std::optional<QString> error;
    std::optional<QString> readError;
    std::optional<QString> sendError;

    // This installation and its account.
    QString deviceId;
    bool desktop = false; // a machine identifier was available
    std::optional<AccountSession> session;

    // Local AI.
    std::optional<QStringList> localModels;
    bool localWarmedUp = false;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> importOlderDesktopVersion();
    // Reads the stored settings, knowledge, id lists and logo; does not notify.
    QCoro::Task<> loadLocal();
    QCoro::Task<> identifyDevice();
    // Writes the settings document and, when it changed, the company-managed secret.
    QCoro::Task<> writeSettings();
    // Re-imports the ERP workbooks whose source files changed since their import.
    QCoro::Task<> reloadChangedFiles();

    AccountProvider m_accountProvider;
    std::shared_ptr<DesktopServices> m_desktop;
    Hooks m_hooks;
    QString m_companySettingsJson; // companySettings as last written; empty for none
};

} // namespace order_intake

#pragma once

#include "order_intake/app/account_session.h"
#include "order_intake/app/ocr_fix.h"
#include "order_intake/app/order.h"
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
#include <QSet>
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
    // Never fails: a failure goes to error and stays there until a load succeeds.
    QCoro::Task<> loadCatalog();
    // Reads an ERP workbook of the kind, keeps its copy, remembers its name and
    // entry count, and reloads the catalogue; a new items workbook drops the
    // boxes one. Returns the summary for the user ("120 είδη, 80 με τεμάχια ανά
    // κιβώτιο"). A workbook that cannot be read fails before anything is stored.
    QCoro::Task<QString> importFile(ErpFile kind, QString fileName, QByteArray bytes);
    // importFile of the file at the path, remembered with its modification time
    // so that a later change is re-imported at start-up.
    QCoro::Task<QString> importFileAt(ErpFile kind, QString path);
    // Forgets the kind's workbook and reloads the catalogue.
    QCoro::Task<> removeFile(ErpFile kind);
    // Prepares and keeps the company logo; nothing removes it. Fails with
    // FormatError on bytes that are no picture.
    QCoro::Task<> setLogo(std::optional<QByteArray> bytes);

    // Mail (state_mail.cpp).

    // Closes the current mail source and connects the one of the settings.
    QCoro::Task<> connect();
    // The item from mailCache, else read from the source and cached. A failed
    // read is not cached. Scans cannot be read in this build: throws
    // UnsupportedOperationError for a "scan:" id.
    QCoro::Task<MailRead> readMail(QString id);
    // Adds the id to read and writes it; tells the source when the settings ask for it.
    QCoro::Task<> markOpened(QString id);
    // A stored local item.
    static bool isScan(const QString &id);
    // A repeated order or one transferred from the prospecting application.
    static bool isRepeat(const QString &id);

    // Opening and analysing an order (state_order.cpp). Without a catalogue
    // open, reanalyze and fillTotals throw platform::AppError and change nothing.

    // Reads the item, marks it opened, guesses its customer, order number and
    // delivery date, and matches its lines.
    QCoro::Task<std::shared_ptr<Order>> open(MailHeader header);
    // Matches the order's lines again on a worker and replaces its rows; a
    // repeat order keeps its rows. When analyses of one order overlap, only the
    // one started last replaces them.
    QCoro::Task<> reanalyze(std::shared_ptr<Order> order);
    // Boxes, pieces and pieces per box of the row, from the catalogue.
    void fillTotals(Row &row) const;
    // The VAT number of the order's customer from the customer list; "" when unknown.
    QString afmOf(const Order &order) const;
    std::optional<double> perBoxOf(const QString &code) const;
    // The catalogue has the row's item and it is not active.
    bool isInactive(const Row &row) const;

    // Learning from corrections (state_learning.cpp). Each writes its
    // document at once (a failed write throws) and notifies.

    // Remembers the row's code for its line text, for the order's customer and
    // for everybody; on a photographed order also how the line was misread.
    QCoro::Task<> learn(Order order, Row row);
    // Remembers the order's customer for its sender address, when the clerk
    // confirmed it (customerSure): an address alone does not prove who wrote.
    // True when later mail from the address will get this customer.
    QCoro::Task<bool> confirmCustomer(Order order);
    // Normalised texts marked as not items.
    QCoro::Task<QSet<QString>> notItems() const;
    QCoro::Task<bool> isNotItem(QString text) const;
    QCoro::Task<> setNotItem(QString text, bool notItem);
    // A text that looks like an order line and is not marked as not an item.
    QCoro::Task<bool> looksMissing(QString text) const;
    // Stores the pieces per box of an item code (above 0) and applies it to the catalogue.
    QCoro::Task<> setPerBox(QString code, int perBox);
    // Reading fixes of photographed orders, oldest first.
    QCoro::Task<QList<OcrFix>> ocrFixes() const;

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
    std::shared_ptr<Order> openOrder;   // open in the review screen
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
    // Normalised texts marked as not items, oldest first.
    QCoro::Task<QStringList> notItemList() const;
    QCoro::Task<> rememberOcrFix(Order order, Row row);

    AccountProvider m_accountProvider;
    std::shared_ptr<DesktopServices> m_desktop;
    Hooks m_hooks;
    QString m_companySettingsJson; // companySettings as last written; empty for none
    // The failure of the last catalogue load, until one succeeds; a refresh
    // that clears error shows it again.
    std::optional<QString> m_catalogError;
};

} // namespace order_intake

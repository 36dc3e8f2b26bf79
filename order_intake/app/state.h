#pragma once

#include "order_intake/app/account_client.h"
#include "order_intake/app/account_session.h"
#include "order_intake/app/outcomes.h"
#include "order_intake/app/pylon_settings.h"
#include "order_intake/app/recent_ids.h"
#include "order_intake/app/settings.h"
#include "order_intake/app/storage.h"
#include "order_intake/app/transcription.h"
#include "order_intake/app/update.h"
#include "order_intake/engine/catalog.h"
#include "order_intake/engine/customers.h"
#include "order_intake/engine/store.h"
#include "order_intake/mail/model.h"
#include "platform/errors/app_error.h"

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

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace order_intake {

class DesktopServices;
class MicrosoftSource;
class Pylon;
class TessaroClient;
struct DesktopImport;
struct Duplicate;
struct MicrosoftMailbox;
struct OcrFix;
struct Order;
struct OrderStat;
class StatsStore;
struct PickLine;
struct Row;
struct SharedItem;
struct Transcription;

// The one observable state of the order-intake application: one per signed-in
// account, or one for a stand-alone installation (the empty namespace). Screens
// read its fields, change what they edit (the settings, then saveSettings, or
// a field, then touch with its area) and refresh on the change signal of the
// area they show, or on changed(), which follows every change. Each concern's
// operations live in a source file of their own.
class AppState : public QObject
{
    Q_OBJECT

public:
    // The parts of the state that change together, each with its own signal.
    enum class Area {
        settings = 0x1,     // settings, companySettings, logo: settingsChanged
        catalogue = 0x2,    // catalog, customers: catalogueChanged
        mails = 0x4,        // mails, scans, read, sent, newMails, lastRefresh, lastExport: mailsChanged
        busy = 0x8,         // busy: busyChanged
        errors = 0x10,      // error, readError, sendError: errorsChanged
        openOrder = 0x20,   // openOrder and its rows: openOrderChanged
        statistics = 0x40,  // the recorded orders: statisticsChanged
        account = 0x80,     // session: accountChanged
        learned = 0x100,    // store, the texts marked as not items: learnedChanged
        update = 0x200,     // update: updateChanged
    };
    Q_DECLARE_FLAGS(Areas, Area)

    // Work of other parts of the application that start-up and saving run; a
    // hook left empty has nothing to do.
    struct Hooks
    {
        // Gathers what the older desktop version left, when there is something.
        std::function<QCoro::Task<std::optional<DesktopImport>>()> desktopImport;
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
        std::shared_ptr<platform::SecretStore> secrets;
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
    // Tells the listeners of the areas that they changed, then changed(); by
    // default every area.
    void touch(Areas areas = ~Areas());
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

    // Closes the current mail source, connects the one of the settings (the
    // main account, with the second mailbox and the relay beside it) and refreshes.
    QCoro::Task<> connect();
    // Lists the mail of the last settings.days days into mails; a failed list
    // keeps the old one and shows its failure in error. When refreshes overlap,
    // only the one started last writes its list.
    QCoro::Task<> refresh();
    // The scans and the mails, newest first.
    QList<MailHeader> allMails() const;
    // A scan, a relay message, a subject about an order, or a shared-domain sender.
    bool isOrder(const MailHeader &header) const;
    // settings.msClientId, else the application id this build was configured with.
    QString msClientId() const;
    // Store the mail secrets; nothing deletes.
    QCoro::Task<> setImapPassword(std::optional<QString> password);
    QCoro::Task<> setImap2Password(std::optional<QString> password);
    // An empty key deletes it.
    QCoro::Task<> setRelayKey(QString key);
    // The folders of an IMAP account (id, name), without storing anything.
    QCoro::Task<QList<std::pair<QString, QString>>> testImap(QString host, int port, QString user,
                                                               QString password);
    // Lists one day from the relay; an empty key means the stored one.
    QCoro::Task<> testRelay(QString address, QString key);
    // Signs in to Microsoft in the browser, keeps the account in the settings
    // (saved without reconnecting) and returns the mail folders (id, path).
    QCoro::Task<QList<std::pair<QString, QString>>> signInMicrosoft();
    // The item from mailCache, else read (a scan from its file, a mail from
    // the source) and cached. A failed read is not cached.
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

    // Scans and other incoming items (state_scans.cpp). Each adding or deleting
    // operation writes or deletes its file, reloads the scans and notifies; the
    // adding ones return the new id ("scan:" + file name).

    // Rebuilds the list of scans modified within the last settings.days days.
    QCoro::Task<> loadScans();
    // Stores pasted or shared text unchanged.
    QCoro::Task<QString> addText(QString text);
    // Stores the bytes unchanged as a PDF, else as a photo.
    QCoro::Task<QString> addScan(QByteArray bytes, bool pdf = false);
    // Stores a dictated order: the customer text, then one line per order line.
    QCoro::Task<QString> addVoice(QString customer, QStringList lines);
    // Stores a repeat of the customer's last order with items; nothing when there is none.
    QCoro::Task<std::optional<QString>> addRepeat(Customer customer);
    // Stores the texts, links, pictures and PDFs shared from other apps; the id
    // of the first one stored, nothing when none was. A failure ends the run and
    // keeps what was stored before it.
    QCoro::Task<std::optional<QString>> addShared(QList<SharedItem> items);
    // One page from the scanner, shrunk and stored as a photo; nothing when the user cancelled.
    QCoro::Task<std::optional<QString>> scanFromScanner();
    // Deletes the scan and its cached transcription (missing files are no error)
    // and drops it from mailCache.
    QCoro::Task<> deleteScan(QString id);

    // Sending and exporting (state_send.cpp).

    // The records of the statistics file, oldest first; empty without a files
    // folder or file, and when the file cannot be read or decoded.
    QCoro::Task<QList<OrderStat>> loadStats();
    // Builds the order's workbook in the layout of the settings and sends it
    // on: saved into the export folder with exportFile (exported), mailed to the
    // office through the mail source when autoSend asks for it (sent), else
    // handed to the mail client (email) or, with share or without a mail
    // client, for sharing (share). Then records it, marks it sent, remembers
    // its customer for the sender and notifies. The channel. A failed direct
    // send is no failure: its reason goes to sendError and the mail client
    // takes the order. Fails when the workbook cannot be built, saved or handed on.
    QCoro::Task<SendChannel> send(Order order, bool exportFile = false, bool share = false);
    // The order of the same customer recorded in the last 48 hours that shares
    // most of the order's item codes.
    QCoro::Task<std::optional<Duplicate>> duplicateFor(Order order);
    // The recorded order history as "Tallibo-history.csv": saved into the export
    // folder on the desktop (the path), elsewhere handed on for sharing (the channel).
    QCoro::Task<QString> exportHistory();

    // Picking lists (state_picking.cpp).

    // Hands the day's picking list on: print saves its HTML page (into the
    // temporary folder, else the export folder) and opens it, excel saves the
    // workbook into the export folder, share hands the workbook on for
    // sharing. The saved path; nothing when shared.
    QCoro::Task<std::optional<QString>> exportPickList(QDate day, QList<PickLine> lines, PickListExport how,
                                                       bool byDelivery);

    // The maker's account (state_account.cpp). Each failure is the account
    // client's; a failed operation keeps the session and its secret.

    CorvanaAccountClient accountClient;
    // Signs in, keeps the session in the secret "corvana_session" and refreshes the account.
    QCoro::Task<> signInAccount(QString email, QString password);
    QCoro::Task<> signInAccountGoogle(GoogleSignInOptions options = {});
    // Sends a one-time code to the address.
    QCoro::Task<> sendPasswordCode(QString email);
    // Signs in with the code and sets the new password (at least 12 characters).
    QCoro::Task<> resetPasswordWithCode(QString email, QString code, QString newPassword);
    QCoro::Task<> signOutAccount();
    QCoro::Task<> deleteAccount();

    // Suite hand-off (state_handoff.cpp).

    // The claim of a hand-off code for the signed-in account.
    QCoro::Task<QJsonObject> claimTessaro(QString code);
    // Keeps the claimed order as the scan "suite_<hand-off id>.repeat" for the
    // chosen customer (an existing one is re-used) and returns its id.
    QCoro::Task<QString> addTessaroOrder(QString code, QJsonObject claim, Customer customer);
    // Reports the pending states of handed-over orders; what cannot be
    // delivered stays pending. Never fails.
    QCoro::Task<> flushSuiteStatus();
    // Matches the typed product lines and appends them to the order; does not notify.
    QCoro::Task<> addWrittenSuiteProducts(std::shared_ptr<Order> order, QString text);

    // Backups (state_backup.cpp).

    // The backup file of this account's data under the password.
    QCoro::Task<QByteArray> makeBackup(QString password);
    // Saves a new backup into the folder through the desktop services and
    // returns the path written; without a folder, hands it on for sharing and
    // returns "share".
    QCoro::Task<QString> exportBackup(QString password, std::optional<QString> folder);
    // Replaces this account's data with the backup's and loads everything
    // again. The backup's date as "DD/MM/YYYY", or empty. A backup that cannot
    // be opened changes nothing.
    QCoro::Task<QString> restoreBackup(QByteArray bytes, QString password);

    // Updates of a stand-alone installation (state_update.cpp); inside the
    // suite the suite updates the program.

    // The newer release of the channel, also kept in update, notifying; a failed
    // check leaves update as it was. Nothing, without a request, inside the suite.
    QCoro::Task<std::optional<AppUpdate>> checkForUpdate(UpdateChannel channel = UpdateChannel::standard());
    // Downloads, checks and installs the release; the application then exits.
    QCoro::Task<> installUpdate(AppUpdate release, std::function<void(double)> progress);
    // The release found by the last check.
    std::optional<AppUpdate> update;

    // Problem report and remote help (state_report.cpp).

    // Hands the summary of the installation, the settings without credentials
    // and the description to the desktop services: the zip's path and how it left.
    QCoro::Task<ProblemReport> reportProblem(QString description);
    // Starts Windows Quick Assist.
    void openQuickAssist();

    // Photo transcription and AI log (state_transcription.cpp).

    // The settings' "local_vision" model, else the preferred vision model the
    // local server has (its models are asked once per state).
    QCoro::Task<QString> localVisionModel();
    // The stored AI key of the provider (by default the settings' one); "" when none.
    QCoro::Task<QString> aiKey(std::optional<QString> provider = std::nullopt) const;
    // Stores the provider's key; an empty key deletes it.
    QCoro::Task<> setAiKey(QString provider, QString key);
    // Appends an entry to the AI log in the files folder; never fails.
    QCoro::Task<> logAi(QString provider, QString kind, QString text);
    // The AI log, oldest first; empty when there is none or it cannot be read.
    QCoro::Task<QList<QJsonObject>> aiLog() const;
    // Pylon ERP (state_pylon.cpp).

    // Pylon::ready and Pylon::isBridge of the settings.
    bool pylonReady() const;
    bool pylonBridge() const;
    // A Pylon password is stored.
    QCoro::Task<bool> hasPylonPassword() const;
    // Stores the Pylon password; an empty one deletes it. Throws SecretStoreError.
    QCoro::Task<> setPylonPassword(QString password);
    // Logs in with settings being edited; an empty password means the stored
    // one. Throws PylonError.
    QCoro::Task<> testPylon(PylonSettings pylonSettings, QString password);
    // Enters the reviewed order into Pylon, directly or through the maker's
    // bridge, and records it in the statistics; the text for the clerk. The
    // VAT number is used in the direct mode only. Throws PylonError.
    QCoro::Task<QString> sendPylon(Order order, QString vatNumber);
    // Activates the company's bridge database (optionally with the Pylon
    // server's public address and a new password); the connection values.
    // Throws PylonError, before any request without the bridge's access key.
    QCoro::Task<QJsonObject> setupPylonBridge(std::optional<QString> ip, bool reset);
    // Reads the items and customers tables from Pylon and imports them like
    // picked workbooks; the summary. A failed customers table only shows in the
    // summary. Throws PylonError.
    QCoro::Task<QString> importFromPylon();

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
    // Where the Microsoft mailbox is reached, and the browser its sign-in opens.
    MicrosoftService microsoft;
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
    AiAddresses aiAddresses; // where the AI services are reached

Q_SIGNALS:
    // After every change, with the signals of the areas that changed.
    void changed();
    void settingsChanged();
    void catalogueChanged();
    void mailsChanged();
    void busyChanged();
    void errorsChanged();
    void openOrderChanged();
    void statisticsChanged();
    void accountChanged();
    void learnedChanged();
    void updateChanged();

private:
    // Sending and exporting (state_send.cpp).

    // Records the order in the statistics file and reports the state of a
    // transferred order. Never fails.
    QCoro::Task<> recordStat(Order order, QString via);
    // The statistics file of the files folder with its kept records; none without a files folder.
    std::shared_ptr<StatsStore> statsStore();

    // The maker's account (state_account.cpp).

    // Writes the session's secret and sets session; nothing deletes both.
    QCoro::Task<> keepSession(std::optional<AccountSession> current);
    // keepSession, then refreshAccount.
    QCoro::Task<> switchSession(std::optional<AccountSession> current);

    // Suite hand-off (state_handoff.cpp).

    // A hand-off client for the provider's session, which becomes session.
    QCoro::Task<TessaroClient> suiteClient();

    // Scans and other incoming items (state_scans.cpp).

    // The JSON object of a repeat scan; empty when the file does not exist.
    // Throws platform::AppError when it is no JSON object.
    QCoro::Task<QJsonObject> repeatData(QString id);
    // Reads a scan as readMail gives it; photos and PDFs are transcribed once
    // and the transcription kept beside them.
    QCoro::Task<MailRead> readScan(QString id);
    // Writes the bytes under a new name: the time stamp, a counter when the
    // name is taken, and the extension. The new id.
    QCoro::Task<QString> storeScan(QString extension, QByteArray bytes);

    // Mail connection and inbox (state_mail.cpp).

    // The failure's text without a leading error type name.
    static QString msg(const std::exception &failure);
    // The failure of an operation whose state was destroyed before it could end.
    static platform::AppError closed();
    // Keeps a new Microsoft refresh token; nothing deletes it.
    QCoro::Task<> saveMsToken(std::optional<QString> token);
    // The source of the settings' mail kind, with its secret.
    QCoro::Task<std::unique_ptr<MailSource>> mainSource(Settings chosen);
    // A Graph source that hands its new refresh tokens to saveMsToken.
    std::unique_ptr<MicrosoftSource> microsoftSource(std::optional<QString> refreshToken, MicrosoftMailbox mailbox);

    QCoro::Task<> importOlderDesktopVersion();
    // Writes what the older desktop version left into the storage and settings
    // (state_desktop_import.cpp). Fails before its first write on a damaged record.
    QCoro::Task<> importDesktop(DesktopImport record);
    // Reads the stored settings, knowledge, id lists and logo; does not notify.
    QCoro::Task<> loadLocal();
    // The account provider's session; nothing without a provider.
    QCoro::Task<std::optional<AccountSession>> providedSession() const;
    QCoro::Task<> identifyDevice();
    // Writes the settings document and, when it changed, the company-managed secret.
    QCoro::Task<> writeSettings();
    // Re-imports the ERP workbooks whose source files changed since their import.
    QCoro::Task<> reloadChangedFiles();
    // importFile of the bytes read from the path, remembering the path and its time.
    QCoro::Task<QString> importSourceFile(ErpFile kind, QString path, QByteArray bytes, qint64 timeMs);
    // Reads one Pylon script into the kind's workbook and imports it; the summary.
    QCoro::Task<QString> importPylonTable(Pylon &pylon, ErpFile kind);
    // Normalised texts marked as not items, oldest first.
    QCoro::Task<QStringList> notItemList() const;
    QCoro::Task<> rememberOcrFix(Order order, Row row);

    // Photo transcription and AI log (state_transcription.cpp).

    // Starts the local warm-up, then installs ocrHook while aiOcr is on and removes it otherwise.
    void setOcr();
    // Transcribes a photo or PDF locally or through the cloud, as the AI settings say.
    QCoro::Task<Transcription> transcribe(QByteArray bytes, bool isPdf);
    QCoro::Task<Transcription> transcribeLocally(QByteArray bytes, bool isPdf);
    // Loads the local vision model into the server, once per state, when the local model may be used.
    void warmUpLocal();
    // The names of the 60 items ordered on the most lines.
    QCoro::Task<QStringList> hintProducts();

    AccountProvider m_accountProvider;
    std::shared_ptr<DesktopServices> m_desktop;
    Hooks m_hooks;
    QString m_companySettingsJson; // companySettings as last written; empty for none
    quint64 m_mailGeneration = 0; // refreshes started; only the latest writes its list
    quint64 m_connects = 0;       // connects started; only the latest installs its source
    // The failure of the last catalogue load, until one succeeds; a refresh
    // that clears error shows it again.
    std::optional<QString> m_catalogError;
    std::shared_ptr<StatsStore> m_stats;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AppState::Areas)

} // namespace order_intake

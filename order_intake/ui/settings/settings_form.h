#pragma once

#include "order_intake/app/pylon_settings.h"
#include "order_intake/app/settings.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

// The settings as the user edits them before saving, with every rule of the
// mail, relay, AI and Pylon settings: the desktop dialog and the phone and
// tablet pages show the same form.
namespace order_intake {

class AppState;

// Mail folders as (id, name).
using MailFolders = QList<std::pair<QString, QString>>;

// A mail provider offered for IMAP: its host (empty for the company's own
// server, typed by the user) and the hint under the password. Every preset
// uses port 993.
struct ImapPreset
{
    QString name;
    QString host;
    QString hint;
};

// Gmail, Yahoo, iCloud, Zoho, GMX and "Άλλος (εταιρικό email)", in this order.
const QList<ImapPreset> &imapPresets();
// The preset of that name; nothing for a name outside the table.
std::optional<ImapPreset> imapPreset(const QString &name);
// The provider is the company's own server: its host and port are typed.
bool typedServer(const QString &provider);

// One IMAP account being edited. The password starts empty: an empty field
// keeps the stored one.
struct ImapDraft
{
    QString provider;
    QString host;
    QString port;
    QString user;
    QString password;
    MailFolders folders; // listed by the last test in this form
    QString folder;
    QString status;

    // The preset becomes the provider; a preset with a host sets the host,
    // and the port becomes 993.
    void choose(const QString &presetName);
};

// The working copy of the settings.
struct SettingsDraft
{
    QString mailKind; // "none", "outlook", "imap", "microsoft"
    QString outlookFolder;
    ImapDraft imap;
    bool mail2 = false;
    ImapDraft imap2;
    QString msClientId;
    MailFolders msFolders;
    bool msFoldersLoaded = false;
    QString msFolderId;
    QString sharedDomains;
    int days = 3;
    bool markRead = false;

    QString relayUrl;
    QString relayKey;

    bool localAi = false;
    QString cloudProvider; // "claude", "gemini", "openai"
    QString aiKey;
    bool aiKeyStored = false;
    bool aiOcr = false;
    bool aiAssistant = false;
    bool aiLocalFirst = false;
    bool localThink = false;
    // "local" with local AI, else the cloud provider.
    QString aiProvider() const;

    PylonSettings pylon; // one text per Pylon key
    QString pylonPassword;
    bool boxesFirst = false;
    bool bridgeMode = false;

    QString exportFolder;
    QString excelFormat;
    QStringList excelColumns;
    QString officeEmail;
    QString salesName;
    bool autoSend = false;
    QString companyName;
    bool logoWatermark = true;

    // The draft of the settings; exportDir is the export folder in effect.
    static SettingsDraft of(const Settings &settings, const QString &exportDir);
};

// The IMAP port of a port text: empty means 993; nothing for a text that is
// not a whole number from 1 to 65535.
std::optional<int> imapPort(const QString &text);
// What keeps the draft from being saved or an account from being tested (a
// port out of range); empty when nothing does.
QString portProblem(const ImapDraft &account);
QString draftProblem(const SettingsDraft &draft);
// The id when a listed folder has it, else the first listed folder's id;
// nothing when none is listed.
std::optional<QString> keptFolder(const MailFolders &folders, const QString &id);
// The first folder named "inbox" or "εισερχόμενα" in any case, else the first
// folder; nothing when none is listed.
std::optional<QString> inboxFolder(const MailFolders &folders);
// The folders of the IMAP account, stored nowhere: refuses a port out of range,
// then logs in with the trimmed host and user and the password as typed.
QCoro::Task<MailFolders> listImapFolders(AppState &state, ImapDraft account);
// The shared domains of the text: split at commas, trimmed, lower-cased,
// without the first "@", empty pieces dropped.
QStringList sharedDomainsOf(const QString &text);
// The numbers of days of mail the list can cover.
const QList<int> &mailDayChoices();

// The office and company texts as typed.
struct BasicTexts
{
    QString officeEmail;
    QString salesName;
    QString sharedDomains; // comma-separated
    QString companyName;
};
// Stores the texts into the settings: trimmed, the domains by sharedDomainsOf.
void applyBasics(const BasicTexts &texts, Settings &settings);
// The Pylon settings of the draft: every key trimmed, then the mode and the unit.
PylonSettings pylonOf(const SettingsDraft &draft);
// Saving the draft over the settings must connect the mail again: the mailbox,
// its server, account, folder or password, the second mailbox or the relay changed.
bool needsReconnect(const SettingsDraft &draft, const Settings &settings);
// The settings with the draft's values; what the draft does not edit stays.
// An export folder left at the folder in effect (exportDir) while outDir is
// empty stays empty, so that the default folder keeps applying.
Settings applyDraft(const SettingsDraft &draft, Settings settings, const QString &exportDir);

// A check's result line: "✔ " and the text, or "✖ " and the failure's text.
QString okLine(const QString &text);
QString failedLine(const QString &text);
QString failedLine(std::exception_ptr failure);

// The form over the state: the draft, the status lines, the busy flag and
// the actions of the sections. Every action runs as the one busy action and
// shows its result in its status line; the form must outlive none of its tasks.
class SettingsForm : public QObject
{
    Q_OBJECT

public:
    // The status lines other than those of the IMAP accounts.
    enum class Line { microsoft, relay, ai, pylon };

    explicit SettingsForm(AppState &state, QObject *parent = nullptr);

    AppState &state() const { return m_state; }
    const SettingsDraft &draft() const { return m_draft; }
    // Changes the draft and tells the widgets.
    void edit(const std::function<void(SettingsDraft &)> &change);
    QString line(Line which) const { return m_lines.value(int(which)); }
    bool busy() const { return m_busy; }

    // The installation brings its own Microsoft application id.
    static bool builtInMsClientId();
    // The warning the Pylon address gives the password (plain http); empty for none.
    QString pylonWarning() const;

    // Mail.
    QCoro::Task<> testImap(bool second);
    QCoro::Task<> signInMicrosoft();
    QCoro::Task<> pickOutlookFolder();
    QCoro::Task<> refreshMail();
    // Relay and AI.
    QCoro::Task<> checkRelay();
    void setLocalAi(bool local);
    void setCloudProvider(const QString &provider);
    // Whether a key is stored for the AI choice.
    QCoro::Task<> loadKeyStored();
    QCoro::Task<> checkAi();
    // Pylon.
    QCoro::Task<> checkPylon();
    // Saves the Pylon values at once and downloads the items and customers.
    QCoro::Task<> downloadPylon();

    // The pages of phones and tablets write the live settings at once.

    // The provider ("local" included) becomes the AI choice: the key field
    // empties, the key state loads and the line shows the provider's model.
    void chooseAi(const QString &provider);
    // checkAi, then a passed check makes the choice the settings' provider, saved.
    QCoro::Task<> checkAiAndSave();
    // Switches photo reading or the assistant and saves; switching on waits
    // for a stored key and makes the choice the provider.
    QCoro::Task<> switchAi(bool photos, bool on);
    // Saves the relay's address and key and connects the mail again; the line
    // tells whether the relay answered.
    QCoro::Task<> saveRelay();
    // Saves the Pylon values and a typed password; false when that failed
    // (the Pylon line tells why).
    QCoro::Task<bool> savePylon();

    // Files, appearance and the customer configuration; each takes effect at
    // once and tells its result in the message bar.

    // Imports the ERP workbook at the path (remembered for a later re-import).
    QCoro::Task<> importErpFile(ErpFile kind, QString path);
    QCoro::Task<> removeErpFile(ErpFile kind);
    // The picture at the path becomes the logo; nothing removes it.
    QCoro::Task<> setLogo(std::optional<QString> path);
    // Writes the customer configuration into the folder under a free name.
    QCoro::Task<> exportCustomerConfig(QString customerName, QString folder);
    // Runs the action as the busy action, its failure's text in the message bar.
    QCoro::Task<> runShown(std::function<QCoro::Task<>()> action);

    // Writes the draft: the secrets that were typed, then the settings,
    // reconnecting when needsReconnect says so. False when the draft cannot be
    // saved (the message tells why) or saving failed.
    QCoro::Task<bool> save();
    // save, connecting the mail again whatever changed.
    QCoro::Task<bool> saveReconnecting();

Q_SIGNALS:
    void changed();
    // A text for the transient message bar.
    void message(const QString &text);

private:
    // Runs the action as the busy action.
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);
    // Runs a check as the busy action: show gets the text in progress, then
    // okLine of the body's answer, or failedLine of its failure.
    QCoro::Task<> check(std::function<void(const QString &)> show, QString inProgress,
                        std::function<QCoro::Task<QString>()> body);
    // The same with the body's answer shown as it is.
    QCoro::Task<> checkLine(std::function<void(const QString &)> show, QString inProgress,
                            std::function<QCoro::Task<QString>()> body);
    // The AI check; saving makes a passed check's choice the settings' provider
    // at once, with the texts of the pages.
    QCoro::Task<> aiCheck(bool saving);
    // What shows a check's result in that line.
    std::function<void(const QString &)> lineShower(Line which);
    void setLine(Line which, const QString &text);
    ImapDraft &account(bool second) { return second ? m_draft.imap2 : m_draft.imap; }
    // The secrets that were typed; the second password goes with its mailbox
    // and the relay key with the relay address.
    static QCoro::Task<> writeSecrets(AppState &state, SettingsDraft draft);
    // An empty address deletes the relay key; else a typed key is stored.
    static QCoro::Task<> writeRelayKey(AppState &state, QString address, QString key);
    // The Pylon values, a typed password, then the settings without reconnecting.
    static QCoro::Task<> storePylon(AppState &state, PylonSettings pylon, QString password);
    QCoro::Task<bool> store(bool reconnectAlways);

    AppState &m_state;
    SettingsDraft m_draft;
    QHash<int, QString> m_lines;
    bool m_busy = false;
};

} // namespace order_intake

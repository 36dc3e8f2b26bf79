/*
 * Turns stored settings into an editable draft and back, and runs the checks, downloads and saves
 * of the settings screens. SettingsDraft::of fills the draft once when the form is made; widgets
 * change it through edit, and changed() tells them to read it again. Saving goes through
 * draftProblem, needsReconnect, writeSecrets and applyDraft, in that order. The actions are
 * coroutines that may outlast the form, so they copy what they need before waiting and test a
 * QPointer before they touch the form again.
 */
#include "order_intake/ui/settings/settings_form.h"

#include "build_settings.h"
#include "order_intake/app/ai_setup.h"
#include "order_intake/app/company_config.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/pylon.h"
#include "order_intake/app/state.h"
#include "order_intake/mail/outlook_windows.h"
#include "platform/errors/app_error.h"
#include "platform/ui/screen_context.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// Must begin with the word that typedServer looks for, since that prefix and not this constant
// decides whether host and port are typed.
const QString otherProvider = u"Άλλος (εταιρικό email)"_s;
// Used both when a preset is chosen and when the port field is left empty, so the two cases agree.
constexpr int presetPort = 993;

QString textOf(const QString &text)
{
    return order_intake::tr(text);
}

// The draft of one stored IMAP account.
ImapDraft imapDraft(const QString &provider, const QString &host, int port, const QString &user,
                    const QString &folder)
{
    // The password, the folder list and the status stay empty. The stored password is not read
    // back, and needsReconnect counts any text in the password field as a change.
    ImapDraft account;
    account.provider = provider;
    account.host = host;
    account.port = QString::number(port);
    account.user = user;
    account.folder = folder;
    return account;
}

// The texts of the checks with their values (kept out of the coroutines).
QString foldersLine(qsizetype count)
{
    return order_intake::trn(count, u"Η σύνδεση πέτυχε: {0} φάκελος."_s, u"Η σύνδεση πέτυχε: {0} φάκελοι."_s,
                             {QString::number(count)});
}

QString signedInLine(const QString &account)
{
    return order_intake::trf(u"Συνδεδεμένος: {0}"_s, {account});
}

// The texts of the local AI check, in the dialog's wording or the pages'.
QString missingModels(const QStringList &missing, bool page)
{
    // Each missing model gets a command of its own: for models a and b the commands are "ollama
    // pull a" and "ollama pull b". The pages tell the user where to type them, the dialog only
    // puts them in brackets.
    QStringList commands;
    for (const QString &model : missing)
        commands.append(u"ollama pull "_s + model);
    if (page)
        return order_intake::trf(u"Λείπουν μοντέλα: {0}\nΑνοίξτε τη γραμμή εντολών και γράψτε: {1}"_s,
                                 {missing.join(u", "_s), commands.join(order_intake::tr(u" και "_s))});
    return order_intake::trf(u"Λείπουν μοντέλα: {0} ({1})"_s, {missing.join(u", "_s), commands.join(u", "_s)});
}

QString localReadyLine(const LocalAiCheck &local, bool page)
{
    return order_intake::trf(page ? u"Το τοπικό AI είναι έτοιμο ({0} για φωτογραφίες, {1} για τον βοηθό)."_s
                                  : u"Το τοπικό AI είναι έτοιμο: {0} για φωτογραφίες, {1} για τον βοηθό."_s,
                             {local.vision, local.assistant});
}

QString keyGoodLine(const QString &model)
{
    return order_intake::trf(u"Σωστό κλειδί. Μοντέλο: {0}."_s, {model});
}

QString unreadLine(std::exception_ptr failure)
{
    return order_intake::trf(u"Το αρχείο δεν διαβάστηκε: {0}"_s, {platform::ui::failureText(std::move(failure))});
}

QString savedLine(const QString &path)
{
    return order_intake::trf(u"Αποθηκεύτηκε: {0}"_s, {path});
}

bool hasId(const MailFolders &folders, const QString &id)
{
    return std::any_of(folders.cbegin(), folders.cend(), [&id](const auto &folder) { return folder.first == id; });
}

} // namespace

const QList<ImapPreset> &imapPresets()
{
    // Built at the first call and kept for the whole run, so the reference handed out stays valid.
    // The last entry has an empty host, which tells ImapDraft::choose to leave the typed host
    // alone.
    static const QList<ImapPreset> presets = {
        {u"Gmail"_s, Settings::gmailImapHost(),
         u"Χρειάζεται «κωδικός εφαρμογής»: Λογαριασμός Google → Ασφάλεια → Επαλήθευση σε 2 βήματα → Κωδικοί εφαρμογών."_s},
        {u"Yahoo"_s, u"imap.mail.yahoo.com"_s, u"Χρειάζεται «κωδικός εφαρμογής» από τις ρυθμίσεις ασφαλείας του Yahoo."_s},
        {u"iCloud"_s, u"imap.mail.me.com"_s, u"Χρειάζεται «κωδικός για εφαρμογή» από το account.apple.com."_s},
        {u"Zoho"_s, u"imap.zoho.com"_s, u"Ενεργοποιήστε το IMAP στις ρυθμίσεις του Zoho Mail."_s},
        {u"GMX"_s, u"imap.gmx.com"_s, u"Ενεργοποιήστε το IMAP στις ρυθμίσεις του GMX."_s},
        {otherProvider, QString(),
         u"Τα στοιχεία IMAP τα δίνει ο πάροχος ή ο τεχνικός σας (συνήθως mail.<domain> και θύρα 993)."_s},
    };
    return presets;
}

std::optional<ImapPreset> imapPreset(const QString &name)
{
    for (const ImapPreset &preset : imapPresets()) {
        if (preset.name == name)
            return preset;
    }
    return std::nullopt;
}

bool typedServer(const QString &provider)
{
    // Compares only the beginning, so a stored provider name with another ending still counts as a
    // typed server, although imapPreset, which wants the exact name, finds nothing for it.
    return provider.startsWith(u"Άλλος"_s);
}

void ImapDraft::choose(const QString &presetName)
{
    // The name is taken even when the table lacks it. The host changes only for a preset that has
    // one, so going from Gmail to the company's own server leaves the Gmail host in the field to
    // be overwritten. The port goes back to 993 in each case, also over a port the user had typed.
    provider = presetName;
    const std::optional<ImapPreset> preset = imapPreset(presetName);
    if (preset && !preset->host.isEmpty())
        host = preset->host;
    port = QString::number(presetPort);
}

QString SettingsDraft::aiProvider() const
{
    return localAi ? u"local"_s : cloudProvider;
}

SettingsDraft SettingsDraft::of(const Settings &settings, const QString &exportDir)
{
    // Passwords and keys are left empty on purpose: in the draft an empty secret means that the
    // stored one stays. The Microsoft folder list is empty too, with msFoldersLoaded false, until
    // a sign-in in this form fills it.
    SettingsDraft draft;
    draft.mailKind = settings.mailKind;
    draft.outlookFolder = settings.outlookFolder;
    draft.imap = imapDraft(settings.imapProvider, settings.imapHost, settings.imapPort, settings.imapUser,
                           settings.imapFolder);
    draft.mail2 = settings.mail2;
    draft.imap2 = imapDraft(settings.mail2Provider, settings.mail2Host, settings.mail2Port, settings.mail2User,
                            settings.mail2Folder);
    draft.msClientId = settings.msClientId;
    draft.msFolderId = settings.msFolderId;
    draft.sharedDomains = settings.sharedDomains.join(u", "_s);
    draft.days = settings.days;
    draft.markRead = settings.markRead;
    draft.relayUrl = settings.relayUrl;
    draft.localAi = settings.aiProvider == u"local"_s;
    // The settings hold a single provider name. While that is "local" no cloud choice is known, so
    // the draft needs a starting one for the moment the user switches back.
    draft.cloudProvider = draft.localAi ? u"claude"_s : settings.aiProvider;
    draft.aiOcr = settings.aiOcr;
    draft.aiAssistant = settings.aiAssistant;
    draft.aiLocalFirst = settings.aiLocalFirst;
    draft.localThink = settings.localThink;
    // Walking the defaults gives each of their keys a text in the draft: the stored value, or the
    // default where nothing is stored.
    const PylonSettings &defaults = pylonDefaults();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        draft.pylon.insert(it.key(), settings.pylon.value(it.key(), it.value()));
    draft.boxesFirst = settings.pylon.value(u"pylon_qty"_s) == u"boxes"_s;
    draft.bridgeMode = Pylon::isBridge(settings.pylon);
    // Takes the folder in effect and not settings.outDir, which may be empty. applyDraft relies on
    // this to see whether the user left the folder as it was.
    draft.exportFolder = exportDir;
    draft.excelFormat = settings.excelFormat;
    draft.excelColumns = settings.excelColumns;
    draft.officeEmail = settings.officeEmail;
    draft.salesName = settings.salesName;
    draft.autoSend = settings.autoSend;
    draft.companyName = settings.companyName;
    draft.logoWatermark = settings.logoWatermark;
    return draft;
}

std::optional<int> imapPort(const QString &text)
{
    // Examples: " 143 " gives 143 and an empty or blank text gives 993, while "0", "70000" and
    // "abc" give nothing. The flag from toInt is needed because a text that is no number also
    // converts to 0.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return presetPort;
    bool number = false;
    const int port = trimmed.toInt(&number);
    if (!number || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QString portProblem(const ImapDraft &account)
{
    if (imapPort(account.port))
        return {};
    return order_intake::trf(u"Η θύρα «{0}» δεν είναι σωστή: γράψτε έναν αριθμό από 1 έως 65535 (συνήθως 993)."_s,
                             {account.port.trimmed()});
}

QString draftProblem(const SettingsDraft &draft)
{
    // The first account counts only when IMAP is the chosen kind, the second whenever it is
    // switched on. A bad port in an account that is not in use therefore does not block saving;
    // applyDraft then keeps the port stored before.
    if (draft.mailKind == u"imap"_s) {
        if (const QString problem = portProblem(draft.imap); !problem.isEmpty())
            return problem;
    }
    return draft.mail2 ? portProblem(draft.imap2) : QString();
}

std::optional<QString> keptFolder(const MailFolders &folders, const QString &id)
{
    // With folders A and B listed, B stays B, while C becomes A. The empty answer leaves the
    // choice of a fallback to the caller: testImap uses "INBOX".
    if (hasId(folders, id))
        return id;
    if (folders.isEmpty())
        return std::nullopt;
    return folders.first().first;
}

std::optional<QString> inboxFolder(const MailFolders &folders)
{
    // The whole lower-cased name must match, so "INBOX" is found but a folder such as "Inbox old"
    // is not. The name is compared, yet the id is returned, since the draft stores ids.
    const auto inbox = std::find_if(folders.cbegin(), folders.cend(), [](const auto &folder) {
        const QString name = folder.second.toLower();
        return name == u"inbox"_s || name == u"εισερχόμενα"_s;
    });
    if (inbox != folders.cend())
        return inbox->first;
    if (folders.isEmpty())
        return std::nullopt;
    return folders.first().first;
}

QCoro::Task<MailFolders> listImapFolders(AppState &state, ImapDraft account)
{
    // The port is checked before any connection is tried. As this is a coroutine, the exception
    // reaches the caller at its co_await, where testImap's check turns it into a status line.
    const std::optional<int> port = imapPort(account.port);
    if (!port)
        throw platform::AppError(portProblem(account));
    co_return co_await state.testImap(account.host.trimmed(), *port, account.user.trimmed(), account.password);
}

QStringList sharedDomainsOf(const QString &text)
{
    // Example: "@Shop.gr, , other.gr" gives "shop.gr" and "other.gr". Order and duplicates stay as
    // typed.
    QStringList domains;
    for (const QString &piece : text.split(u',')) {
        QString domain = piece.trimmed().toLower();
        const qsizetype at = domain.indexOf(u'@');
        // indexOf answers -1 for a domain typed without "@", which must not be passed on as a
        // position to remove.
        if (at >= 0)
            domain.remove(at, 1);
        if (!domain.isEmpty())
            domains.append(domain);
    }
    return domains;
}

const QList<int> &mailDayChoices()
{
    static const QList<int> choices = {1, 2, 3, 5, 7, 14, 30};
    return choices;
}

void applyBasics(const BasicTexts &texts, Settings &settings)
{
    settings.officeEmail = texts.officeEmail.trimmed();
    settings.salesName = texts.salesName.trimmed();
    settings.sharedDomains = sharedDomainsOf(texts.sharedDomains);
    settings.companyName = texts.companyName.trimmed();
}

PylonSettings pylonOf(const SettingsDraft &draft)
{
    // The unit and the mode go in after the loop because the draft's own texts may hold the same
    // two keys; the later insert replaces them, so the two switches win over the copied texts.
    PylonSettings pylon;
    for (auto it = draft.pylon.cbegin(); it != draft.pylon.cend(); ++it)
        pylon.insert(it.key(), it.value().trimmed());
    pylon.insert(u"pylon_qty"_s, draft.boxesFirst ? u"boxes"_s : u"pieces"_s);
    pylon.insert(u"pylon_mode"_s, draft.bridgeMode ? u"bridge"_s : u"api"_s);
    return pylon;
}

bool needsReconnect(const SettingsDraft &draft, const Settings &settings)
{
    // Texts are trimmed here just as applyDraft trims them, so added blanks do not count as a
    // change. An empty port equals a stored 993, while an unreadable port equals no stored port
    // and counts as changed. The folder is compared as it is. A typed password counts even if it
    // is the stored one, since the stored one is not known here.
    const auto imapChanged = [](const ImapDraft &account, const QString &host, int port, const QString &user,
                                const QString &folder) {
        return account.host.trimmed() != host || imapPort(account.port) != port || account.user.trimmed() != user
               || account.folder != folder || !account.password.isEmpty();
    };
    return draft.mailKind != settings.mailKind || draft.outlookFolder != settings.outlookFolder
           || imapChanged(draft.imap, settings.imapHost, settings.imapPort, settings.imapUser, settings.imapFolder)
           || draft.mail2 != settings.mail2
           || imapChanged(draft.imap2, settings.mail2Host, settings.mail2Port, settings.mail2User,
                          settings.mail2Folder)
           || draft.msFolderId != settings.msFolderId || draft.relayUrl.trimmed() != settings.relayUrl
           || !draft.relayKey.isEmpty();
}

Settings applyDraft(const SettingsDraft &draft, Settings settings, const QString &exportDir)
{
    // Works on its own copy of the settings, so the caller decides when the result takes effect
    // and fields not named here pass through unchanged.
    settings.mailKind = draft.mailKind;
    settings.outlookFolder = draft.outlookFolder;
    settings.imapProvider = draft.imap.provider;
    settings.imapHost = draft.imap.host.trimmed();
    // draftProblem lets an unused account through with a bad port, so the stored port is the
    // fallback here and in the second account.
    settings.imapPort = imapPort(draft.imap.port).value_or(settings.imapPort);
    settings.imapUser = draft.imap.user.trimmed();
    settings.imapFolder = draft.imap.folder;
    // A second mailbox without a user is stored as switched off, even when the draft has it on.
    settings.mail2 = draft.mail2 && !draft.imap2.user.trimmed().isEmpty();
    settings.mail2Provider = draft.imap2.provider;
    settings.mail2Host = draft.imap2.host.trimmed();
    settings.mail2Port = imapPort(draft.imap2.port).value_or(settings.mail2Port);
    settings.mail2User = draft.imap2.user.trimmed();
    settings.mail2Folder = draft.imap2.folder;
    settings.days = draft.days;
    settings.markRead = draft.markRead;
    settings.relayUrl = draft.relayUrl.trimmed();
    settings.aiProvider = draft.aiProvider();
    settings.aiOcr = draft.aiOcr;
    settings.aiAssistant = draft.aiAssistant;
    settings.aiLocalFirst = draft.aiLocalFirst;
    settings.localThink = draft.localThink;
    const QString exportFolder = draft.exportFolder.trimmed();
    // With outDir empty and the field still showing the folder in effect, outDir stays empty.
    // Another path is stored, and once outDir has been set the field is stored whatever it holds,
    // so clearing it empties outDir again.
    if (!(settings.outDir.isEmpty() && exportFolder == exportDir))
        settings.outDir = exportFolder;
    settings.pylon = pylonOf(draft);
    settings.excelFormat = draft.excelFormat;
    settings.excelColumns = draft.excelColumns;
    applyBasics({draft.officeEmail, draft.salesName, draft.sharedDomains, draft.companyName}, settings);
    settings.autoSend = draft.autoSend;
    settings.logoWatermark = draft.logoWatermark;
    // Without a listing in this form the folder's name is unknown, so the stored id and name both
    // stay. After a listing the id serves as the name until the loop finds the real one, which
    // covers a folder that is not in the list.
    if (draft.msFoldersLoaded) {
        settings.msFolderId = draft.msFolderId;
        settings.msFolderName = draft.msFolderId;
        for (const auto &[id, name] : draft.msFolders) {
            if (id == draft.msFolderId)
                settings.msFolderName = name;
        }
    }
    return settings;
}

QString okLine(const QString &text)
{
    return u"✔ "_s + text;
}

QString failedLine(const QString &text)
{
    return u"✖ "_s + text;
}

QString failedLine(std::exception_ptr failure)
{
    return failedLine(platform::ui::failureText(std::move(failure)));
}

// The draft is a snapshot taken here. Later changes to the settings do not flow into it, so
// actions that write the live settings at once, such as switchAi, have to change the draft as
// well.
SettingsForm::SettingsForm(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_draft(SettingsDraft::of(state.settings, state.outDir()))
{
}

void SettingsForm::edit(const std::function<void(SettingsDraft &)> &change)
{
    change(m_draft);
    Q_EMIT changed();
}

bool SettingsForm::builtInMsClientId()
{
    // The id is fixed at compile time, so the answer cannot change while the program runs.
    return !QStringLiteral(TALLIBO_MS_CLIENT_ID).isEmpty();
}

QString SettingsForm::pylonWarning() const
{
    // Built from the draft through pylonOf, so the warning follows the address and mode while they
    // are being edited, before anything is saved.
    return textOf(Pylon::plainHttpWarning(pylonOf(m_draft)));
}

void SettingsForm::setLine(Line which, const QString &text)
{
    m_lines.insert(int(which), text);
    Q_EMIT changed();
}

QCoro::Task<> SettingsForm::run(std::function<QCoro::Task<>()> action)
{
    // The action is a parameter by value and so lives in this coroutine's frame until the end.
    // That matters because a lambda coroutine reads its captures from the lambda object: if the
    // object went away while the action was waiting, the captures would go with it.
    const QPointer<SettingsForm> self(this);
    m_busy = true;
    Q_EMIT changed();
    // The failure is held back so that the busy flag is cleared on both paths, and is passed on
    // only afterwards. The caller still gets it when the form is gone, since the rethrow does not
    // touch the form.
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_busy = false;
        Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SettingsForm::check(std::function<void(const QString &)> show, QString inProgress,
                                  std::function<QCoro::Task<QString>()> body)
{
    // The mark is added inside the wrapped body, so a body that throws skips okLine and its
    // exception goes on to checkLine, which puts the other mark in front.
    const auto passed = [body]() -> QCoro::Task<QString> { co_return okLine(co_await body()); };
    co_await checkLine(std::move(show), std::move(inProgress), passed);
}

QCoro::Task<> SettingsForm::checkLine(std::function<void(const QString &)> show, QString inProgress,
                                      std::function<QCoro::Task<QString>()> body)
{
    const QPointer<SettingsForm> self(this);
    // A failure of the body ends here as text, so run sees an action that succeeded and the caller
    // of a check has nothing to catch. The form may have been destroyed while the body was
    // waiting, and show usually writes into it, so the final call depends on self.
    const auto checking = [self, show, inProgress, body]() -> QCoro::Task<> {
        show(inProgress);
        QString line;
        try {
            line = co_await body();
        } catch (...) {
            line = failedLine(std::current_exception());
        }
        if (self)
            show(line);
    };
    co_await run(checking);
}

QCoro::Task<> SettingsForm::testImap(bool second)
{
    const QPointer<SettingsForm> self(this);
    const auto show = [this, second](const QString &line) {
        account(second).status = line;
        Q_EMIT changed();
    };
    const auto test = [this, self, second]() -> QCoro::Task<QString> {
        // A copy, so that typing during the test does not change the values under test.
        const ImapDraft draft = account(second);
        // The stored password is not used for a test, so an empty field is refused here although
        // it is fine for saving.
        if (draft.password.isEmpty())
            throw platform::AppError(textOf(u"Γράψτε τον κωδικό για τον έλεγχο."_s));
        const MailFolders folders = co_await listImapFolders(m_state, draft);
        if (self) {
            // The account is fetched again after the wait and only its folders and folder are
            // written, which keeps whatever the user typed meanwhile. The folder chosen before
            // survives if the server lists it.
            ImapDraft &tested = account(second);
            tested.folders = folders;
            tested.folder = keptFolder(folders, tested.folder).value_or(u"INBOX"_s);
        }
        co_return foldersLine(folders.size());
    };
    co_await check(show, textOf(u"Σύνδεση…"_s), test);
}

QCoro::Task<> SettingsForm::signInMicrosoft()
{
    const QPointer<SettingsForm> self(this);
    // Held apart from the form because the account name is read from the state after the wait,
    // when the form, and m_state with it, may be gone.
    AppState &state = m_state;
    const auto signIn = [this, self, &state]() -> QCoro::Task<QString> {
        const QString clientId = m_draft.msClientId.trimmed();
        // The sign-in call takes no id, so a typed one has to be in the live settings first. A
        // blank field leaves the id that is there.
        if (!clientId.isEmpty())
            state.settings.msClientId = clientId;
        const MailFolders folders = co_await state.signInMicrosoft();
        if (self) {
            m_draft.msFolders = folders;
            m_draft.msFoldersLoaded = true;
            // A folder chosen earlier stays if this account lists it. Otherwise the inbox is
            // chosen, and with an empty list the old id remains.
            if (!hasId(folders, m_draft.msFolderId))
                m_draft.msFolderId = inboxFolder(folders).value_or(m_draft.msFolderId);
        }
        co_return signedInLine(state.settings.msAccount);
    };
    co_await check(lineShower(Line::microsoft), textOf(u"Ανοίγει η σελίδα της Microsoft στον browser…"_s), signIn);
}

QCoro::Task<> SettingsForm::pickOutlookFolder()
{
    const QPointer<SettingsForm> self(this);
    const auto pick = [this, self]() -> QCoro::Task<> {
        try {
            // The namespace is needed: inside this class the plain name means this very method,
            // which would call itself. An empty answer leaves the draft's folder as it was.
            const std::optional<QString> folder = co_await order_intake::pickOutlookFolder();
            if (self && folder)
                edit([&folder](SettingsDraft &draft) { draft.outlookFolder = *folder; });
        } catch (...) {
            // The Outlook choice has no status line in Line, so its failure goes to the message
            // bar.
            if (self)
                Q_EMIT message(platform::ui::failureText(std::current_exception()));
        }
    };
    co_await run(pick);
}

QCoro::Task<> SettingsForm::refreshMail()
{
    AppState &state = m_state;
    // Nothing is caught on this path: run clears the busy flag and then passes a failed refresh on
    // to whoever awaits this task.
    const auto refresh = [&state]() -> QCoro::Task<> { co_await state.refresh(); };
    co_await run(refresh);
}

std::function<void(const QString &)> SettingsForm::lineShower(Line which)
{
    // Holds a bare pointer to the form, so the function must not be called once the form is gone.
    // checkLine keeps to that by testing its QPointer before it shows a result.
    return [this, which](const QString &text) { setLine(which, text); };
}

QCoro::Task<> SettingsForm::checkRelay()
{
    AppState &state = m_state;
    // Address and key are read before the check starts, so the answer belongs to the values at the
    // press of the button. Nothing is stored here, which is why the success text asks the user to
    // save.
    const QString address = m_draft.relayUrl.trimmed();
    const QString key = m_draft.relayKey.trimmed();
    const auto test = [&state, address, key]() -> QCoro::Task<QString> {
        co_await state.testRelay(address, key);
        co_return textOf(u"Η υπηρεσία απαντά. Πατήστε «Αποθήκευση»."_s);
    };
    co_await check(lineShower(Line::relay), textOf(u"Έλεγχος…"_s), test);
}

void SettingsForm::setLocalAi(bool local)
{
    m_draft.localAi = local;
    // The old result belonged to the other choice, so it is cleared. setLine also emits changed(),
    // which announces the draft change made just before. The key state follows later, when
    // loadKeyStored has its answer.
    setLine(Line::ai, {});
    loadKeyStored();
}

void SettingsForm::setCloudProvider(const QString &provider)
{
    m_draft.cloudProvider = provider;
    setLine(Line::ai, {});
    loadKeyStored();
}

QCoro::Task<> SettingsForm::loadKeyStored()
{
    const QPointer<SettingsForm> self(this);
    // The choice is remembered because reading a key may take a while. If the user goes from
    // claude to gemini during the read, the answer for claude is dropped and the call started for
    // gemini sets the flag. Local AI has no key; an entry for it among the stored models counts
    // instead.
    const bool local = m_draft.localAi;
    const QString provider = m_draft.cloudProvider;
    bool stored = m_state.settings.aiModels.contains(u"local"_s);
    if (!local)
        stored = !(co_await m_state.aiKey(provider)).isEmpty();
    // Only the answer for the choice still made counts.
    if (self && m_draft.localAi == local && m_draft.cloudProvider == provider)
        edit([stored](SettingsDraft &draft) { draft.aiKeyStored = stored; });
}

QCoro::Task<> SettingsForm::checkAi()
{
    co_await aiCheck(false);
}

QCoro::Task<> SettingsForm::checkAiAndSave()
{
    co_await aiCheck(true);
}

QCoro::Task<> SettingsForm::aiCheck(bool saving)
{
    const QPointer<SettingsForm> self(this);
    AppState &state = m_state;
    // Choice and typed key are fixed before the wait, so the provider checked is the one shown
    // when the check began.
    const bool localChosen = m_draft.localAi;
    const QString provider = m_draft.cloudProvider;
    const QString typed = m_draft.aiKey.trimmed();
    const auto test = [this, self, &state, localChosen, provider, typed, saving]() -> QCoro::Task<QString> {
        QString done;
        if (localChosen) {
            const LocalAiCheck local = co_await checkLocalAi(state, saving);
            // Missing models are thrown although the check itself ran through, because an
            // exception is what gives the line its failure mark and skips the steps for a passed
            // check below.
            if (!local.missing.isEmpty())
                throw platform::AppError(missingModels(local.missing, saving));
            done = localReadyLine(local, saving);
        } else {
            const QString model = co_await checkCloudAi(state, provider, typed, saving);
            // Reached only after a passed check; a refused key throws before this and stays in the
            // field to be corrected.
            if (self)
                m_draft.aiKey.clear();
            done = keyGoodLine(model);
        }
        // Set without a signal of its own: the result line shown right after this goes through
        // setLine, which emits changed().
        if (self)
            m_draft.aiKeyStored = true;
        co_return done;
    };
    const QString inProgress = saving && localChosen ? u"Έλεγχος Ollama…"_s : u"Έλεγχος…"_s;
    co_await check(lineShower(Line::ai), textOf(inProgress), test);
}

void SettingsForm::chooseAi(const QString &provider)
{
    m_draft.localAi = provider == u"local"_s;
    // Choosing local AI leaves the last cloud provider in the draft, so the draft still has one to
    // return to.
    if (!m_draft.localAi)
        m_draft.cloudProvider = provider;
    m_draft.aiKey.clear();
    // A provider with no stored model gives an empty text, and the line is then cleared and does
    // not show a label without a value.
    const QString model = m_state.settings.aiModels.value(provider);
    setLine(Line::ai, model.isEmpty() ? QString() : order_intake::trf(u"Μοντέλο: {0}"_s, {model}));
    loadKeyStored();
}

QCoro::Task<> SettingsForm::switchAi(bool photos, bool on)
{
    // Only switching on needs a checked key or local setup; switching off is let through at any
    // time.
    if (on && !m_draft.aiKeyStored) {
        setLine(Line::ai, textOf(m_draft.localAi ? u"Πατήστε πρώτα «Έλεγχος τοπικού AI»."_s
                                                 : u"Πατήστε πρώτα «Έλεγχος κλειδιού»."_s));
        co_return;
    }
    const QPointer<SettingsForm> self(this);
    (photos ? m_draft.aiOcr : m_draft.aiAssistant) = on;
    (photos ? m_state.settings.aiOcr : m_state.settings.aiAssistant) = on;
    // Switching off leaves the provider whose key was checked.
    if (on)
        m_state.settings.aiProvider = m_draft.aiProvider();
    // Draft and live settings were both changed above. If only the settings were, a later save()
    // would write the old switch back from the draft.
    Q_EMIT changed();
    try {
        co_await m_state.saveSettings(false);
    } catch (...) {
        if (self)
            setLine(Line::ai, failedLine(std::current_exception()));
    }
}

QCoro::Task<> SettingsForm::checkPylon()
{
    AppState &state = m_state;
    const PylonSettings pylon = pylonOf(m_draft);
    // Passed on exactly as typed, since blanks may belong to a password; the other Pylon values
    // are trimmed by pylonOf.
    const QString password = m_draft.pylonPassword;
    const auto test = [&state, pylon, password]() -> QCoro::Task<QString> {
        co_await state.testPylon(pylon, password);
        co_return textOf(u"Η σύνδεση με το Pylon πέτυχε."_s);
    };
    co_await check(lineShower(Line::pylon), textOf(u"Σύνδεση…"_s), test);
}

QCoro::Task<> SettingsForm::downloadPylon()
{
    AppState &state = m_state;
    const PylonSettings pylon = pylonOf(m_draft);
    const QString password = m_draft.pylonPassword;
    const auto download = [&state, pylon, password]() -> QCoro::Task<QString> {
        // The values are stored first because importFromPylon takes none and so can only work from
        // the state. If storing fails, the download does not start and the Pylon line shows the
        // reason.
        co_await storePylon(state, pylon, password);
        co_return co_await state.importFromPylon();
    };
    co_await check(lineShower(Line::pylon), textOf(u"Λήψη από το Pylon…"_s), download);
}

QCoro::Task<> SettingsForm::storePylon(AppState &state, PylonSettings pylon, QString password)
{
    // Static and with its own copies, so it does not depend on the form while it waits. An empty
    // password keeps the stored one, and false tells saveSettings not to connect the mail again.
    state.settings.pylon = pylon;
    if (!password.isEmpty())
        co_await state.setPylonPassword(password);
    co_await state.saveSettings(false);
}

QCoro::Task<bool> SettingsForm::savePylon()
{
    const QPointer<SettingsForm> self(this);
    try {
        co_await storePylon(m_state, pylonOf(m_draft), m_draft.pylonPassword);
    } catch (...) {
        // The line needs the form, but the false answer is given either way, so a caller such as a
        // page does not close after a failed save.
        if (self)
            setLine(Line::pylon, failedLine(std::current_exception()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> SettingsForm::saveRelay()
{
    AppState &state = m_state;
    const QString address = m_draft.relayUrl.trimmed();
    const QString key = m_draft.relayKey.trimmed();
    const auto save = [&state, address, key]() -> QCoro::Task<QString> {
        // The key has to be stored before saveSettings(true), which connects again and would
        // otherwise work with the old key. The errors are read only after that, when they tell
        // about the new connection.
        co_await writeRelayKey(state, address, key);
        state.settings.relayUrl = address;
        co_await state.saveSettings(true);
        // With no address there is no relay to ask, so this returns before the errors are looked
        // at.
        if (address.isEmpty())
            co_return textOf(u"Αφαιρέθηκε."_s);
        // The relay's own errors carry its label in front.
        for (const QString &error : state.source->errors()) {
            if (error.startsWith(u"Viber"_s))
                co_return failedLine(error);
        }
        co_return okLine(textOf(u"Συνδέθηκε. Τα μηνύματα φαίνονται στη λίστα με τα email."_s));
    };
    // Uses checkLine because the body puts the marks on its own lines: a relay error comes back as
    // an ordinary answer with the failure mark, and a removal carries no mark at all.
    co_await checkLine(lineShower(Line::relay), textOf(u"Έλεγχος…"_s), save);
}

QCoro::Task<> SettingsForm::runShown(std::function<QCoro::Task<>()> action)
{
    const QPointer<SettingsForm> self(this);
    try {
        // By the time a failure arrives here, run has already cleared the busy flag, so the
        // message appears with the form ready for use again.
        co_await run(std::move(action));
    } catch (...) {
        if (self)
            Q_EMIT message(platform::ui::failureText(std::current_exception()));
    }
}

QCoro::Task<> SettingsForm::importErpFile(ErpFile kind, QString path)
{
    const QPointer<SettingsForm> self(this);
    AppState &state = m_state;
    const auto import = [self, &state, kind, path]() -> QCoro::Task<> {
        QString summary;
        try {
            summary = co_await state.importFileAt(kind, path);
        } catch (...) {
            // Wraps the reason in a sentence about the file. runShown then shows that sentence, so
            // the user learns what failed as well as why.
            throw platform::AppError(unreadLine(std::current_exception()));
        }
        // The import has already taken effect in the state; when the form is gone, only its
        // summary is dropped.
        if (self)
            Q_EMIT self->message(erpLabel(kind) + u": "_s + summary);
    };
    co_await runShown(import);
}

QCoro::Task<> SettingsForm::removeErpFile(ErpFile kind)
{
    AppState &state = m_state;
    const auto remove = [&state, kind]() -> QCoro::Task<> { co_await state.removeFile(kind); };
    co_await runShown(remove);
}

QCoro::Task<> SettingsForm::setLogo(std::optional<QString> path)
{
    AppState &state = m_state;
    const auto change = [&state, path]() -> QCoro::Task<> { co_await setLogoFrom(state, path); };
    co_await runShown(change);
}

QCoro::Task<> SettingsForm::exportCustomerConfig(QString customerName, QString folder)
{
    const QPointer<SettingsForm> self(this);
    AppState &state = m_state;
    const auto write = [self, &state, customerName, folder]() -> QCoro::Task<> {
        const QString path = co_await exportCompanyConfigTo(state, customerName, folder);
        if (self)
            Q_EMIT self->message(savedLine(path));
    };
    co_await runShown(write);
}

QCoro::Task<> SettingsForm::writeSecrets(AppState &state, SettingsDraft draft)
{
    // An empty field keeps the stored secret, except that a second mailbox switched off loses its
    // password. The mail and Pylon passwords are stored as typed, the relay and AI keys trimmed.
    // The steps run one after another, so a failure ends the sequence with the earlier secrets
    // already stored.
    if (!draft.imap.password.isEmpty())
        co_await state.setImapPassword(draft.imap.password);
    if (!draft.mail2)
        co_await state.setImap2Password(std::nullopt);
    else if (!draft.imap2.password.isEmpty())
        co_await state.setImap2Password(draft.imap2.password);
    co_await writeRelayKey(state, draft.relayUrl.trimmed(), draft.relayKey.trimmed());
    // A key typed before the user switched to local AI is not stored.
    if (!draft.localAi && !draft.aiKey.trimmed().isEmpty())
        co_await state.setAiKey(draft.cloudProvider, draft.aiKey.trimmed());
    if (!draft.pylonPassword.isEmpty())
        co_await state.setPylonPassword(draft.pylonPassword);
}

QCoro::Task<> SettingsForm::writeRelayKey(AppState &state, QString address, QString key)
{
    // The address decides first: without one the key is deleted even if a new key was typed. With
    // an address and an empty key field nothing is written.
    if (address.isEmpty())
        co_await state.setRelayKey(QString());
    else if (!key.isEmpty())
        co_await state.setRelayKey(key);
}

QCoro::Task<bool> SettingsForm::save()
{
    co_return co_await store(false);
}

QCoro::Task<bool> SettingsForm::saveReconnecting()
{
    co_return co_await store(true);
}

QCoro::Task<bool> SettingsForm::store(bool reconnectAlways)
{
    // The Microsoft mailbox needs an account, either one from before or one signed in with this
    // form. Both refusals come before the action starts, so the busy flag stays off and nothing
    // has been written.
    if (m_draft.mailKind == u"microsoft"_s && m_state.settings.msAccount.isEmpty() && !m_draft.msFoldersLoaded) {
        Q_EMIT message(textOf(u"Πατήστε πρώτα «Σύνδεση με Microsoft»."_s));
        co_return false;
    }
    if (const QString problem = draftProblem(m_draft); !problem.isEmpty()) {
        Q_EMIT message(problem);
        co_return false;
    }
    const QPointer<SettingsForm> self(this);
    // Saving works on this copy, so edits made while it waits stay in the form but are not part of
    // this save.
    const SettingsDraft draft = m_draft;
    AppState &state = m_state;
    const auto write = [&state, draft, reconnectAlways]() -> QCoro::Task<> {
        // Decided before state.settings is replaced below. Afterwards the draft and the settings
        // would agree, and a change of server or mailbox would go unnoticed.
        const bool reconnect = reconnectAlways || needsReconnect(draft, state.settings);
        // Secrets first: the new connection reads them.
        co_await writeSecrets(state, draft);
        // Takes the settings as they are after the wait for the secrets, so a field the draft does
        // not edit keeps a value that was set in the meantime.
        state.settings = applyDraft(draft, state.settings, state.outDir());
        co_await state.saveSettings(reconnect);
    };
    try {
        co_await run(write);
    } catch (...) {
        if (self)
            Q_EMIT message(platform::ui::failureText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

} // namespace order_intake

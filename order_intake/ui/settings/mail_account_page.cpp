/*
 * Connects the main or the second mailbox, lists its folders and saves the chosen one, with
 * MailAccount holding the state and MailAccountPage the widgets. A connect button starts the step
 * for the current kind; run() stores the folders, the choice and the status line and emits
 * changed(), and the page's m_sync redraws from that state. A generation counter discards the
 * result of a connection whose entries changed meanwhile. Saving needs a chosen folder, so it
 * comes after a connection, and it is written over a fresh draft of the live settings.
 */
#include "order_intake/ui/settings/mail_account_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/mail/model.h"
#include "order_intake/mail/outlook_windows.h"
#include "order_intake/ui/help/chat.h"
#include "order_intake/ui/settings/settings_kit.h"
#include "platform/errors/app_error.h"
#include "platform/process/process_runner.h"
#include "platform/ui/durations.h"
#include "platform/ui/message_bar.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

using namespace settings_kit;

namespace {

// The position matters: the page uses it as the id of the segment button, so the segment labels
// must keep this order.
const QStringList kinds = {u"outlook"_s, u"microsoft"_s, u"imap"_s};
constexpr int pageMargin = 16;

// The lines of the connections with their values (kept out of the coroutines).
QString listedLine(qsizetype count)
{
    return okLine(trn(count, u"Η σύνδεση πέτυχε: {0} φάκελος. Διαλέξτε τον φάκελο των παραγγελιών."_s,
                      u"Η σύνδεση πέτυχε: {0} φάκελοι. Διαλέξτε τον φάκελο των παραγγελιών."_s,
                      {QString::number(count)}));
}

QString signedInLine(const QString &account)
{
    return okLine(trf(u"Συνδεδεμένος: {0}. Διαλέξτε τον φάκελο των παραγγελιών."_s, {account}));
}

QString outlookLine(const QString &path)
{
    return okLine(trf(u"Φάκελος του Outlook: {0}"_s, {path}));
}

// The step comes in as source text and is translated here, just as connectMicrosoft() does for the
// status line.
QString lateLine(const QString &step)
{
    return t(u"Η σύνδεση με τη Microsoft δεν ολοκληρώθηκε στο βήμα: "_s) + t(step);
}

// The Microsoft sign-in's folders, or a failure naming the step it stood at
// once the time is up; a late sign-in goes on unheard.
QCoro::Task<MailFolders> signInWithin(AppState &state, std::chrono::milliseconds limit)
{
    // Once the sign-in ends, one of the two is set. Both empty after the wait means that the time
    // ran out first.
    struct Outcome
    {
        std::optional<MailFolders> folders;
        std::exception_ptr failure;
    };
    // Shared with the sign-in, because it may finish after this coroutine has thrown and its frame
    // is gone; it still needs a place to write and a timer to start.
    auto outcome = std::make_shared<Outcome>();
    auto over = std::make_shared<QTimer>();
    over->setSingleShot(true);
    // A coroutine lambda keeps its captures in the lambda object and not in the coroutine frame,
    // so this one captures nothing and takes the shared pointers by value.
    const auto signIn = [](AppState &signingIn, std::shared_ptr<Outcome> answer,
                           std::shared_ptr<QTimer> done) -> QCoro::Task<> {
        try {
            answer->folders = co_await signingIn.signInMicrosoft();
        } catch (...) {
            answer->failure = std::current_exception();
        }
        // Restarting the timer with 0 ends the wait early. The timeout still comes through the
        // event loop, so it is not missed even if the sign-in finishes before the wait below
        // begins.
        done->start(0);
    };
    // Has to come before the sign-in starts. The other way round, a sign-in that finishes at once
    // would have its 0 overwritten by the full limit.
    over->start(limit);
    signIn(state, outcome, over);
    co_await qCoro(over.get(), &QTimer::timeout);
    // A real failure comes before the time limit, so its own message reaches the status line.
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    // The step is read here, while it is still set: connectMicrosoft() clears it as soon as this
    // error arrives.
    if (!outcome->folders)
        throw platform::AppError(lateLine(msSignInStep().value()));
    co_return *outcome->folders;
}

} // namespace

// Starts from the stored account, but with no folders and no choice. The second mailbox is fixed
// to IMAP, and setKind() refuses to change it.
MailAccount::MailAccount(AppState &state, bool second, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_second(second)
    , m_form(new SettingsForm(state, this))
{
    // "No mailbox" shows as Outlook.
    const QString stored = state.settings.mailKind;
    m_kind = second ? u"imap"_s : (kinds.contains(stored) ? stored : u"outlook"_s);
    const SettingsDraft draft = m_form->draft();
    m_account = second ? draft.imap2 : draft.imap;
    // The folder is filled in by save() from m_chosen, so a stored folder cannot pass for one
    // chosen after a connection.
    m_account.folder.clear();
    connect(m_form, &SettingsForm::message, this, &MailAccount::message);
}

// Drops what the last connection gave and, by raising the generation, also what a running one will
// still give. m_busy stays as it is, because the running step goes on until run() sees it end.
void MailAccount::forget()
{
    ++m_generation;
    m_folders.clear();
    m_chosen.reset();
    m_status.clear();
    Q_EMIT changed();
}

// A kind outside the list is ignored without a signal. Pressing the current kind again also drops
// the listed folders.
void MailAccount::setKind(const QString &kind)
{
    if (m_second || !kinds.contains(kind))
        return;
    m_kind = kind;
    forget();
}

void MailAccount::chooseProvider(const QString &name)
{
    editAccount([&name](ImapDraft &account) { account.choose(name); });
}

// Applies the change and then decides whether the listed folders still belong to the account. A
// new host, port, user, password or provider makes them stale, and they are dropped so that a
// folder of the old account cannot be saved with the new one. While a connection runs, its status
// text alone is enough to lead to forget(), which discards the coming result.
void MailAccount::editAccount(const std::function<void(ImapDraft &)> &change)
{
    const ImapDraft before = m_account;
    change(m_account);
    const bool same = before.provider == m_account.provider && before.host == m_account.host
                      && before.port == m_account.port && before.user == m_account.user
                      && before.password == m_account.password;
    if (same || (m_folders.isEmpty() && m_status.isEmpty()))
        Q_EMIT changed();
    else
        forget();
}

// Takes only an id among the listed folders. The signal goes out in either case, so after an
// unknown id the combo box returns to the real choice.
void MailAccount::choose(const QString &id)
{
    for (const auto &folder : std::as_const(m_folders)) {
        if (folder.first == id)
            m_chosen = id;
    }
    Q_EMIT changed();
}

// The kind is fixed when the button is pressed; switching segments later does not change which
// step runs.
QCoro::Task<> MailAccount::connectMailbox()
{
    const QString kind = m_kind;
    const Step step = [this, kind] {
        if (kind == u"imap"_s)
            return connectImap();
        if (kind == u"microsoft"_s)
            return connectMicrosoft();
        return pickOutlook();
    };
    co_await run(step);
}

// The frame around each connection step: it sets the busy state, turns an exception into the
// status line and stores the result. After a failure or a cancelled pick the earlier folders and
// choice stay. The page disables the connect buttons while busy() holds, which keeps a second step
// from starting.
QCoro::Task<> MailAccount::run(Step step)
{
    const QPointer<MailAccount> self(this);
    const quint64 generation = m_generation;
    m_busy = true;
    m_status = t(u"Σύνδεση…"_s);
    Q_EMIT changed();
    std::optional<Listed> listed;
    QString failed;
    try {
        listed = co_await step();
    } catch (...) {
        failed = failedLine(std::current_exception());
    }
    // The page may have been closed during the step, and this object is its child, so no member is
    // touched before this test.
    if (!self)
        co_return;
    // Cleared even for an outdated result, or the connect buttons would stay disabled after an
    // edit made during the connection.
    m_busy = false;
    if (generation == m_generation) {
        if (!failed.isEmpty()) {
            m_status = failed;
        } else if (!listed) {
            // No failure and no result means that the user cancelled, which leaves no message.
            m_status.clear();
        } else {
            m_folders = listed->folders;
            m_chosen = listed->chosen;
            m_status = listed->line;
        }
    }
    Q_EMIT changed();
}

// The stored folder is read before the wait, and only locals are used after it. keptFolder() then
// picks the choice from the new list and that stored folder.
QCoro::Task<std::optional<MailAccount::Listed>> MailAccount::connectImap()
{
    const QString stored = m_second ? m_state.settings.mail2Folder : m_state.settings.imapFolder;
    Listed listed;
    listed.folders = co_await listImapFolders(m_state, m_account);
    listed.chosen = keptFolder(listed.folders, stored);
    listed.line = listedLine(listed.folders.size());
    co_return listed;
}

// Waits for the browser sign-in within signInLimit and shows its steps meanwhile. After the wait
// it uses the local state reference and no member, since the object may be gone by then.
QCoro::Task<std::optional<MailAccount::Listed>> MailAccount::connectMicrosoft()
{
    AppState &state = m_state;
    const quint64 generation = m_generation;
    // The sign-in tells its steps in the status line.
    const QMetaObject::Connection listening =
        connect(&msSignInStep(), &ObservableText::changed, this, [this, generation] {
            const QString step = msSignInStep().value();
            // The step text is shared and not tied to this object, so it is shown only while this
            // connection runs and its entries are unchanged. The empty text that ends a sign-in is
            // skipped.
            if (m_busy && generation == m_generation && !step.isEmpty()) {
                m_status = t(step);
                Q_EMIT changed();
            }
        });
    MailFolders folders;
    std::exception_ptr failure;
    try {
        folders = co_await signInWithin(state, platform::ui::Durations::of(signInLimit));
    } catch (...) {
        // Kept and rethrown below, so that success and failure go through the same clean-up.
        failure = std::current_exception();
    }
    // Listening stops before the step is cleared, and the next sign-in starts with an empty step.
    QObject::disconnect(listening);
    msSignInStep().setValue(QString());
    if (failure)
        std::rethrow_exception(failure);
    Listed listed;
    listed.chosen = inboxFolder(folders);
    // Without a folder to preselect the sign-in counts as failed, and run() shows this text as the
    // status.
    if (!listed.chosen)
        throw platform::AppError(t(u"Ο λογαριασμός δεν έχει φακέλους email."_s));
    listed.folders = folders;
    listed.line = signedInLine(state.settings.msAccount);
    co_return listed;
}

QCoro::Task<std::optional<MailAccount::Listed>> MailAccount::pickOutlook()
{
    const std::optional<QString> path = co_await order_intake::pickOutlookFolder(std::make_shared<platform::ProcessRunner>());
    if (!path)
        co_return std::nullopt;
    Listed listed;
    // Outlook's own dialog has already made the choice, so the list holds that one path, as both
    // id and label, and it is chosen at once.
    listed.folders.append(std::pair(*path, *path));
    listed.chosen = *path;
    listed.line = outlookLine(*path);
    co_return listed;
}

// Saves one mailbox through the form. The form's draft dates from when the page opened; replacing
// it first keeps a setting changed elsewhere since then from being written back with its old
// value.
QCoro::Task<bool> MailAccount::write(std::function<void(SettingsDraft &)> change)
{
    AppState &state = m_state;
    m_form->edit([&state, &change](SettingsDraft &draft) {
        // Over the live settings: only this mailbox changes.
        draft = SettingsDraft::of(state.settings, state.outDir());
        change(draft);
    });
    co_return co_await m_form->saveReconnecting();
}

// Returns false without a message when no folder is chosen. The values are copied before the wait,
// so later typing does not alter what is saved.
QCoro::Task<bool> MailAccount::save()
{
    if (!m_chosen)
        co_return false;
    ImapDraft account = m_account;
    account.folder = *m_chosen;
    const QString kind = m_kind;
    const bool second = m_second;
    const MailFolders folders = m_folders;
    const std::function<void(SettingsDraft &)> change = [account, kind, second, folders](SettingsDraft &draft) {
        if (second) {
            // The second mailbox has its own switch and account, so mailKind and the main account
            // stay as they are.
            draft.mail2 = true;
            draft.imap2 = account;
            return;
        }
        draft.mailKind = kind;
        if (kind == u"outlook"_s) {
            draft.outlookFolder = account.folder;
        } else if (kind == u"imap"_s) {
            draft.imap = account;
        } else {
            // The Microsoft choice is stored as the folder's id together with the listed folders
            // and the mark that they are loaded.
            draft.msFolders = folders;
            draft.msFoldersLoaded = true;
            draft.msFolderId = account.folder;
        }
    };
    co_return co_await write(change);
}

// Only the switch goes off; the second account's server, user and folder stay in the draft.
QCoro::Task<bool> MailAccount::removeSecond()
{
    const std::function<void(SettingsDraft &)> change = [](SettingsDraft &draft) { draft.mail2 = false; };
    co_return co_await write(change);
}

namespace {

// A label with the text wrapped.
QLabel *paragraph(const QString &text, const QString &name = {})
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setObjectName(name);
    return label;
}

} // namespace

// Builds the widgets for each kind once and leaves showing, hiding and filling them to m_sync. For
// the second mailbox the segments are left out and the kind stays IMAP, so only the IMAP block
// appears.
MailAccountPage::MailAccountPage(AppState &state, bool second, QWidget *parent)
    : platform::ui::Page(parent)
    , m_account(new MailAccount(state, second, this))
{
    setObjectName(u"mailAccountPage"_s);
    const QString title = second ? t(u"Δεύτερο email"_s) : t(u"Λογαριασμός email"_s);
    const TitledColumn frame = titledColumn(this, u"arrow_back"_s, t(u"Πίσω"_s), title, {}, [this] { finish(); });

    QVBoxLayout *rows = listContent(scrollList(frame.column), pageMargin, 8, 12);

    const StackedRows stacked;
    std::vector<QPushButton *> buttons;
    // Each button made here goes into the list that m_sync later enables, disables and repaints.
    const auto addButton = [&buttons](QPushButton *button, const QString &name) {
        button->setObjectName(name);
        buttons.push_back(button);
        return button;
    };

    // The second mailbox: what it is, and its removal.
    QPushButton *remove = nullptr;
    if (second) {
        rows->addWidget(paragraph(t(u"Τα email αυτού του λογαριασμού φαίνονται μαζί με του κύριου, με σειρά ημερομηνίας. Π.χ. Gmail, Yahoo, iCloud ή άλλο email με IMAP."_s)));
        remove = addButton(button(t(u"Αφαίρεση δεύτερου email"_s), u"text"_s, u"link_off"_s), u"mail-remove"_s);
        remove->setVisible(state.settings.mail2);
        // The explicit this is needed, because the local button of the same name hides the method.
        connect(remove, &QPushButton::clicked, this, [this] { this->remove(); });
        auto *line = new QHBoxLayout;
        line->addWidget(remove);
        line->addStretch(1);
        rows->addLayout(line);
    }

    // The main mailbox: the kind in three segments.
    auto *kindGroup = new QButtonGroup(this);
    if (!second) {
        auto *segments = new QBoxLayout(QBoxLayout::LeftToRight);
        segments->setSpacing(0);
        m_segments = segments;
        const QList<std::pair<QString, QString>> labels = {{t(u"Outlook υπολογιστή"_s), u"desktop_windows"_s},
                                                           {u"Outlook / 365"_s, u"window"_s},
                                                           {t(u"Gmail / άλλο"_s), u"mail"_s}};
        for (int i = 0; i < labels.size(); ++i) {
            QPushButton *segment = button(labels.at(i).first, u"segment"_s, labels.at(i).second);
            segment->setObjectName(u"kind-"_s + kinds.at(i));
            segment->setCheckable(true);
            segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            segment->setMinimumWidth(0);
            // The id is the index in kinds, which idClicked turns back into the kind.
            kindGroup->addButton(segment, i);
            segments->addWidget(segment, 1);
        }
        connect(kindGroup, &QButtonGroup::idClicked, this, [this](int id) { m_account->setKind(kinds.value(id)); });
        rows->addLayout(segments);
    }

    // Outlook.
    QVBoxLayout *outlookRows = nullptr;
    QWidget *outlook = block(outlookRows);
    outlookRows->addWidget(paragraph(t(u"Διαβάζει τα email από τον κλασικό Outlook αυτού του υπολογιστή (πρέπει να είναι ανοιχτός). Διαλέξτε τον φάκελο όπου έρχονται οι παραγγελίες."_s)));
    if (state.settings.mailKind == u"outlook"_s && !state.settings.outlookFolder.isEmpty()) {
        // The label shows rich text, so the folder's name is escaped: a "&" or an angle bracket in
        // it would otherwise be read as markup.
        const QString now = trf(u"Τώρα: {0}"_s, {u"<span style=\"font-weight:600\">"_s
                                                   + state.settings.outlookFolder.toHtmlEscaped() + u"</span>"_s});
        QLabel *current = paragraph(now, u"outlook-current"_s);
        current->setTextFormat(Qt::RichText);
        outlookRows->addWidget(current);
    }
    outlookRows->addWidget(addButton(button(t(u"Επιλογή φακέλου Outlook"_s), u"filled"_s, u"folder"_s), u"outlook-pick"_s),
                           0, Qt::AlignLeft);
    rows->addWidget(outlook);

    // Microsoft.
    QVBoxLayout *microsoftRows = nullptr;
    QWidget *microsoft = block(microsoftRows);
    microsoftRows->addWidget(paragraph(
        t(u"Για λογαριασμούς Outlook.com και Hotmail και για εταιρικά email Microsoft 365."_s) + u" "_s
        + t(u"Ανοίγει η σελίδα σύνδεσης της Microsoft: η εφαρμογή δεν βλέπει τον κωδικό σας."_s)));
    microsoftRows->addWidget(addButton(button(t(u"Σύνδεση με Microsoft"_s), u"filled"_s, u"login"_s), u"ms-sign-in"_s),
                             0, Qt::AlignLeft);
    rows->addWidget(microsoft);

    // IMAP.
    QVBoxLayout *imapRows = nullptr;
    QWidget *imap = block(imapRows);
    auto *provider = new QComboBox;
    provider->setObjectName(u"provider"_s);
    for (const ImapPreset &preset : imapPresets())
        provider->addItem(preset.name, preset.name);
    // activated comes only from the user's pick, so when m_sync sets the index it does not choose
    // the provider a second time.
    connect(provider, &QComboBox::activated, this,
            [this, provider](int index) { m_account->chooseProvider(provider->itemData(index).toString()); });
    imapRows->addWidget(row(t(u"Πάροχος"_s), provider));

    // Ties a line edit to one text field of ImapDraft through a pointer to member. textEdited
    // reports typing but not setText(), so m_sync can write into the field without starting
    // another edit.
    const auto bound = [this](const QString &name, QString ImapDraft::*value, QLineEdit *edit) {
        edit->setObjectName(name);
        connect(edit, &QLineEdit::textEdited, this, [this, value](const QString &text) {
            m_account->editAccount([value, &text](ImapDraft &account) { account.*value = text; });
        });
        return edit;
    };
    QLineEdit *host = bound(u"host"_s, &ImapDraft::host, field());
    QLineEdit *port = bound(u"port"_s, &ImapDraft::port, field(QString(), false, 90));
    // This only suggests a keyboard layout to input methods. It does not restrict the text, and
    // the port stays a string in the draft.
    port->setInputMethodHints(Qt::ImhDigitsOnly);
    port->setAccessibleName(t(u"Θύρα"_s));
    auto *server = new QWidget;
    auto *serverLine = new QHBoxLayout(server);
    serverLine->setContentsMargins(0, 0, 0, 0);
    serverLine->setSpacing(8);
    serverLine->addWidget(row(t(u"Διακομιστής IMAP"_s), host), 1);
    serverLine->addWidget(row(t(u"Θύρα"_s), port));
    imapRows->addWidget(server);
    QLineEdit *user = bound(u"user"_s, &ImapDraft::user, field());
    user->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    imapRows->addWidget(row(t(u"Email"_s), user));
    QLineEdit *password = bound(u"password"_s, &ImapDraft::password, field(QString(), true));
    QLabel *presetHint = hint(QString(), false);
    presetHint->setObjectName(u"preset-hint"_s);
    imapRows->addWidget(row(order_intake::passwordLabel(), password));
    imapRows->addWidget(presetHint);
    imapRows->addWidget(addButton(button(t(u"Σύνδεση και φάκελοι"_s), u"filled"_s, u"link"_s), u"imap-connect"_s),
                        0, Qt::AlignLeft);
    rows->addWidget(imap);

    // Runs before the save button joins the list, so the buttons other than the removal are at
    // this point the three that connect. A button added earlier with addButton() would also start
    // a connection.
    for (QPushButton *connector : buttons) {
        if (connector != remove)
            connect(connector, &QPushButton::clicked, this, [this] { m_account->connectMailbox(); });
    }

    auto *progress = new QProgressBar;
    progress->setObjectName(u"mail-progress"_s);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    rows->addWidget(progress);
    QLabel *status = paragraph(QString(), u"mail-status"_s);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(status);

    // The folder, once listed, and the save.
    QVBoxLayout *choiceRows = nullptr;
    QWidget *choice = block(choiceRows);
    auto *folder = new QComboBox;
    folder->setObjectName(u"mail-folder"_s);
    folder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(folder, &QComboBox::activated, this,
            [this, folder](int index) { m_account->choose(folder->itemData(index).toString()); });
    choiceRows->addWidget(row(t(u"Φάκελος παραγγελιών"_s), folder));
    QPushButton *saveButton = addButton(button(t(u"Αποθήκευση"_s), u"filled"_s), u"mail-save"_s);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    choiceRows->addWidget(saveButton, 0, Qt::AlignLeft);
    rows->addWidget(choice);
    rows->addStretch(1);

    // The one place that brings the widgets in line with the account. It copies the widget
    // pointers, since the constructor's locals are gone when it runs later, and it can run any
    // number of times.
    m_sync = [=, this] {
        const MailAccount &a = *m_account;
        // The second mailbox has no segments, so the group gives null here. Checking a button from
        // code does not emit idClicked, so setKind() is not called again.
        if (QAbstractButton *chosen = kindGroup->button(int(kinds.indexOf(a.kind()))))
            chosen->setChecked(true);
        outlook->setVisible(a.kind() == u"outlook"_s);
        microsoft->setVisible(a.kind() == u"microsoft"_s);
        imap->setVisible(a.kind() == u"imap"_s);
        const ImapDraft &typed = a.account();
        {
            const QSignalBlocker blocker(provider);
            provider->setCurrentIndex(provider->findData(typed.provider));
        }
        server->setVisible(typedServer(typed.provider));
        for (const auto &[edit, text] : {std::pair(host, typed.host), std::pair(port, typed.port),
                                         std::pair(user, typed.user), std::pair(password, typed.password)}) {
            // setText() moves the cursor to the end, so writing back the text just typed would
            // make the cursor jump when editing in the middle of a word.
            if (edit->text() != text)
                edit->setText(text);
        }
        const std::optional<ImapPreset> preset = imapPreset(typed.provider);
        presetHint->setText(preset ? t(preset->hint) : QString());
        presetHint->setVisible(preset.has_value());
        for (QPushButton *each : buttons) {
            // A running connection blocks another one and the removal. The save button follows its
            // block instead, which is hidden while no folders are listed.
            each->setEnabled(each == saveButton || !a.busy());
            paintIcon(each);
        }
        for (QAbstractButton *segment : kindGroup->buttons())
            paintIcon(static_cast<QPushButton *>(segment));
        progress->setVisible(a.busy());
        status->setText(a.status());
        status->setVisible(!a.status().isEmpty());
        // Folder and save appear together once there are folders, and go again when forget()
        // clears them.
        choice->setVisible(!a.folders().isEmpty());
        showItems(folder, a.folders(), a.chosen().value_or(QString()));
    };
    connect(m_account, &MailAccount::changed, this, [this] { m_sync(); });
    connect(m_account, &MailAccount::message, this,
            [this](const QString &text) { platform::ui::MessageBar::show(this, text); });
    m_sync();
}

// The widths wanted by the segments are added up and compared with the page less its two margins.
// At a page width of 400 the room is 368, so segments wanting 390 are stacked and segments wanting
// 360 stay side by side.
void MailAccountPage::resizeEvent(QResizeEvent *event)
{
    platform::ui::Page::resizeEvent(event);
    if (!m_segments)
        return;
    // Side by side where they fit, else one above the other.
    int wide = 0;
    // The layout holds only widgets, so widget() is not null here; a spacer among the segments
    // would break this loop.
    for (int i = 0; i < m_segments->count(); ++i)
        wide += m_segments->itemAt(i)->widget()->sizeHint().width();
    const int room = width() - 2 * pageMargin;
    m_segments->setDirection(wide <= room ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void MailAccountPage::showEvent(QShowEvent *event)
{
    // Icons take the colours of the theme the page is shown in.
    m_sync();
    platform::ui::Page::showEvent(event);
}

// Closes the page only after a successful save; otherwise it stays open with the entries. self is
// tested after the wait, because the user may have gone back meanwhile.
QCoro::Task<> MailAccountPage::save()
{
    const QPointer<MailAccountPage> self(this);
    if (co_await m_account->save() && self)
        finish();
}

// Follows the same rule as save(): the page closes only if the removal was stored and the page
// still exists.
QCoro::Task<> MailAccountPage::remove()
{
    const QPointer<MailAccountPage> self(this);
    if (co_await m_account->removeSecond() && self)
        finish();
}

} // namespace order_intake

/*
 * Builds the mail, relay, AI and Pylon sections of the settings form, with their widgets bound to
 * one shared SettingsDraft. A handler passes a change to the form's edit or to one of its setters,
 * and the callbacks given to onSync read the draft again and put its values into the widgets.
 * Buttons hand tests, sign-in and downloads to the form, and status rows show the text kept for
 * them. A few values, such as the Microsoft address and the local-only flag, come from the live
 * settings instead of the draft. The constructors lay out rows and register callbacks first and
 * call sync after that, so the first display finds them in place.
 */
#include "order_intake/ui/settings/settings_sections.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/settings/pylon_bridge_setup.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/tips.h"
#include "platform/ai/cloud_ai.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

using namespace settings_kit;

namespace {

// A line of elements side by side; one above the other when stacked.
QWidget *strip(QHBoxLayout *&layout, int spacing = 8)
{
    // The box has no parent here; the layout the caller puts it in gives it one. The layout goes
    // back through the reference so that the caller can fill it.
    auto *box = new QWidget;
    layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Read once, when the strip is built: a later change of StackedRows leaves existing strips as
    // they are. The layout keeps its QHBoxLayout type, and only its direction turns.
    if (StackedRows::on())
        layout->setDirection(QBoxLayout::TopToBottom);
    return box;
}

// Radio choices in one group: the value of each, in order.
QButtonGroup *choices(QWidget *owner, QVBoxLayout *layout, const QList<std::pair<QString, QString>> &options)
{
    // The group belongs to the owner, while the buttons belong to the widget that holds the
    // layout. A QButtonGroup is exclusive by default, so checking one choice unchecks the others.
    auto *group = new QButtonGroup(owner);
    for (qsizetype i = 0; i < options.size(); ++i) {
        QRadioButton *choice = radioButton(options.at(i).second);
        // Named by the untranslated value, for example choice-imap, so the name is the same in
        // every language.
        choice->setObjectName(u"choice-"_s + options.at(i).first);
        // The id is the position in the options, so four options get ids 0 to 3. Callers turn an
        // id back into a value by that order.
        group->addButton(choice, int(i));
        layout->addWidget(choice);
    }
    return group;
}

// Starts empty; callers fill it and listen to activated. That signal comes from the user's choice
// and not from setCurrentIndex, so showing the draft does not come back as an edit.
QComboBox *dropDown(int width)
{
    auto *combo = new QComboBox;
    sized(combo, width);
    return combo;
}

} // namespace

// The rows of all the account kinds are built once, and shownWhen ties each block to mailKind.
// Switching the kind changes that one value of the draft and leaves the fields of the other kinds
// alone. The second mailbox hangs on its own flag, so it can go with any kind.
MailSection::MailSection(SettingsForm &form, QWidget *parent)
    : FormSection(form, u"email"_s, u"Email"_s, parent)
{
    QVBoxLayout *kinds = nullptr;
    add(block(kinds));
    // The order must match the options below, because the radio id is an index into this list: id
    // 2 gives imap. Being static, the list can be used by the callbacks without a capture, after
    // the constructor has returned.
    static const QStringList kindValues = {u"none"_s, u"outlook"_s, u"imap"_s, u"microsoft"_s};
    QButtonGroup *kind = choices(this, kinds,
                                 {{kindValues[0], t(u"Χωρίς λογαριασμό email"_s)},
                                  {kindValues[1], t(u"Outlook (κλασικός, εγκατεστημένος στον υπολογιστή)"_s)},
                                  {kindValues[2], t(u"IMAP (Gmail, Yahoo, iCloud, εταιρικό email…)"_s)},
                                  {kindValues[3], t(u"Microsoft 365 / Outlook.com (νέο Outlook, Hotmail)"_s)}});
    // idClicked follows a click and not setChecked, so the callback below can check a button
    // without starting another edit. In these callbacks this->form() is written out because the
    // constructor's parameter form hides the method.
    connect(kind, &QButtonGroup::idClicked, this, [this](int id) {
        this->form().edit([id](SettingsDraft &d) { d.mailKind = kindValues.value(id); });
    });
    onSync([this, kind] {
        // A kind that is not in the list gives index -1, for which the group has no button. The
        // null test then leaves the current choice as it is.
        if (QAbstractButton *chosen = kind->button(int(kindValues.indexOf(this->form().draft().mailKind))))
            chosen->setChecked(true);
    });

    // Outlook.
    QVBoxLayout *outlook = nullptr;
    add(shownWhen(block(outlook), [this] { return this->form().draft().mailKind == u"outlook"_s; }));
    auto *outlookFolder = new QLabel;
    outlookFolder->setObjectName(u"outlook-folder"_s);
    QFont semiBold = outlookFolder->font();
    semiBold.setWeight(QFont::DemiBold);
    outlookFolder->setFont(semiBold);
    QPushButton *pick = action(button(t(u"Επιλογή από Outlook…"_s)), [this] { return this->form().pickOutlookFolder(); });
    pick->setObjectName(u"outlook-pick"_s);
    outlook->addWidget(row(t(u"Φάκελος παραγγελιών"_s), outlookFolder, pick,
                           t(u"Ο φάκελος (σε οποιονδήποτε λογαριασμό του Outlook) όπου έρχονται οι παραγγελίες. Χρειάζεται ο κλασικός Outlook ανοιχτός."_s)));
    onSync([this, outlookFolder] {
        const QString folder = this->form().draft().outlookFolder;
        // An empty folder is shown as the inbox. This is display only; the draft keeps the empty
        // text.
        outlookFolder->setText(folder.isEmpty() ? t(u"Εισερχόμενα"_s) : folder);
    });

    // IMAP.
    add(shownWhen(imapFields(false), [this] { return this->form().draft().mailKind == u"imap"_s; }));

    // Microsoft.
    QVBoxLayout *microsoft = nullptr;
    add(shownWhen(block(microsoft), [this] { return this->form().draft().mailKind == u"microsoft"_s; }));
    // Decided once, when the section is built: the field for the id is added only if the program
    // has no id of its own.
    if (!SettingsForm::builtInMsClientId())
        microsoft->addWidget(row(u"Application (client) ID"_s, text([](SettingsDraft &d) -> QString & { return d.msClientId; }),
                                 nullptr, t(u"Από τον προμηθευτή της εφαρμογής."_s)));
    auto *account = new QLabel;
    account->setObjectName(u"ms-account"_s);
    QPushButton *signIn = action(button(t(u"Σύνδεση με Microsoft"_s)), [this] { return this->form().signInMicrosoft(); });
    signIn->setObjectName(u"ms-sign-in"_s);
    microsoft->addWidget(row(t(u"Λογαριασμός"_s), account, signIn,
                             t(u"Ανοίγει η σελίδα σύνδεσης της Microsoft στον browser: η εφαρμογή δεν βλέπει τον κωδικό σας."_s)));
    microsoft->addWidget(status([this] { return this->form().line(SettingsForm::Line::microsoft); }));
    // Here msFoldersLoaded decides whether there is a list, so a loaded but empty list still shows
    // the drop-down. Until then the row shows the folder name from the live settings.
    microsoft->addWidget(folderRow(
        u"ms-folders"_s, [](SettingsDraft &d) -> QString & { return d.msFolderId; },
        [](const SettingsDraft &d) { return d.msFoldersLoaded ? std::optional(d.msFolders) : std::nullopt; },
        [this] { return this->form().state().settings.msFolderName; }));
    // The address is read from the live settings because it is the result of a sign-in, not
    // something typed into the draft.
    onSync([this, account] {
        const QString address = this->form().state().settings.msAccount;
        account->setText(address.isEmpty() ? t(u"Δεν έχει γίνει σύνδεση"_s) : address);
    });

    // The second mailbox.
    add(flag(t(u"Και δεύτερο email ταυτόχρονα (Gmail, Yahoo, iCloud ή άλλο IMAP)"_s),
             [](SettingsDraft &d) -> bool & { return d.mail2; }));
    // The second account's rows, set in a little from the main ones.
    add(shownWhen(indented(imapFields(true), 24), [this] { return this->form().draft().mail2; }));

    add(row(t(u"Εσωτερικά email"_s), text([](SettingsDraft &d) -> QString & { return d.sharedDomains; }), nullptr,
            t(u"Domains που στέλνουν για πολλούς πελάτες (πωλητές, αποθήκη), χωρισμένα με κόμμα, π.χ. etaireia.gr, apothiki-etaireias.gr. Από αυτά δεν «μαθαίνει» πελάτη ανά email."_s)));

    QComboBox *days = dropDown(110);
    days->setObjectName(u"days"_s);
    for (const int value : mailDayChoices())
        days->addItem(QString::number(value), value);
    // The handler gets a position, so the number of days is read from the item's data. The change
    // captures the plain number by value and needs nothing of the combo box later.
    connect(days, &QComboBox::activated, this, [this, days](int index) {
        const int value = days->itemData(index).toInt();
        this->form().edit([value](SettingsDraft &d) { d.days = value; });
    });
    onSync([this, days] {
        const QSignalBlocker blocker(days);
        // If the draft holds a number that is not among the choices, findData gives -1 and the box
        // shows no selection. The draft keeps its number until the user picks another.
        days->setCurrentIndex(days->findData(this->form().draft().days));
    });
    add(row(t(u"Ημέρες"_s), days, nullptr, t(u"Τα email των τελευταίων ημερών στη λίστα."_s)));

    QHBoxLayout *refreshLayout = nullptr;
    QWidget *refreshLine = strip(refreshLayout);
    QPushButton *refresh = action(button(t(u"Ανανέωση email τώρα"_s), {}, u"refresh"_s),
                                  [this] { return this->form().refreshMail(); });
    refresh->setObjectName(u"mail-refresh"_s);
    refreshLayout->addWidget(refresh);
    // Stretch 1 gives the hint the width the button leaves over.
    refreshLayout->addWidget(hint(t(u"Γίνεται και αυτόματα κάθε λεπτό."_s), false), 1);
    add(row(QString(), refreshLine));

    add(indented(flag(t(u"Τα email που ανοίγω να σημειώνονται με κίτρινο, και στο email μου"_s),
                      [](SettingsDraft &d) -> bool & { return d.markRead; })));
    add(hint(t(u"Κίτρινα στη λίστα. Outlook: γίνονται διαβασμένα με κίτρινη σημαία. IMAP (Gmail κ.λπ.): γίνονται διαβασμένα. Κλειστό: η εφαρμογή δεν αλλάζει τίποτα στο email."_s)));
    sync();
}

// Puts a label and a drop-down in one row and shows one of them at a time. chosen gives a
// reference to the folder in the draft, for both reading and writing; listed gives the folders, or
// nullopt while there are none to choose from; unlisted gives the label's text for that time. The
// callbacks are captured by value because they are used long after this call returns.
QWidget *MailSection::folderRow(const QString &name, std::function<QString &(SettingsDraft &)> chosen,
                               std::function<std::optional<MailFolders>(const SettingsDraft &)> listed,
                               std::function<QString()> unlisted)
{
    auto *text = new QLabel;
    QComboBox *folders = dropDown(360);
    folders->setObjectName(name);
    QHBoxLayout *layout = nullptr;
    QWidget *folder = strip(layout);
    layout->addWidget(text);
    layout->addWidget(folders);
    layout->addStretch(1);
    connect(folders, &QComboBox::activated, this, [this, folders, chosen](int index) {
        const QString id = folders->itemData(index).toString();
        // The change refers to the local id, so it has to run before this handler returns; it must
        // not be kept for later.
        this->form().edit([&](SettingsDraft &d) { chosen(d) = id; });
    });
    onSync([this, text, folders, chosen, listed, unlisted] {
        // A copy, because chosen takes a draft it may change. Reading the folder through the copy
        // leaves the form's draft untouched.
        SettingsDraft d = this->form().draft();
        const std::optional<MailFolders> shown = listed(d);
        text->setText(unlisted());
        text->setVisible(!shown);
        folders->setVisible(shown.has_value());
        // With no list, the hidden drop-down is given an empty one, so no folders of an earlier
        // account stay in it.
        showItems(folders, shown.value_or(MailFolders()), chosen(d));
    });
    return row(t(u"Φάκελος"_s), folder);
}

// Builds the same rows for the main and the second IMAP account. The flag is fixed at the call,
// and the account lambda turns it into d.imap or d.imap2. A new field should go through that
// lambda, or both sets of rows would write to the same account.
QWidget *MailSection::imapFields(bool second)
{
    const auto account = [second](SettingsDraft &d) -> ImapDraft & { return second ? d.imap2 : d.imap; };
    // Both sets exist at the same time, so the prefix keeps their object names apart: imap-host
    // and imap2-host.
    const QString prefix = second ? u"imap2-"_s : u"imap-"_s;
    QVBoxLayout *layout = nullptr;
    QWidget *fields = block(layout);

    QComboBox *provider = dropDown(280);
    provider->setObjectName(prefix + u"provider"_s);
    // The item shows the translated name and carries the untranslated one as data. The draft
    // therefore holds a provider name that does not depend on the language, and findData below can
    // match it.
    for (const ImapPreset &preset : imapPresets())
        provider->addItem(t(preset.name), preset.name);
    connect(provider, &QComboBox::activated, this, [this, provider, account](int index) {
        const QString name = provider->itemData(index).toString();
        this->form().edit([&](SettingsDraft &d) { account(d).choose(name); });
    });
    layout->addWidget(row(t(u"Πάροχος"_s), provider));

    QLineEdit *host = text([account](SettingsDraft &d) -> QString & { return account(d).host; });
    host->setObjectName(prefix + u"host"_s);
    QLineEdit *port = text([account](SettingsDraft &d) -> QString & { return account(d).port; }, t(u"Θύρα"_s), false, 90);
    port->setObjectName(prefix + u"port"_s);
    port->setAccessibleName(t(u"Θύρα"_s));
    // Server and port are shown for providers where typedServer holds. For the others the row is
    // hidden, but its fields stay bound to the draft.
    layout->addWidget(shownWhen(row(t(u"Διακομιστής IMAP"_s), host, port),
                                [this, account] {
                                    SettingsDraft d = this->form().draft();
                                    return typedServer(account(d).provider);
                                }));

    QLineEdit *user = text([account](SettingsDraft &d) -> QString & { return account(d).user; });
    user->setObjectName(prefix + u"user"_s);
    layout->addWidget(row(t(u"Email"_s), user));

    // As the placeholder tells the user, an empty field stands for the stored password, so an
    // empty text in the draft does not mean that the password was removed.
    QLineEdit *password =
        text([account](SettingsDraft &d) -> QString & { return account(d).password; }, t(u"κενό = ο αποθηκευμένος"_s), true);
    password->setObjectName(prefix + u"password"_s);
    QPushButton *test = action(button(t(u"Σύνδεση και φάκελοι"_s)), [this, second] { return this->form().testImap(second); });
    test->setObjectName(prefix + u"test"_s);
    layout->addWidget(row(order_intake::passwordLabel(), password, test));
    QLabel *presetHint = hint(QString());
    layout->addWidget(presetHint);

    // The status is kept in the account's own draft, so the result for one mailbox does not
    // replace that of the other.
    layout->addWidget(status([this, account] {
        SettingsDraft d = this->form().draft();
        return account(d).status;
    }));

    layout->addWidget(folderRow(
        prefix + u"folders"_s, [account](SettingsDraft &d) -> QString & { return account(d).folder; },
        [second](const SettingsDraft &d) {
            // The draft is const here and the account lambda needs one it may change, so the
            // choice between the two accounts is made again by hand.
            const MailFolders &folders = second ? d.imap2.folders : d.imap.folders;
            // Unlike the Microsoft row, an empty list counts as no list. The label then shows the
            // folder held in the draft instead of an empty drop-down.
            return folders.isEmpty() ? std::nullopt : std::optional(folders);
        },
        [this, account] {
            SettingsDraft d = this->form().draft();
            return account(d).folder;
        }));

    onSync([this, account, provider, presetHint] {
        SettingsDraft d = this->form().draft();
        // Refers into the local copy d, so it is valid only until this callback ends.
        const ImapDraft &shown = account(d);
        {
            const QSignalBlocker blocker(provider);
            provider->setCurrentIndex(provider->findData(shown.provider));
        }
        // A provider without a preset gives nullopt; its hint is cleared and hidden so that it
        // takes no room.
        const std::optional<ImapPreset> preset = imapPreset(shown.provider);
        presetHint->setText(preset ? t(preset->hint) : QString());
        presetHint->setVisible(preset.has_value());
    });
    return fields;
}

// Address and key go straight into the draft as they are typed. The check is run by the form, and
// its outcome comes back through the relay line in the status row.
RelaySection::RelaySection(SettingsForm &form, QWidget *parent)
    : FormSection(form, u"relay"_s, t(u"Viber / WhatsApp (προαιρετικό)"_s), parent)
{
    QLineEdit *address = text([](SettingsDraft &d) -> QString & { return d.relayUrl; },
                              u"https://orders-relay.example.workers.dev"_s);
    address->setObjectName(u"relay-address"_s);
    add(row(t(u"Διεύθυνση υπηρεσίας"_s), address));
    QLineEdit *key = text([](SettingsDraft &d) -> QString & { return d.relayKey; }, t(u"κενό = το αποθηκευμένο"_s), true, 340);
    key->setObjectName(u"relay-key"_s);
    QPushButton *check = action(button(t(u"Έλεγχος"_s)), [this] { return this->form().checkRelay(); });
    check->setObjectName(u"relay-check"_s);
    add(row(t(u"Κλειδί"_s), key, check,
            t(u"Οι παραγγελίες που στέλνουν οι πελάτες στο WhatsApp Business ή στο Viber της εταιρείας φαίνονται μόνες τους στη λίστα, σαν email. Διεύθυνση και κλειδί δίνει ο προμηθευτής. Χωρίς αυτά: αντιγραφή του μηνύματος και «Νέα παραγγελία» → «Επικόλληση κειμένου»."_s)));
    add(status([this] { return this->form().line(SettingsForm::Line::relay); }));
    sync();
}

// The first choice divides the section: some rows belong to the local AI and some to the one on
// the internet. The switches for handwriting and for the assistant have no condition and stay
// visible with both.
AiSection::AiSection(SettingsForm &form, QWidget *parent)
    : FormSection(form, u"ai"_s, t(u"AI (προαιρετικό)"_s), parent)
{
    QVBoxLayout *kinds = nullptr;
    add(block(kinds));
    QButtonGroup *where = choices(this, kinds,
                                  {{u"local"_s, t(u"Τοπικά στον υπολογιστή (Ollama): δωρεάν, τίποτα δεν βγαίνει στο internet"_s)},
                                   {u"cloud"_s, t(u"AI στο internet: καλύτερη ακρίβεια, με κλειδί API του παρόχου που θα διαλέξετε"_s)}});
    connect(where, &QButtonGroup::idClicked, this, [this](int id) {
        // A click on the choice already made is reported too. With localAi true and id 0 both
        // sides are true, so nothing happens; id 1 gives false against true and calls
        // setLocalAi(false).
        if ((id == 0) != this->form().draft().localAi)
            this->form().setLocalAi(id == 0);
    });
    // No null test is needed, since the ids 0 and 1 are given just above and the buttons live as
    // long as the section.
    onSync([this, where] { where->button(this->form().draft().localAi ? 0 : 1)->setChecked(true); });

    // These two are opposites and read the draft at each call, so a row follows the current choice
    // and not the one at building time.
    const auto local = [this] { return this->form().draft().localAi; };
    const auto cloud = [this] { return !this->form().draft().localAi; };
    add(shownWhen(indented(flag(t(u"Τοπικός βοηθός με «σκέψη» (πειραματικό: πιο αργός, όχι πάντα καλύτερος)"_s),
                                [](SettingsDraft &d) -> bool & { return d.localThink; })),
                  local));
    QPushButton *checkLocal = action(button(t(u"Έλεγχος τοπικού AI"_s)), [this] { return this->form().checkAi(); });
    checkLocal->setObjectName(u"ai-check-local"_s);
    add(shownWhen(row(QString(), checkLocal), local));
    add(flag(t(u"Ανάγνωση χειρόγραφων: φωτογραφίες, σαρώσεις και σαρωμένα PDF"_s),
             [](SettingsDraft &d) -> bool & { return d.aiOcr; }));
    add(flag(t(u"Βοηθός AI: συνομιλία για την παραγγελία, τα είδη και τα email"_s),
             [](SettingsDraft &d) -> bool & { return d.aiAssistant; }));

    QComboBox *provider = dropDown(280);
    provider->setObjectName(u"ai-provider"_s);
    for (const platform::ai::Provider &entry : platform::ai::providers()) {
        // The local entry is left out because the radio choice above already covers it; this list
        // is for the providers on the internet.
        if (entry.id != u"local"_s)
            provider->addItem(entry.name, entry.id);
    }
    connect(provider, &QComboBox::activated, this, [this, provider](int index) {
        const QString id = provider->itemData(index).toString();
        // activated is also sent when the same item is picked again. The comparison keeps
        // setCloudProvider from running without a change.
        if (id != this->form().draft().cloudProvider)
            this->form().setCloudProvider(id);
    });
    add(shownWhen(row(t(u"Πάροχος AI"_s), provider), cloud));
    QLineEdit *key = text([](SettingsDraft &d) -> QString & { return d.aiKey; }, {}, true);
    key->setObjectName(u"ai-key"_s);
    QPushButton *checkKey = action(button(t(u"Έλεγχος κλειδιού"_s)), [this] { return this->form().checkAi(); });
    checkKey->setObjectName(u"ai-check-key"_s);
    add(shownWhen(row(t(u"Κλειδί API"_s), key, checkKey), cloud));
    QLabel *keyHint = hint(QString());
    add(shownWhen(keyHint, cloud));
    add(shownWhen(flag(t(u"Πρώτα τοπικά: οι φωτογραφίες διαβάζονται πρώτα με το τοπικό AI και στο internet μόνο αν δεν τα καταφέρει"_s),
                       [](SettingsDraft &d) -> bool & { return d.aiLocalFirst; }),
                  cloud));
    onSync([this, provider, key, keyHint] {
        const SettingsDraft &d = this->form().draft();
        {
            const QSignalBlocker blocker(provider);
            provider->setCurrentIndex(provider->findData(d.cloudProvider));
        }
        // Set here and not when the field is built, because aiKeyStored can change while the
        // section is open. The text about a stored key appears only when the draft says there is
        // one.
        key->setPlaceholderText(d.aiKeyStored ? t(u"κενό = το αποθηκευμένο"_s) : QString());
        // Stays empty when no provider has the draft's id; the hint is then shown with nothing in
        // the place of {0}.
        QString keyWhere;
        for (const platform::ai::Provider &entry : platform::ai::providers()) {
            if (entry.id == d.cloudProvider)
                keyWhere = entry.keyWhere;
        }
        keyHint->setText(order_intake::trf(u"Κλειδί από {0}. Με το AI στο internet στέλνονται στον πάροχο μόνο όσα χρειάζεται κάθε λειτουργία, με χρέωση στον λογαριασμό σας. Με το τοπικό AI ή με τις επιλογές κλειστές, δεν στέλνεται τίποτα."_s,
                                           {keyWhere}));
    });
    QLabel *lock = hint(t(u"🔒 Η εταιρεία επιτρέπει μόνο τοπικό AI: τίποτα δεν στέλνεται στο internet."_s), false);
    // Follows the live settings and not the draft, so the line does not react to choices made in
    // this form.
    add(shownWhen(lock, [this] { return this->form().state().settings.aiLocalOnly; }));
    add(status([this] { return this->form().line(SettingsForm::Line::ai); }));
    sync();
    // Called after the rows are complete, when the callback that reads aiKeyStored for the
    // placeholder is already registered.
    form.loadKeyStored();
}

// Two ways to Pylon share this section. Rows wrapped in api or bridge appear with one way, and
// rows without a condition serve both. Switching changes bridgeMode alone and keeps the texts of
// the hidden rows.
PylonSection::PylonSection(SettingsForm &form, QWidget *parent)
    : FormSection(form, u"pylon"_s, t(u"Σύνδεση με Pylon (προαιρετικό)"_s), parent)
{
    // One key serves as the entry in d.pylon and as the object name, so a new field needs just a
    // key and a width. The key is captured by value because the accessor outlives this call. It
    // needs a draft it may change: indexing a map with a missing key adds an empty entry.
    const auto pylonText = [this](const QString &key, int width) {
        QLineEdit *edit = text([key](SettingsDraft &d) -> QString & { return d.pylon[key]; }, {}, false, width);
        edit->setObjectName(key);
        return edit;
    };
    const auto api = [this] { return !this->form().draft().bridgeMode; };
    const auto bridge = [this] { return this->form().draft().bridgeMode; };

    // The way to Pylon: two segments.
    QHBoxLayout *modesLayout = nullptr;
    // Spacing 0 lets the two buttons touch, so they look like one control.
    QWidget *modes = strip(modesLayout, 0);
    auto *modeGroup = new QButtonGroup(this);
    const QStringList modeTexts = {u"Connectivity API"_s, t(u"Σενάρια βάσης (μέσω Corvana)"_s)};
    for (int i = 0; i < modeTexts.size(); ++i) {
        QPushButton *segment = button(modeTexts.at(i));
        segment->setObjectName(i == 0 ? u"pylon-mode-api"_s : u"pylon-mode-bridge"_s);
        // Push buttons are not checkable by default, and the group can keep one of them chosen
        // only if they are.
        segment->setCheckable(true);
        modeGroup->addButton(segment, i);
        modesLayout->addWidget(segment);
    }
    modesLayout->addStretch(1);
    connect(modeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // Id 0 is the API and id 1 the bridge, in the order of modeTexts.
        this->form().edit([id](SettingsDraft &d) { d.bridgeMode = id == 1; });
    });
    onSync([this, modeGroup] {
        const int chosen = this->form().draft().bridgeMode ? 1 : 0;
        for (QAbstractButton *segment : modeGroup->buttons()) {
            const bool on = modeGroup->id(segment) == chosen;
            // An exclusive group ignores the unchecking of its checked button. Going from API to
            // bridge, the false for the first button has no effect, and the true for the second
            // then unchecks it. The order of the buttons does not matter.
            segment->setChecked(on);
            // The chosen segment is filled.
            if (segment->property("kind").toString() != (on ? u"filled"_s : QString())) {
                segment->setProperty("kind", on ? u"filled"_s : QString());
                // A style sheet does not look again at a property that changes after the widget
                // was styled; unpolish and polish make it do so. The comparison above skips this
                // work for a segment whose look is unchanged. An unset property reads as empty and
                // so counts as not filled.
                segment->style()->unpolish(segment);
                segment->style()->polish(segment);
            }
        }
    });
    add(row(t(u"Τρόπος"_s), modes));

    // Bridge mode.
    add(shownWhen(hint(t(u"Η παραγγελία πηγαίνει στη βάση της Corvana για την εταιρεία σας και το Pylon τη διαβάζει μόνο του (σενάριο συνδεσιμότητας και Χρονοπρογραμματιστής). Ο πελάτης βρίσκεται από τον κωδικό του."_s)),
                  bridge));
    // Gets the application state and not the form, so it does not work through this section's
    // draft.
    auto *setup = new PylonBridgeSetup(form.state());
    sized(setup, 620);
    add(shownWhen(indented(setup), bridge));

    // API mode.
    QVBoxLayout *apiRows = nullptr;
    add(shownWhen(block(apiRows), api));
    // The first of each pair is the key in the draft and stays untranslated; the second is a
    // label, translated when its row is made.
    const QList<std::pair<QString, QString>> apiFields = {{u"pylon_url"_s, u"Διεύθυνση API"_s},
                                                          {u"pylon_app"_s, u"Εφαρμογή"_s},
                                                          {u"pylon_db"_s, u"Βάση (alias)"_s},
                                                          {u"pylon_apicode"_s, u"Κωδικός σεναρίου API"_s},
                                                          {u"pylon_user"_s, u"Χρήστης API"_s}};
    for (const auto &[key, label] : apiFields)
        apiRows->addWidget(row(t(label), pylonText(key, 340)));
    // Kept in its own member of the draft, apart from the d.pylon entries. An empty field stands
    // for the stored password, as the placeholder says.
    QLineEdit *password = text([](SettingsDraft &d) -> QString & { return d.pylonPassword; }, t(u"κενό = ο αποθηκευμένος"_s), true, 340);
    password->setObjectName(u"pylon-password"_s);
    QPushButton *check = action(button(t(u"Έλεγχος σύνδεσης"_s)), [this] { return this->form().checkPylon(); });
    check->setObjectName(u"pylon-check"_s);
    apiRows->addWidget(row(t(u"Κωδικός API"_s), password, check));
    // The warning and the line of the check have a row each, so showing one does not overwrite the
    // other.
    apiRows->addWidget(status([this] { return this->form().pylonWarning(); }));
    apiRows->addWidget(status([this] { return this->form().line(SettingsForm::Line::pylon); }));

    // The document.
    QHBoxLayout *documentLayout = nullptr;
    // Series, branch and payment serve both ways. The script and comment fields are wrapped one by
    // one, so in bridge mode they disappear while the rest of the row stays.
    QWidget *document = strip(documentLayout);
    documentLayout->addWidget(labelled(t(u"Σειρά"_s), pylonText(u"pylon_series"_s, 90)));
    documentLayout->addWidget(labelled(t(u"Υποκ/μα"_s), pylonText(u"pylon_branch"_s, 130)));
    documentLayout->addWidget(labelled(t(u"Τρόπος πληρωμής"_s), pylonText(u"pylon_payment"_s, 130)));
    documentLayout->addWidget(shownWhen(labelled(u"Script"_s, pylonText(u"pylon_orders"_s, 150)), api));
    documentLayout->addWidget(shownWhen(labelled(t(u"Πεδίο σχολίων"_s), pylonText(u"pylon_comments"_s, 140)), api));
    documentLayout->addStretch(1);
    add(row(t(u"Παραστατικό"_s), document));
    add(indented(flag(t(u"Η 1η μονάδα μέτρησης στο Pylon είναι το κιβώτιο (αλλιώς τεμάχια)"_s),
                      [](SettingsDraft &d) -> bool & { return d.boxesFirst; })));

    // The catalogue from Pylon.
    QHBoxLayout *catalogueLayout = nullptr;
    QWidget *catalogue = strip(catalogueLayout);
    catalogueLayout->addWidget(labelled(t(u"Script ειδών"_s), pylonText(u"pylon_items"_s, 150)));
    catalogueLayout->addWidget(labelled(t(u"Script πελατών"_s), pylonText(u"pylon_customers"_s, 150)));
    QPushButton *download = action(button(t(u"Λήψη ειδών και πελατών"_s), {}, u"download"_s),
                                   [this] { return this->form().downloadPylon(); });
    download->setObjectName(u"pylon-download"_s);
    // An empty tip sets nothing, so the button keeps whatever tooltip it already has.
    if (const QString tip = tipFor(u"Είδη και πελάτες κατευθείαν από το Pylon, αντί για Excel"_s); !tip.isEmpty())
        download->setToolTip(tip);
    // The fields beside it carry labels and are taller. Aligning to the bottom keeps the button at
    // its own height, level with their lower edge, instead of centring it.
    catalogueLayout->addWidget(download, 0, Qt::AlignBottom);
    catalogueLayout->addStretch(1);
    // The whole row depends on API mode, so the download button is not offered in bridge mode.
    add(shownWhen(row(t(u"Κατάλογος"_s), catalogue), api));
    add(hint(t(u"Τα στοιχεία βγαίνουν από το Pylon: Οργάνωση → Για Προχωρημένους → Συνδεσιμότητα → API → Παράμετροι. Ο πελάτης βρίσκεται στο Pylon από το ΑΦΜ του (στήλη ΑΦΜ στο Excel πελατών)."_s)));
    sync();
}

} // namespace order_intake

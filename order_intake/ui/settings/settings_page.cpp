/*
 * Shows the settings as one scrolling list of tiles, switches and text fields. Switches and fields
 * write straight into the settings of the shared AppState, and store() starts a save that nobody
 * waits for. build() makes the list and registers update functions through onSync(); sync() runs
 * them when the state changes or a piece of work ends. The four text fields stand apart:
 * saveBasics() stores them when editing ends, before a sub-page opens, before the list is rebuilt
 * and when the page goes, and fillBasics() fills them. Coroutines keep a QPointer, since the page
 * or the state may be gone when they resume.
 */
#include "order_intake/ui/settings/settings_page.h"

#include "order_intake/app/company_config.h"
#include "order_intake/ui/settings/ai_page.h"
#include "order_intake/ui/settings/mail_account_page.h"
#include "order_intake/ui/settings/pylon_page.h"
#include "order_intake/ui/settings/relay_page.h"

#include "build_settings.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/app/update.h"
#include "order_intake/mail/model.h"
#include "order_intake/ui/help/chat.h"
#include "order_intake/ui/language_picker.h"
#include "order_intake/ui/not_items_dialog.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/settings/backup_buttons.h"
#include "order_intake/ui/settings/data_sections.h"
#include "order_intake/ui/settings/excel_format_picker.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/settings_kit.h"
#include "order_intake/ui/settings/settings_sections.h"
#include "order_intake/ui/settings/settings_tile.h"
#include "order_intake/ui/settings/system_dialogs.h"
#include "order_intake/ui/settings/update_dialog.h"
#include "order_intake/ui/tips.h"
#include "platform/ai/cloud_ai.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

using settings_kit::t;

namespace {

// Saves the settings, then reads the mail again when asked. Saving reports
// nothing on the page.
QCoro::Task<> saveQuietly(AppState &state, bool refresh)
{
    // The caller does not wait, so the state may be gone by the time the save ends; the guard then
    // skips the second step.
    const QPointer<AppState> alive(&state);
    try {
        co_await state.saveSettings(false);
        if (refresh && alive)
            co_await state.refresh();
    } catch (...) {
        // Nobody awaits this task, so a failure has to stop here. A failed save also skips the
        // reading of the mail.
        qWarning("settings not saved: %s", qPrintable(platform::ui::failureText(std::current_exception())));
    }
}

QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("role", u"heading"_s);
    label->setWordWrap(true);
    label->setContentsMargins(16, 20, 16, 4);
    return label;
}

QLabel *caption(const QString &text)
{
    // Built flush left, then given the list's own side margin of 16, so it lines up with the
    // headings whether or not rows are stacked.
    QLabel *label = settings_kit::hint(text, false);
    label->setContentsMargins(16, 0, 16, 0);
    return label;
}

// An icon-only button with its tip.
QAbstractButton *iconAction(const QString &name, const QString &icon, const QString &label)
{
    auto *button = new platform::ui::IconButton(icon, label);
    button->setObjectName(name);
    tipped(label, button);
    return button;
}

QPushButton *tonal(const QString &name, const QString &label)
{
    QPushButton *button = settings_kit::button(label, u"tonal"_s);
    button->setObjectName(name);
    return button;
}

QString importFailedText(std::exception_ptr failure)
{
    return order_intake::trf(u"Το αρχείο δεν διαβάστηκε:\n\n{0}"_s, {platform::ui::failureText(std::move(failure))});
}

QString notItemsLine(int count)
{
    // The count goes in twice: as a number that chooses between the singular and the plural text,
    // and as a string that fills {0}.
    return order_intake::trn(count, u"{0} γραμμή email που σημαδέψατε «Δεν είναι είδος»"_s,
                             u"{0} γραμμές email που σημαδέψατε «Δεν είναι είδος»"_s, {QString::number(count)});
}

} // namespace

SettingsPage::SettingsPage(AppState &state, QWidget *parent)
    : platform::ui::Page(parent)
    , m_state(state)
{
    setObjectName(u"settingsPage"_s);
    const TitledColumn frame = titledColumn(this, u"arrow_back"_s, t(u"Πίσω"_s), t(u"Ρυθμίσεις"_s), {}, [this] { finish(); });
    auto *help = new platform::ui::IconButton(u"help_outline"_s, t(u"Βοηθός"_s));
    help->setObjectName(u"settings-help"_s);
    connect(help, &QAbstractButton::clicked, this, [this] {
        ScreenRegistry::instance().open(Screen::help, {this, &m_state, QString(), {}, std::nullopt});
    });
    frame.bar->addWidget(help);
    // The title bar's one text.
    m_title = findChild<QLabel *>();
    // The search above finds the title because the list is still empty. build() adds many more
    // labels, so the lookup has to stay ahead of it.
    m_title->setObjectName(u"settings-title"_s);
    m_scroll = settings_kit::scrollList(frame.column);
    build();
    connect(&OrderI18n::instance(), &OrderI18n::changed, this, [this, help] {
        // build() replaces the text fields, so whatever is still being typed has to be stored
        // first.
        saveBasics();
        // The two buttons of the title bar are outside the list that build() replaces, so their
        // tips are renewed by hand; build() itself renews the title.
        findChild<platform::ui::IconButton *>(u"close"_s)->setTipText(t(u"Πίσω"_s));
        help->setTipText(t(u"Βοηθός"_s));
        build();
    });
    connect(&m_state, &AppState::changed, this, &SettingsPage::sync);
    connect(&m_state, &AppState::learnedChanged, this, [this] { countNotItems(); });
    // The count arrives later, through a coroutine; the list is already standing by then, and the
    // tile is updated when the number comes.
    countNotItems();
}

SettingsPage::~SettingsPage()
{
    // Comes first, so that a change signalled during the last save does not run sync() on a page
    // that is being taken apart.
    disconnect(&m_state, nullptr, this, nullptr);
    // The save started here works on the state alone and goes on after the page is gone.
    saveBasics();
    // Fields losing their focus as they go have nothing more to store.
    for (QLineEdit *edit : {m_office, m_seller, m_domains, m_company}) {
        if (edit)
            disconnect(edit, nullptr, this, nullptr);
    }
}

void SettingsPage::build()
{
    // The old functions hold pointers to widgets that listContent() is about to discard, so they
    // have to go before any sync() can run them.
    m_updates.clear();
    m_title->setText(t(u"Ρυθμίσεις"_s));
    QVBoxLayout *rows = settings_kit::listContent(m_scroll, 0, 0, 0);
    rows->addWidget(new LanguagePicker(m_state));
    addFiles(rows);
    addMail(rows);
    rows->addWidget(heading(u"Viber / WhatsApp"_s));
    rows->addWidget(entryRow(Entry::relay, t(u"Παραγγελίες από Viber / WhatsApp"_s), [this]() -> QString {
        return m_state.settings.relayUrl.isEmpty()
                   ? t(u"Από το Viber και το WhatsApp της εταιρείας, μαζί με τα email. Ή: στο Viber παρατεταμένα στο μήνυμα → Κοινοποίηση → Tallibo."_s)
                   : t(u"Συνδεδεμένο"_s);
    }));
    rows->addWidget(heading(u"Pylon"_s));
    // Three cases, in this order: not ready gives the explanation, ready through the bridge names
    // the bridge, and ready without it shows the stored address.
    rows->addWidget(entryRow(Entry::pylon, t(u"Σύνδεση με Pylon (προαιρετικό)"_s), [this]() -> QString {
        if (!m_state.pylonReady())
            return t(u"Η παραγγελία μπαίνει κατευθείαν στο ERP, χωρίς Excel (Connectivity API)."_s);
        return m_state.pylonBridge()
                   ? t(u"Σενάρια βάσης (μέσω Corvana)"_s)
                   : order_intake::trf(u"Συνδεδεμένο: {0}"_s, {m_state.settings.pylon.value(u"pylon_url"_s)});
    }));
    addOffice(rows);

    rows->addWidget(heading(t(u"Μορφή Excel"_s)));
    const Settings &s = m_state.settings;
    auto *picker = new ExcelFormatPicker({s.excelFormat, s.excelColumns}, [this](const excel_layout::Choice &choice) {
        store([&choice](Settings &settings) {
            settings.excelFormat = choice.format;
            settings.excelColumns = choice.columns;
        });
        // store() changes the settings but does not refresh the page, so that is done here.
        sync();
    });
    picker->setObjectName(u"excel-format"_s);
    picker->setContentsMargins(16, 0, 16, 0);
    rows->addWidget(picker);
    onSync([this, picker] { picker->setChoice({m_state.settings.excelFormat, m_state.settings.excelColumns}); });

    rows->addWidget(heading(t(u"Αντίγραφο ασφαλείας"_s)));
    rows->addWidget(caption(t(u"Ό,τι έχει μάθει η εφαρμογή, διορθώσεις, ρυθμίσεις, κωδικοί, στατιστικά και αρχεία ERP σε ένα αρχείο με κωδικό. Σε νέο κινητό: «Επαναφορά» και συνεχίζει από εκεί που ήταν."_s)));
    auto *backup = new BackupButtons(m_state);
    backup->setContentsMargins(16, 8, 16, 0);
    rows->addWidget(backup);

    addAppearance(rows);
    rows->addWidget(heading(t(u"AI (προαιρετικό)"_s)));
    rows->addWidget(entryRow(Entry::ai, t(u"AI στο internet"_s), [this]() -> QString {
        const Settings &settings = m_state.settings;
        // With both uses on, the line reads as the provider's name followed by "· φωτογραφίες,
        // βοηθός"; with neither, it says what the entry is for.
        QStringList uses;
        if (settings.aiOcr)
            uses.append(t(u"φωτογραφίες"_s));
        if (settings.aiAssistant)
            uses.append(t(u"βοηθός"_s));
        return uses.isEmpty() ? t(u"Ανάγνωση φωτογραφιών παραγγελιών και βοηθός, με κλειδί API"_s)
                              : platform::ai::providerName(settings.aiProvider) + u" · "_s + uses.join(u", "_s);
    }));
    auto *aiLog = new SettingsTile(QString(), t(u"Τι στάλθηκε στο AI"_s), SettingsTile::Tap::page);
    aiLog->setSubtitle(t(u"Ό,τι έφυγε προς AI στο internet, χωρίς προσωπικά στοιχεία"_s));
    aiLog->setObjectName(u"open-ai-log"_s);
    connect(aiLog, &QAbstractButton::clicked, this, [this] {
        ScreenRegistry::instance().open(Screen::aiLog, {this, &m_state, QString(), {}, std::nullopt});
    });
    rows->addWidget(aiLog);
    addAbout(rows);
    rows->addStretch(1);
}

void SettingsPage::sync()
{
    // An update may not call build() or onSync(), as both change the vector this loop walks
    // through.
    for (const auto &update : m_updates)
        update();
}

void SettingsPage::onSync(std::function<void()> update)
{
    // Runs the function once before keeping it, so a tile is filled as soon as it is built, while
    // FormSection::onSync() only keeps it. Whatever the function captures therefore has to be
    // ready at the time of the call.
    update();
    m_updates.push_back(std::move(update));
}

void SettingsPage::addFiles(QVBoxLayout *rows)
{
    rows->addWidget(heading(t(u"Κατάλογος από το ERP"_s)));
    struct File
    {
        ErpFile kind;
        QString icon;
        QString title;
        QString hint;
    };
    // The star after the first title marks the file that cannot be left out; the hint of the other
    // one says it is optional.
    const File files[] = {
        {ErpFile::items, u"inventory_2"_s, t(erpLabel(ErpFile::items)) + u" *"_s,
         t(u"Ένα Excel με όλα: Κωδικός, Όνομα/Περιγραφή, Τεμ/Κιβώτιο"_s)},
        {ErpFile::customers, u"people"_s, t(erpLabel(ErpFile::customers)),
         t(u"Προαιρετικό: Κωδικός, Επωνυμία, Email, ΑΦΜ"_s)},
    };
    for (const File &file : files) {
        const QString name = erpName(file.kind);
        auto *tile = new SettingsTile(file.icon, file.title, SettingsTile::Tap::none);
        tile->setObjectName(u"file-"_s + name);
        // Stays null for the items file, which is why the update below tests it before use.
        QAbstractButton *remove = nullptr;
        // The items file stays: orders cannot be read without it.
        if (file.kind == ErpFile::customers) {
            remove = iconAction(u"file-remove-"_s + name, u"close"_s, t(u"Αφαίρεση"_s));
            // The kind is copied into the function, because the array and the loop variable are
            // gone by the time the button is clicked.
            connect(remove, &QAbstractButton::clicked, this,
                    [this, kind = file.kind] { shown(m_state.removeFile(kind)); });
            tile->addTrailing(remove);
        }
        QPushButton *choose = tonal(u"file-pick-"_s + name, t(u"Επιλογή"_s));
        connect(choose, &QPushButton::clicked, this, [this, kind = file.kind] { pick(kind); });
        tile->addTrailing(choose);
        rows->addWidget(tile);
        onSync([this, tile, remove, name, hint = file.hint] {
            const Settings &s = m_state.settings;
            const bool stored = s.fileNames.contains(name);
            // A stored items.xlsx with a count of 1200 shows as "items.xlsx · 1200", and with 0
            // when no count is recorded. Without a stored file, the hint says which columns are
            // expected.
            tile->setSubtitle(stored ? s.fileNames.value(name) + u" · "_s + QString::number(s.fileCounts.value(name, 0))
                                     : hint);
            if (remove)
                remove->setVisible(stored);
        });
    }
    rows->addWidget(caption(t(u"Όταν μπαίνουν νέα είδη στο ERP, ξαναβγάλτε το Excel και διαλέξτε το ξανά εδώ. Οι διορθώσεις που έχει μάθει η εφαρμογή δεν χάνονται."_s)));
    auto *notItems = new SettingsTile(u"block"_s, t(u"Γραμμές που δεν είναι είδη"_s), SettingsTile::Tap::page);
    notItems->setObjectName(u"not-items"_s);
    connect(notItems, &QAbstractButton::clicked, this, [this] { viewNotItems(); });
    rows->addWidget(notItems);
    // Reads the number kept by countNotItems(), because counting is asynchronous and an update has
    // to finish at once.
    onSync([this, notItems] { notItems->setSubtitle(notItemsLine(m_notItems)); });
}

void SettingsPage::addMail(QVBoxLayout *rows)
{
    rows->addWidget(heading(t(u"Λογαριασμός email"_s)));
    // The title is left empty here and set by the update below, as it follows the account while
    // the subtitle stays the same.
    SettingsTile *mailbox = entryRow(Entry::mail, QString(), []() -> QString {
        return u"Outlook.com"_s + t(u", Microsoft 365, Gmail ή άλλο email"_s);
    });
    onSync([this, tile = mailbox] {
        const Settings &s = m_state.settings;
        // "none" is tested first, so it wins even if a source is still there. After that the
        // source's own label is preferred; without a source, an "imap" account shows its user and
        // another kind shows its bare name.
        if (s.mailKind == u"none"_s)
            tile->setTitle(t(u"Δεν έχει οριστεί"_s));
        else if (m_state.source)
            tile->setTitle(m_state.source->label());
        else
            tile->setTitle(s.mailKind == u"imap"_s ? s.imapUser : s.mailKind);
    });
    rows->addWidget(mailbox);
    rows->addWidget(entryRow(Entry::secondMail, t(u"Δεύτερο email ταυτόχρονα"_s), [this]() -> QString {
        const Settings &s = m_state.settings;
        // Both the flag and a user are needed; with just one of them the tile keeps its example
        // text.
        return s.mail2 && !s.mail2User.isEmpty() ? s.mail2User + u" · "_s + s.mail2Folder
                                                 : t(u"Π.χ. και το Gmail μαζί με το email της εταιρείας"_s);
    }));
    rows->addWidget(switchRow(u"mark-read"_s, t(u"Τα email που ανοίγω με κίτρινο"_s),
                              t(u"Κίτρινα στη λίστα και διαβασμένα στο email σας (Gmail/IMAP)"_s),
                              [](Settings &s) -> bool & { return s.markRead; }));

    auto *days = new SettingsTile(QString(), t(u"Email των τελευταίων ημερών"_s), SettingsTile::Tap::none);
    auto *choice = new QComboBox;
    choice->setObjectName(u"days"_s);
    choice->setAccessibleName(days->text());
    for (const int value : mailDayChoices())
        choice->addItem(QString::number(value), value);
    // activated comes only from the user's choice, not from the update below that selects the
    // stored value.
    connect(choice, &QComboBox::activated, this, [this, choice](int index) {
        const int value = choice->itemData(index).toInt();
        // A different number of days covers different mail, so the mail is read again after the
        // save.
        store([value](Settings &s) { s.days = value; }, true);
    });
    days->addTrailing(choice);
    rows->addWidget(days);
    onSync([this, choice] {
        const QSignalBlocker blocker(choice);
        // A stored number that is not among the choices gives -1, which leaves the drop-down with
        // nothing selected.
        choice->setCurrentIndex(choice->findData(m_state.settings.days));
    });
}

void SettingsPage::addOffice(QVBoxLayout *rows)
{
    rows->addWidget(heading(t(u"Αποστολή στο γραφείο"_s)));
    // Each build() makes new fields, so these members have to be set again every time; otherwise
    // saveBasics() would read fields of the discarded list.
    m_office = textField(u"office-email"_s, t(u"Email γραφείου"_s), t(u"π.χ. "_s) + u"grafeio@etaireia.gr"_s, {}, rows);
    m_office->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_seller = textField(u"sales-name"_s, t(u"Όνομα πωλητή"_s), t(u"Γράφεται στο Excel και στο email"_s), {}, rows);
    rows->addWidget(switchRow(
        u"auto-send"_s, t(u"Αυτόματη αποστολή"_s),
        t(u"Η παραγγελία φεύγει μόνη της από τον λογαριασμό σας, χωρίς να ανοίξει εφαρμογή email. Το Tallibo του γραφείου τη δείχνει αμέσως, με κωδικούς και πελάτη."_s),
        [](Settings &s) -> bool & { return s.autoSend; }));
    m_domains = textField(u"shared-domains"_s, t(u"Εσωτερικά email (domains)"_s), {},
                          order_intake::trf(u"Που στέλνουν για πολλούς πελάτες, π.χ. {0}. Χωρισμένα με κόμμα."_s,
                                            {u"etaireia.gr"_s}),
                          rows);
    m_domains->setInputMethodHints(Qt::ImhNoAutoUppercase);
}

void SettingsPage::addAppearance(QVBoxLayout *rows)
{
    rows->addWidget(heading(t(u"Εμφάνιση"_s)));
    m_company = textField(u"company-name"_s, t(u"Όνομα εταιρείας"_s), {},
                          t(u"Στην κορυφή της εφαρμογής και στην οθόνη εκκίνησης"_s), rows);
    // Has to wait until here: fillBasics() writes all four fields, and the company name is the
    // last of them to be made.
    fillBasics();

    auto *logo = new SettingsTile(QString(), t(u"Λογότυπο εταιρείας"_s), SettingsTile::Tap::none);
    logo->setObjectName(u"logo"_s);
    logo->setSubtitle(t(u"PNG ή JPG, καλύτερα με διάφανο φόντο"_s));
    auto *picture = new QLabel;
    picture->setObjectName(u"logo-picture"_s);
    picture->setFixedSize(56, 40);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    logo->setLeading(picture);
    QAbstractButton *remove = iconAction(u"logo-remove"_s, u"close"_s, t(u"Αφαίρεση"_s));
    connect(remove, &QAbstractButton::clicked, this, [this] { shown(m_state.setLogo(std::nullopt)); });
    logo->addTrailing(remove);
    QPushButton *choose = tonal(u"logo-pick"_s, t(u"Επιλογή"_s));
    connect(choose, &QPushButton::clicked, this, [this] { pickLogo(); });
    logo->addTrailing(choose);
    rows->addWidget(logo);
    onSync([this, picture, remove] {
        const std::optional<QByteArray> &bytes = m_state.logo;
        QPixmap image;
        if (bytes && image.loadFromData(*bytes)) {
            picture->setPixmap(image.scaled(picture->size() * picture->devicePixelRatioF(), Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation));
        } else {
            const QColor color = platform::ui::themeOf(picture).scheme.onSurfaceVariant;
            picture->setPixmap(platform::ui::icon(u"image"_s, 24, color).pixmap(24, 24));
        }
        // Depends on there being bytes, not on their being a readable picture, so a logo that
        // cannot be decoded shows the placeholder and can still be removed.
        remove->setVisible(bytes.has_value());
    });
    rows->addWidget(switchRow(u"logo-watermark"_s, t(u"Αχνό λογότυπο στο φόντο"_s), {},
                              [](Settings &s) -> bool & { return s.logoWatermark; }));
}

void SettingsPage::addAbout(QVBoxLayout *rows)
{
    rows->addWidget(heading(t(u"Σχετικά"_s)));
    auto *version = new SettingsTile(QString(), u"Tallibo "_s + QString(appVersion), SettingsTile::Tap::none);
    version->setObjectName(u"version"_s);
    rows->addWidget(version);
    onSync([this, version] {
        // Each line is added only if it has something to say, so the subtitle has from none to two
        // lines.
        QStringList lines;
        if (m_state.session && !m_state.session->email.isEmpty())
            lines.append(order_intake::trf(u"Λογαριασμός Corvana: {0}"_s, {m_state.session->email}));
        if (const QString support = QString::fromUtf8(TALLIBO_SUPPORT_MAILBOX); !support.isEmpty())
            lines.append(support);
        version->setSubtitle(lines.join(u'\n'));
    });
    // Without an update feed the row is not built at all, so anything added below this point would
    // be missing too.
    if (!AboutSection::hasUpdateFeed())
        return;
    auto *update = new SettingsTile(QString(), t(u"Έλεγχος για ενημέρωση"_s), SettingsTile::Tap::action);
    update->setObjectName(u"update-check"_s);
    connect(update, &QAbstractButton::clicked, this, [this] { shown(checkAndShowUpdate(this, m_state)); });
    rows->addWidget(update);
}

SettingsTile *SettingsPage::entryRow(Entry entry, const QString &title, std::function<QString()> subtitle)
{
    // Picked by the numeric value of the entry, so this list has to keep the order in which Entry
    // declares its values. A value past the end gives an empty name.
    static const QStringList names = {u"open-mail"_s, u"open-mail2"_s, u"open-relay"_s, u"open-pylon"_s, u"open-ai"_s};
    auto *tile = new SettingsTile(QString(), title, SettingsTile::Tap::page);
    tile->setObjectName(names.value(int(entry)));
    connect(tile, &QAbstractButton::clicked, this, [this, entry] { open(entry); });
    onSync([tile, subtitle] { tile->setSubtitle(subtitle()); });
    return tile;
}

QWidget *SettingsPage::switchRow(const QString &name, const QString &title, const QString &subtitle,
                                 std::function<bool &(Settings &)> flag)
{
    auto *tile = new SettingsTile(QString(), title, SettingsTile::Tap::action);
    tile->setSubtitle(subtitle);
    auto *box = new QCheckBox;
    box->setObjectName(name);
    box->setAccessibleName(title);
    // A tap on the tile becomes a click on the box, so both ways of switching end in the one
    // toggled handler below. The flag accessor returns a reference and serves for writing there
    // and for reading in the update.
    connect(tile, &QAbstractButton::clicked, box, &QAbstractButton::click);
    connect(box, &QCheckBox::toggled, this, [this, flag](bool on) { store([flag, on](Settings &s) { flag(s) = on; }); });
    tile->addTrailing(box);
    onSync([this, box, flag] {
        // Without it, showing a stored value would count as a toggle and start another save.
        const QSignalBlocker blocker(box);
        box->setChecked(flag(m_state.settings));
    });
    return tile;
}

QLineEdit *SettingsPage::textField(const QString &name, const QString &label, const QString &placeholder,
                                   const QString &line, QVBoxLayout *rows)
{
    QLineEdit *edit = settings_kit::field(placeholder);
    edit->setObjectName(name);
    // Fires on Enter and when the field loses focus. Whichever field it comes from, saveBasics()
    // looks at all four.
    connect(edit, &QLineEdit::editingFinished, this, &SettingsPage::saveBasics);
    QWidget *box = settings_kit::labelled(label, edit);
    // The cast is unchecked and relies on labelled() building its box on a QVBoxLayout. The
    // explanatory line is appended to that same layout, so it stands right under the field.
    auto *layout = static_cast<QVBoxLayout *>(box->layout());
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(4);
    if (!line.isEmpty())
        layout->addWidget(settings_kit::hint(line, false));
    rows->addWidget(box);
    return edit;
}

platform::ui::Page *SettingsPage::subPage(Entry entry)
{
    switch (entry) {
    case Entry::mail:
    case Entry::secondMail:
        // One page class serves both accounts; the second argument tells it which of them to edit.
        return new MailAccountPage(m_state, entry == Entry::secondMail);
    case Entry::relay:
        return new RelayPage(m_state);
    case Entry::pylon:
        return new PylonPage(m_state);
    case Entry::ai:
        return new AiPage(m_state);
    }
    return nullptr;
}

QCoro::Task<> SettingsPage::open(Entry entry)
{
    // The sub-page starts from the settings with what was typed here.
    saveBasics();
    // The coroutine sleeps for as long as the sub-page is open. If this page is gone by then,
    // nothing after the wait may touch it.
    const QPointer<SettingsPage> self(this);
    co_await openFullPage(this, subPage(entry));
    if (!self)
        co_return;
    // The sub-page may have changed the texts too.
    fillBasics();
    // Completes the refresh: fillBasics() covers the four fields, which no update function writes,
    // and this covers the rest.
    sync();
}

void SettingsPage::saveBasics()
{
    // No fields exist before the first build(). Testing one is enough, since build() makes all
    // four before it returns.
    if (!m_office)
        return;
    // The texts are applied to a copy, so that leaving a field without changing anything is
    // recognised below and starts no save.
    Settings changed = m_state.settings;
    applyBasics({m_office->text(), m_seller->text(), m_domains->text(), m_company->text()}, changed);
    if (changed == m_state.settings)
        return;
    // Replaces the settings as a whole. Nothing is awaited between taking the copy and this line,
    // so no change made elsewhere can be overwritten.
    store([&changed](Settings &s) { s = changed; });
}

void SettingsPage::fillBasics()
{
    // Overwrites whatever is in the fields, so typed text has to be stored first, as open() does.
    // setText() does not signal the end of editing, so filling them starts no save.
    const Settings &s = m_state.settings;
    m_office->setText(s.officeEmail);
    m_seller->setText(s.salesName);
    // Two stored domains a.gr and b.gr are shown as "a.gr, b.gr".
    m_domains->setText(s.sharedDomains.join(u", "_s));
    m_company->setText(s.companyName);
}

void SettingsPage::store(const std::function<void(Settings &)> &change, bool refresh)
{
    // The change is applied before this method returns, which is why callers may capture their own
    // locals by reference. Only the save goes on afterwards.
    change(m_state.settings);
    saveQuietly(m_state, refresh);
}

QCoro::Task<> SettingsPage::pick(ErpFile kind)
{
    const QString path = systemDialogs().openFile(this, erpLabel(kind), u"Excel (*.xlsx)"_s);
    // An empty path means the dialog was closed without a choice.
    if (path.isEmpty())
        co_return;
    const QPointer<SettingsPage> self(this);
    QString summary;
    // The failure is carried out of the catch block because C++ does not allow co_await inside
    // one, and the dialog below has to be awaited.
    std::exception_ptr failure;
    try {
        summary = co_await m_state.importFileAt(kind, path);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the page is gone, only the message is lost; the import itself has already ended.
    if (!self)
        co_return;
    if (failure) {
        co_await platform::ui::showInfo(this, erpLabel(kind), importFailedText(failure), u"OK"_s);
        co_return;
    }
    // Reached on success only: the tile then shows the new file, and the summary appears in a
    // passing message instead of a dialog.
    sync();
    platform::ui::MessageBar::show(this, erpLabel(kind) + u": "_s + summary);
}

QCoro::Task<> SettingsPage::pickLogo()
{
    const QString path =
        systemDialogs().openFile(this, t(u"Λογότυπο"_s), t(u"Εικόνες (*.png *.jpg *.jpeg)"_s));
    // shown() reports a failure in the message bar and refreshes the page, so nothing needs
    // catching here.
    if (!path.isEmpty())
        co_await shown(setLogoFrom(m_state, path));
}

QCoro::Task<> SettingsPage::shown(QCoro::Task<> work)
{
    const QPointer<SettingsPage> self(this);
    try {
        // Handed over with a move because a task cannot be copied. A failure inside it comes out
        // at this point.
        co_await std::move(work);
    } catch (...) {
        // The message bar is not awaited, so unlike the dialog in pick() it can be shown from
        // inside the catch block.
        if (self)
            platform::ui::MessageBar::show(this, platform::ui::failureText(std::current_exception()));
    }
    // Runs after success and failure alike, so the tiles show what the state really holds even if
    // the work stopped halfway.
    if (self)
        sync();
}

QCoro::Task<> SettingsPage::countNotItems()
{
    const QPointer<SettingsPage> self(this);
    const QSet<QString> texts = co_await m_state.notItems();
    if (!self)
        co_return;
    // Only the number is kept; sync() passes it to the tile through the update registered in
    // addFiles().
    m_notItems = int(texts.size());
    sync();
}

QCoro::Task<> SettingsPage::viewNotItems()
{
    const QPointer<SettingsPage> self(this);
    co_await showNotItems(this, m_state);
    // Counts again once the dialog closes, so the tile is right whether or not the state signalled
    // a change meanwhile.
    if (self)
        co_await countNotItems();
}

} // namespace order_intake

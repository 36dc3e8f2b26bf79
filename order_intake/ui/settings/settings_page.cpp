#include "order_intake/ui/settings/settings_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/mail/model.h"
#include "order_intake/ui/help/chat.h"
#include "order_intake/ui/language_picker.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/settings/data_sections.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/settings_kit.h"
#include "order_intake/ui/settings/settings_sections.h"
#include "platform/ai/cloud_ai.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/list_entry.h"
#include "platform/ui/message_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

QString t(const QString &text)
{
    return order_intake::tr(text);
}

// A scrolling list filling the rest of the column.
QScrollArea *scrollList(QVBoxLayout *column)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"settings-list"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    return scroll;
}

// The list's content: its rows at most 720 wide, centred.
QVBoxLayout *listContent(QScrollArea *scroll)
{
    auto *list = new QWidget;
    auto *outer = new QHBoxLayout(list);
    outer->setContentsMargins(16, 0, 16, 24);
    auto *inner = new QWidget;
    inner->setMaximumWidth(720);
    outer->addWidget(inner);
    auto *rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    const int position = scroll->verticalScrollBar()->value();
    if (QWidget *old = scroll->takeWidget())
        old->deleteLater();
    scroll->setWidget(list);
    scroll->verticalScrollBar()->setValue(position);
    return rows;
}

// The heading over the entry on the settings page.
QString entryHeading(SettingsSubPage::Kind kind)
{
    switch (kind) {
    case SettingsSubPage::Kind::mail:
        return t(u"Λογαριασμός email"_s);
    case SettingsSubPage::Kind::relay:
        return u"Viber / WhatsApp"_s;
    case SettingsSubPage::Kind::ai:
        return t(u"AI (προαιρετικό)"_s);
    case SettingsSubPage::Kind::pylon:
        return u"Pylon"_s;
    }
    return {};
}

QString entryName(SettingsSubPage::Kind kind)
{
    static const QStringList names = {u"open-mail"_s, u"open-relay"_s, u"open-ai"_s, u"open-pylon"_s};
    return names.value(int(kind));
}

// The entry's title and subtitle for the live settings.
std::pair<QString, QString> entryTexts(SettingsSubPage::Kind kind, const AppState &state)
{
    const Settings &s = state.settings;
    switch (kind) {
    case SettingsSubPage::Kind::mail: {
        QString shown = t(u"Δεν έχει οριστεί"_s);
        if (s.mailKind != u"none"_s && state.source)
            shown = state.source->label();
        else if (s.mailKind != u"none"_s)
            shown = s.mailKind == u"imap"_s ? s.imapUser : s.mailKind;
        QString second = t(u"Π.χ. και το Gmail μαζί με το email της εταιρείας"_s);
        if (s.mail2 && !s.mail2User.isEmpty())
            second = s.mail2User + u" · "_s + s.mail2Folder;
        return {shown, t(u"Δεύτερο email ταυτόχρονα"_s) + u": "_s + second};
    }
    case SettingsSubPage::Kind::relay:
        return {t(u"Παραγγελίες από Viber / WhatsApp"_s),
                s.relayUrl.isEmpty()
                    ? t(u"Από το Viber και το WhatsApp της εταιρείας, μαζί με τα email. Ή: στο Viber παρατεταμένα στο μήνυμα → Κοινοποίηση → Tallibo."_s)
                    : t(u"Συνδεδεμένο"_s)};
    case SettingsSubPage::Kind::ai: {
        QStringList uses;
        if (s.aiOcr)
            uses.append(t(u"φωτογραφίες"_s));
        if (s.aiAssistant)
            uses.append(t(u"βοηθός"_s));
        return {t(u"AI στο internet"_s),
                uses.isEmpty() ? t(u"Ανάγνωση φωτογραφιών παραγγελιών και βοηθός, με κλειδί API"_s)
                               : platform::ai::providerName(s.aiProvider) + u" · "_s + uses.join(u", "_s)};
    }
    case SettingsSubPage::Kind::pylon: {
        QString shown = t(u"Η παραγγελία μπαίνει κατευθείαν στο ERP, χωρίς Excel (Connectivity API)."_s);
        if (state.pylonReady())
            shown = state.pylonBridge() ? t(u"Σενάρια βάσης (μέσω Corvana)"_s)
                                        : order_intake::trf(u"Συνδεδεμένο: {0}"_s, {s.pylon.value(u"pylon_url"_s)});
        return {t(u"Σύνδεση με Pylon (προαιρετικό)"_s), shown};
    }
    }
    return {};
}

QString entryIcon(SettingsSubPage::Kind kind)
{
    static const QStringList icons = {u"mail"_s, u"forum"_s, u"auto_awesome"_s, u"storage"_s};
    return icons.value(int(kind));
}

} // namespace

SettingsSubPage::SettingsSubPage(AppState &state, Kind kind, QWidget *parent)
    : platform::ui::Page(parent)
    , m_form(new SettingsForm(state, this))
{
    setObjectName(u"settingsSubPage"_s);
    const TitledColumn frame = titledColumn(this, u"arrow_back"_s, t(u"Πίσω"_s), entryHeading(kind), {}, [this] { finish(); });
    QVBoxLayout *rows = listContent(scrollList(frame.column));
    {
        const settings_kit::StackedRows stacked;
        switch (kind) {
        case Kind::mail:
            rows->addWidget(new MailSection(*m_form));
            break;
        case Kind::relay:
            rows->addWidget(new RelaySection(*m_form));
            break;
        case Kind::ai:
            rows->addWidget(new AiSection(*m_form));
            break;
        case Kind::pylon:
            rows->addWidget(new PylonSection(*m_form));
            break;
        }
    }
    settings_kit::wrapTexts(rows->parentWidget());
    QPushButton *saveButton = settings_kit::button(t(u"Αποθήκευση"_s), u"filled"_s);
    saveButton->setObjectName(u"page-save"_s);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    // Always in reach, above the list.
    frame.bar->addWidget(saveButton);
    rows->addStretch(1);
    connect(m_form, &SettingsForm::changed, saveButton, [this, saveButton] { saveButton->setEnabled(!m_form->busy()); });
    connect(m_form, &SettingsForm::message, this, [this](const QString &text) { platform::ui::MessageBar::show(this, text); });
    connect(&state, &AppState::changed, m_form, &SettingsForm::changed);
}

QCoro::Task<> SettingsSubPage::save()
{
    const QPointer<SettingsSubPage> self(this);
    const bool saved = co_await m_form->save();
    if (self && saved)
        finish();
}

SettingsPage::SettingsPage(AppState &state, QWidget *parent)
    : platform::ui::Page(parent)
    , m_state(state)
    , m_scroll(nullptr)
{
    setObjectName(u"settingsPage"_s);
    const TitledColumn frame =
        titledColumn(this, u"arrow_back"_s, t(u"Πίσω"_s), t(u"Ρυθμίσεις"_s), {}, [this] { leave(); });
    auto *help = new platform::ui::IconButton(u"help_outline"_s, t(u"Βοηθός"_s));
    help->setObjectName(u"settings-help"_s);
    connect(help, &QAbstractButton::clicked, this, [this] {
        ScreenRegistry::instance().open(Screen::help, {this, &m_state, QString(), {}, std::nullopt});
    });
    frame.bar->addWidget(help);
    m_scroll = scrollList(frame.column);
    build();
    connect(&OrderI18n::instance(), &OrderI18n::changed, this, &SettingsPage::build);
}

void SettingsPage::build()
{
    // A form made before a sub-page wrote would write its old values back.
    if (m_form)
        m_form->deleteLater();
    m_form = new SettingsForm(m_state, this);
    m_written = m_form->draft();
    connect(m_form, &SettingsForm::changed, this, [this] {
        if (!m_form->busy())
            write();
    });
    connect(m_form, &SettingsForm::message, this, [this](const QString &text) { platform::ui::MessageBar::show(this, text); });
    connect(&m_state, &AppState::changed, m_form, &SettingsForm::changed);

    QVBoxLayout *rows = listContent(m_scroll);
    const settings_kit::StackedRows stacked;
    rows->addWidget(new LanguagePicker(m_state));
    rows->addWidget(new FilesSection(*m_form));
    rows->addWidget(entries(SettingsSubPage::Kind::mail));
    rows->addWidget(entries(SettingsSubPage::Kind::relay));
    rows->addWidget(entries(SettingsSubPage::Kind::pylon));
    for (QWidget *section : std::initializer_list<QWidget *>{new OfficeSection(*m_form), new ExportSection(*m_form),
                                                             new BackupSection(*m_form), new AppearanceSection(*m_form)})
        rows->addWidget(section);
    QWidget *ai = entries(SettingsSubPage::Kind::ai);
    rows->addWidget(ai);
    auto *aiLog = new platform::ui::ListEntry(u"history"_s, t(u"Τι στάλθηκε στο AI"_s),
                                              t(u"Ό,τι έφυγε προς AI στο internet, χωρίς προσωπικά στοιχεία"_s));
    aiLog->setObjectName(u"open-ai-log"_s);
    connect(aiLog, &QAbstractButton::clicked, this, [this] {
        ScreenRegistry::instance().open(Screen::aiLog, {this, &m_state, QString(), {}, std::nullopt});
    });
    ai->layout()->addWidget(aiLog);
    rows->addWidget(new AboutSection(*m_form));
    rows->addStretch(1);
    settings_kit::wrapTexts(rows->parentWidget());
}

QWidget *SettingsPage::entries(SettingsSubPage::Kind kind)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(6);
    auto *heading = new QLabel(entryHeading(kind));
    heading->setProperty("role", u"subtitle"_s);
    layout->addWidget(heading);
    const auto [title, line] = entryTexts(kind, m_state);
    auto *entry = new platform::ui::ListEntry(entryIcon(kind), title, line);
    entry->setObjectName(entryName(kind));
    connect(entry, &QAbstractButton::clicked, this, [this, kind] { open(kind); });
    layout->addWidget(entry);
    return box;
}

QCoro::Task<> SettingsPage::open(SettingsSubPage::Kind kind)
{
    const QPointer<SettingsPage> self(this);
    co_await write();
    if (!self)
        co_return;
    // What the sub-page saves would be overwritten by this page's older copy.
    m_covered = true;
    co_await openFullPage(this, new SettingsSubPage(m_state, kind));
    if (!self)
        co_return;
    m_covered = false;
    build();
}

QCoro::Task<> SettingsPage::write()
{
    if (m_covered)
        co_return;
    if (m_writing) {
        m_again = true;
        co_return;
    }
    const QPointer<SettingsPage> self(this);
    m_writing = true;
    do {
        m_again = false;
        // Only what the user changed: the draft of settings it never touched
        // may differ from them (defaults filled in).
        const SettingsDraft draft = m_form->draft();
        const QString exportDir = m_state.outDir();
        if (applyDraft(draft, m_state.settings, exportDir) == applyDraft(m_written, m_state.settings, exportDir))
            break;
        const QPointer<SettingsForm> form(m_form);
        if (co_await form->save() && self)
            m_written = draft;
    } while (self && m_again && m_form);
    if (self)
        m_writing = false;
}

QCoro::Task<> SettingsPage::leave()
{
    const QPointer<SettingsPage> self(this);
    co_await write();
    if (self)
        finish();
}

} // namespace order_intake

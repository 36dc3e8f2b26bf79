/*
 * Builds the desktop settings dialog and rebuilds its list of sections whenever the language
 * changes. The constructor sets up the frame and the signals, translate() fills in the texts and
 * the list, and sync() mirrors the form's busy state. The sections share one SettingsForm, so an
 * unsaved edit survives a rebuild of the widgets. showDesktopSettings() creates the dialog, queues
 * the jump to a section, waits for run() and then disposes of the dialog.
 */
#include "order_intake/ui/settings/desktop_settings.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/language_picker.h"
#include "order_intake/ui/settings/data_sections.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/settings_sections.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/message_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

constexpr int panelWidth = 1000;

// The panel: at most 1000 wide, as high as the window.
class Panel : public QWidget
{
public:
    // The hint asks for more height than an ordinary window has, so the panel's height does not
    // depend on how much the list holds.
    QSize sizeHint() const override { return {panelWidth, 10000}; }
};

} // namespace

DesktopSettings::DesktopSettings(QWidget *context, AppState &state)
    : platform::ui::Overlay(context, Placement::centre, false)
    , m_form(new SettingsForm(state, this))
    , m_title(new QLabel)
    , m_close(new platform::ui::IconButton(u"close"_s, QString()))
    , m_progress(new QProgressBar)
    , m_scroll(new QScrollArea)
    , m_cancel(new QPushButton)
    , m_save(new QPushButton)
{
    setObjectName(u"desktopSettings"_s);
    setPreferredWidth(panelWidth);
    auto *content = new Panel;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(24, 12, 12, 8);
    m_title->setProperty("role", u"title"_s);
    titleBar->addWidget(m_title, 1);
    m_close->setObjectName(u"settings-close"_s);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    titleBar->addWidget(m_close);
    layout->addLayout(titleBar);

    // An empty range makes the bar a running busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(2);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);

    m_scroll->setObjectName(u"settings-list"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 10, 24, 14);
    footer->addStretch(1);
    m_cancel->setObjectName(u"settings-cancel"_s);
    m_cancel->setProperty("kind", u"text"_s);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a text field
    // could press this one and close the dialog. The save button gets the same setting.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(m_cancel);
    m_save->setObjectName(u"settings-save"_s);
    m_save->setProperty("kind", u"filled"_s);
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    footer->addWidget(m_save);
    layout->addLayout(footer);
    setContent(content);
    // Needed before anything calls section() or goTo(): both read the scroll area's widget, which
    // exists only after this first run.
    translate();
    // A new language builds the sections again over the same working copy.
    connect(&OrderI18n::instance(), &OrderI18n::changed, this, &DesktopSettings::translate);

    connect(m_form, &SettingsForm::changed, this, &DesktopSettings::sync);
    connect(m_form, &SettingsForm::message, this,
            [this](const QString &text) { platform::ui::MessageBar::show(panel(), text); });
    // What the state shows besides the working copy (the account, the lock line).
    connect(&state, &AppState::changed, m_form, &SettingsForm::changed);
    // No signal has come yet, so the bar and the save button get their first state here.
    sync();
}

void DesktopSettings::translate()
{
    m_title->setText(order_intake::tr(u"Ρυθμίσεις"_s));
    m_close->setToolTip(order_intake::tr(u"Κλείσιμο"_s));
    m_close->setAccessibleName(m_close->toolTip());
    m_cancel->setText(order_intake::tr(u"Άκυρο"_s));
    m_save->setText(order_intake::tr(u"Αποθήκευση"_s));
    // Read before the list is swapped, because the new list would otherwise start at the top.
    const int position = m_scroll->verticalScrollBar()->value();
    auto *list = new QWidget;
    auto *sections = new QVBoxLayout(list);
    sections->setContentsMargins(24, 8, 24, 24);
    sections->setSpacing(8);
    sections->addWidget(new LanguagePicker(m_form->state()));
    // This is the order on screen. The widgets start without a parent; adding them to the layout
    // makes them children of the list, which then owns them.
    for (QWidget *section : std::initializer_list<QWidget *>{
             new FilesSection(*m_form), new MailSection(*m_form), new RelaySection(*m_form), new AiSection(*m_form),
             new ExportSection(*m_form), new OfficeSection(*m_form), new BackupSection(*m_form),
             new AppearanceSection(*m_form), new PylonSection(*m_form), new AboutSection(*m_form)})
        sections->addWidget(section);
    sections->addStretch(1);
    // The old list may be the sender of the change: it goes once the change is done.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // QScrollArea deletes the widget it replaces at once, which is why the old list was taken out
    // first.
    m_scroll->setWidget(list);
    m_scroll->verticalScrollBar()->setValue(position);
}

void DesktopSettings::showEvent(QShowEvent *event)
{
    platform::ui::Overlay::showEvent(event);
    // Focus starts in the list, not on the close button.
    m_scroll->setFocus();
}

// Searches only inside the list, so an id such as "save" cannot find the footer's "settings-save"
// button.
QWidget *DesktopSettings::section(const QString &id) const
{
    return m_scroll->widget()->findChild<QWidget *>(u"settings-"_s + id);
}

void DesktopSettings::goTo(const QString &id)
{
    if (QWidget *target = section(id)) {
        // The section is a direct child of the list, so its y is also the scroll value: a section
        // at y 640 scrolls to 640, or to the bar's maximum if that is less.
        m_scroll->verticalScrollBar()->setValue(target->y());
        return;
    }
    m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
}

QCoro::Task<> DesktopSettings::save()
{
    const QPointer<DesktopSettings> self(this);
    // The dialog can be closed and deleted while the form saves, so self is tested before any
    // member is used again.
    const bool saved = co_await m_form->save();
    if (self && saved)
        accept();
}

void DesktopSettings::sync()
{
    m_progress->setVisible(m_form->busy());
    m_save->setEnabled(!m_form->busy());
}

QCoro::Task<> showDesktopSettings(QWidget *context, AppState &state, std::optional<QString> section)
{
    const QPointer<QWidget> guard(context);
    auto *dialog = new DesktopSettings(context, state);
    const QPointer<DesktopSettings> shown(dialog);
    // After the first layout, where the sections have their places.
    QTimer::singleShot(0, dialog, [shown, section] {
        if (shown && section)
            shown->goTo(*section);
    });
    // The queued jump fires while this waits. Afterwards the context or the dialog may be gone,
    // and the dialog is disposed of only if both still exist.
    co_await dialog->run();
    if (guard && shown)
        dialog->deleteLater();
}

} // namespace order_intake

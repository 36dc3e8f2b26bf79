/*
 * Lets the user choose the application's language and keeps the box in step with the saved
 * setting. A pick goes to choose(), which stores it through the state; the state's change signal
 * then leads to sync(), which refreshes the texts and the selection. sync() also undoes the
 * selection when saving fails, so the box doesn't show a language that isn't in force.
 */
#include "order_intake/ui/language_picker.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "platform/ui/icons.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

namespace order_intake {

LanguagePicker::LanguagePicker(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_icon(new QLabel)
    , m_title(new QLabel)
    , m_choice(new QComboBox)
{
    setObjectName(u"languagePicker"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    m_icon->setFixedSize(24, 24);
    layout->addWidget(m_icon);
    layout->addWidget(m_title, 1);
    m_choice->setObjectName(u"tallibo-language"_s);
    // The languages carry their own names, untranslated, so users can find theirs whatever is set.
    // The order matters: sync() selects by position, 0 for Greek and 1 for English.
    m_choice->addItem(u"Ελληνικά"_s, u"el"_s);
    m_choice->addItem(u"English"_s, u"en"_s);
    layout->addWidget(m_choice);
    m_title->setBuddy(m_choice);
    // activated is emitted only for a user's pick, even of the entry already chosen, and not when
    // sync() sets the index.
    connect(m_choice, &QComboBox::activated, this, [this](int index) { choose(index); });
    connect(&m_state, &AppState::changed, this, &LanguagePicker::sync);
    sync();
}

void LanguagePicker::sync()
{
    m_icon->setPixmap(platform::ui::icon(u"language"_s, 24, platform::ui::themeOf(this).scheme.onSurfaceVariant)
                          .pixmap(24, 24));
    m_title->setText(order_intake::tr(u"Γλώσσα εφαρμογής"_s));
    m_choice->setAccessibleName(m_title->text());
    // Keeps the box from signalling a change that merely mirrors the setting.
    const QSignalBlocker blocker(m_choice);
    m_choice->setCurrentIndex(m_state.settings.language == u"en" ? 1 : 0);
}

QCoro::Task<> LanguagePicker::choose(int index)
{
    const QString language = m_choice->itemData(index).toString();
    // Any setting other than "en" counts as Greek, as in sync(): with "fr" stored, picking Greek
    // saves nothing and picking English saves "en".
    if (language == (m_state.settings.language == u"en" ? u"en"_s : u"el"_s))
        co_return;
    // The application rebuilds with the new language: this picker may go meanwhile.
    co_await m_screen.run(m_state.setLanguage(language), platform::ui::Surface::line([this](const QString &) {
                              // The box already shows the failed pick, so it is first set back to
                              // what the settings hold.
                              sync();
                              platform::ui::MessageBar::show(
                                  this, order_intake::tr(u"Η γλώσσα δεν αποθηκεύτηκε. Δοκιμάστε ξανά."_s));
                          }));
}

} // namespace order_intake

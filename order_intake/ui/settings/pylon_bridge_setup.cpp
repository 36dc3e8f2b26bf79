/*
 * Builds a card with three alternative blocks and drives it from the PylonBridgeForm it owns.
 * Button clicks start requests on the form; the form answers with changed(), and sync() then
 * redraws everything from the form's getters: the visible block, the enabled buttons, the message,
 * the address and the value lines. The constructor must create all widgets before its first
 * sync(). A new password takes a detour through newPassword(), whose dialog has to be accepted
 * before the form is asked to reset.
 */
#include "order_intake/ui/settings/pylon_bridge_setup.h"

#include "order_intake/app/i18n.h"
#include "order_intake/ui/settings/settings_kit.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

using settings_kit::t;

namespace {

QLabel *paragraph(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

PylonBridgeSetup::PylonBridgeSetup(AppState &state, QWidget *parent)
    : QFrame(parent)
    , m_form(state)
    , m_activate(settings_kit::button(t(u"Ενεργοποίηση για το Pylon μου"_s), u"filled"_s, u"power_settings_new"_s))
    , m_lines(new QVBoxLayout)
    , m_ip(settings_kit::field())
    , m_saveIp(settings_kit::button(t(u"Αποθήκευση IP"_s)))
    , m_reset(settings_kit::button(t(u"Νέος κωδικός"_s), u"text"_s))
    , m_progress(new QProgressBar)
    , m_message(new QLabel)
{
    setObjectName(u"pylon-bridge"_s);
    setProperty("card", true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto *title = new QLabel(t(u"Σύνδεση του Pylon σας"_s));
    title->setProperty("role", u"subtitle"_s);
    layout->addWidget(title);

    // m_views is indexed by PylonBridgeForm::View: activate is 0, managed 1, values 2. The three
    // append calls must keep that order, or sync() shows the wrong block.
    auto *activate = new QWidget;
    auto *activateLayout = new QVBoxLayout(activate);
    activateLayout->setContentsMargins(0, 0, 0, 0);
    activateLayout->addWidget(paragraph(t(u"Πατήστε για να ενεργοποιηθεί η βάση της εταιρείας σας και να πάρετε τα στοιχεία για το σενάριο συνδεσιμότητας του Pylon."_s)));
    m_activate->setObjectName(u"bridge-activate"_s);
    activateLayout->addWidget(m_activate, 0, Qt::AlignLeft);
    m_views.append(activate);

    m_views.append(paragraph(t(u"Η σύνδεση έχει ρυθμιστεί από την Corvana. Για αλλαγές επικοινωνήστε μαζί μας."_s)));

    auto *values = new QWidget;
    auto *valuesLayout = new QVBoxLayout(values);
    valuesLayout->setContentsMargins(0, 0, 0, 0);
    valuesLayout->addWidget(paragraph(t(u"Στο Pylon: Συνδεσιμότητα → Βάση Δεδομένων → Σενάρια → «Σύνδεση» (MySql):"_s)));
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(2);
    valuesLayout->addLayout(m_lines);
    auto *ipLabel = new QLabel(t(u"Δημόσια IP του server του Pylon"_s));
    ipLabel->setBuddy(m_ip);
    m_ip->setObjectName(u"bridge-ip"_s);
    m_ip->setAccessibleName(ipLabel->text());
    m_ip->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_ip->setPlaceholderText(u"85.74.120.18"_s);
    valuesLayout->addSpacing(6);
    valuesLayout->addWidget(ipLabel);
    valuesLayout->addWidget(m_ip);
    valuesLayout->addWidget(settings_kit::hint(t(u"Η σύνδεση επιτρέπεται μόνο από αυτή την IP."_s), false));
    auto *buttons = new QHBoxLayout;
    m_saveIp->setObjectName(u"bridge-save-ip"_s);
    m_reset->setObjectName(u"bridge-reset"_s);
    buttons->addWidget(m_saveIp);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    valuesLayout->addLayout(buttons);
    m_views.append(values);
    for (QWidget *view : m_views)
        layout->addWidget(view);

    // A range from 0 to 0 makes the bar run without a percentage, as a request reports no
    // progress.
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(2);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    m_message->setObjectName(u"bridge-message"_s);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);

    // The returned task is dropped: a QCoro coroutine starts at once and goes on without its Task
    // object. These arguments neither give an address nor ask for a new password.
    connect(m_activate, &QPushButton::clicked, this, [this] { m_form.run(std::nullopt, false); });
    // An empty field goes out as an empty string, which run() counts as an address given, unlike
    // nullopt.
    connect(m_saveIp, &QPushButton::clicked, this, [this] { m_form.run(m_ip->text().trimmed(), false); });
    connect(m_reset, &QPushButton::clicked, this, [this] { newPassword(); });
    connect(&m_form, &PylonBridgeForm::changed, this, &PylonBridgeSetup::sync);
    // The form has not emitted changed() yet, so the first state is drawn by hand.
    sync();
}

QCoro::Task<> PylonBridgeSetup::newPassword()
{
    // The card can be destroyed while the dialog waits. The dialog is its child and goes with it,
    // so after the await neither may be touched unless self still holds.
    const QPointer<PylonBridgeSetup> self(this);
    auto *dialog = new platform::ui::Dialog(this, t(u"Νέος κωδικός"_s));
    dialog->setText(t(u"Ο παλιός κωδικός σταματά να δουλεύει. Θα χρειαστεί να βάλετε τον νέο στη «Σύνδεση» του σεναρίου στο Pylon."_s));
    dialog->addAction(t(u"Άκυρο"_s), QDialog::Rejected);
    dialog->addAction(t(u"Νέος κωδικός"_s), QDialog::Accepted, true);
    const int answer = co_await dialog->run();
    if (!self)
        co_return;
    dialog->deleteLater();
    // Nothing of the card is used after this await, so self needs no second check.
    if (answer == QDialog::Accepted)
        co_await m_form.run(std::nullopt, true);
}

void PylonBridgeSetup::sync()
{
    const bool busy = m_form.busy();
    for (int i = 0; i < m_views.size(); ++i)
        m_views.at(i)->setVisible(i == int(m_form.view()));
    m_activate->setEnabled(!busy);
    m_saveIp->setEnabled(!busy);
    m_reset->setEnabled(!busy);
    settings_kit::paintIcon(m_activate);
    m_progress->setVisible(busy);
    m_message->setText(m_form.message());
    m_message->setVisible(!m_form.message().isEmpty());
    // An address the server answered replaces what the field shows.
    if (m_form.ip() != m_answeredIp) {
        // Comparing with the last answered address, not with the field, protects what the user is
        // typing: a sync() caused by the busy state finds the same address and leaves the text
        // alone.
        m_answeredIp = m_form.ip();
        m_ip->setText(m_answeredIp);
    }

    // The value lines, rebuilt from the last answer.
    while (QLayoutItem *item = m_lines->takeAt(0)) {
        // takeAt() hands over the item, and deleting a layout item does not delete its widget, so
        // both are deleted here. The labels and the button inside go with the line widget.
        delete item->widget();
        delete item;
    }
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    for (const auto &[label, value] : m_form.lines()) {
        auto *line = new QWidget;
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        auto *name = new QLabel(label);
        name->setFixedWidth(130);
        name->setWordWrap(true);
        lineLayout->addWidget(name);
        auto *shown = new QLabel(value);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // lines() marks the password by its label alone, so both sides must take it from
        // passwordLabel(); another text would lose the bold font and the warning.
        const bool password = label == order_intake::passwordLabel();
        if (password) {
            QFont bold = shown->font();
            bold.setBold(true);
            shown->setFont(bold);
        }
        lineLayout->addWidget(shown);
        auto *copy = new platform::ui::IconButton(u"content_copy"_s, t(u"Αντιγραφή"_s));
        // The lambda holds its own copy of value, because the list from lines() no longer exists
        // when the click comes.
        connect(copy, &QAbstractButton::clicked, this, [this, value] {
            QGuiApplication::clipboard()->setText(value);
            platform::ui::MessageBar::show(this, t(u"Αντιγράφηκε"_s));
        });
        lineLayout->addWidget(copy);
        if (password) {
            // The next successful answer without a password removes this line, even when the
            // request only stored an address.
            auto *warning = new QLabel(t(u"Αντιγράψτε τον τώρα: δεν θα ξαναφανεί."_s));
            warning->setObjectName(u"bridge-password-warning"_s);
            platform::ui::setInk(warning, platform::ui::Ink::error);
            lineLayout->addWidget(warning);
        }
        lineLayout->addStretch(1);
        m_lines->addWidget(line);
    }
}

} // namespace order_intake

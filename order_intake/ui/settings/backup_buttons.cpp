/*
 * Takes the user through making a backup or bringing one back, as a chain of questions any of
 * which can end the run. The steps are coroutines that wait on dialogs, so after each question
 * they test a QPointer to the buttons before touching a member again. The work itself belongs to
 * the state's BackupRunner. Its changed signal comes back to sync, so buttons on several screens
 * of one state lock and unlock together. Messages go to a bar over the buttons.
 */
#include "order_intake/ui/settings/backup_buttons.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/help/chat.h"
#include "order_intake/ui/settings/backup_runner.h"
#include "order_intake/ui/settings/settings_kit.h"
#include "order_intake/ui/settings/system_dialogs.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/screen_context.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace order_intake {

namespace {

// Applied in show, so results and the texts that come through shownHere stay equally long.
constexpr auto messageTime = 6s;
const QString backupExtension = u"tldata"_s;

} // namespace

QCoro::Task<int> runDialog(platform::ui::Overlay *overlay)
{
    // Turns null if the overlay is destroyed during the wait, for example together with its
    // parent; the plain pointer would then dangle.
    const QPointer<platform::ui::Overlay> guard(overlay);
    const int result = co_await overlay->run();
    // deleteLater leaves the deletion to the event loop, because the overlay may still be on the
    // call stack that resumed this coroutine.
    if (guard)
        guard->deleteLater();
    co_return result;
}

// Builds one field for restore and two for create. m_second stays null in restore mode, so code
// that uses it has to test the mode or the pointer first.
BackupPasswordDialog::BackupPasswordDialog(QWidget *context, Mode mode)
    : platform::ui::Dialog(context,
                           order_intake::tr(mode == Mode::create ? u"Κωδικός για το αντίγραφο"_s
                                                                 : u"Κωδικός του αντιγράφου"_s))
    , m_mode(mode)
    , m_first(settings_kit::field(order_intake::passwordLabel(), true))
    , m_error(settings_kit::errorLine())
{
    setObjectName(u"backupPassword"_s);
    setPreferredWidth(420);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (mode == Mode::create) {
        auto *warning = new QLabel(
            order_intake::tr(u"Χωρίς αυτόν τον κωδικό το αντίγραφο ΔΕΝ ανοίγει. Γράψτε τον κάπου ασφαλές."_s));
        warning->setWordWrap(true);
        layout->addWidget(warning);
    }
    m_first->setObjectName(u"backup-password"_s);
    m_first->setAccessibleName(order_intake::passwordLabel());
    layout->addWidget(m_first);
    m_error->setObjectName(u"backup-password-error"_s);
    layout->addWidget(m_error);
    if (mode == Mode::create) {
        m_second = settings_kit::field(order_intake::tr(u"Ξανά ο κωδικός"_s), true);
        m_second->setObjectName(u"backup-password-again"_s);
        m_second->setAccessibleName(order_intake::tr(u"Ξανά ο κωδικός"_s));
        layout->addWidget(m_second);
    }
    // Hidden with "•".
    for (QLineEdit *field : {m_first, m_second}) {
        // The second entry of the list is null in restore mode.
        if (field)
            field->setProperty("secret", true);
    }
    setBody(body);
    addAction(order_intake::tr(u"Άκυρο"_s), QDialog::Rejected)->setObjectName(u"backup-cancel"_s);
    addAction(u"OK"_s, QDialog::Accepted, true)->setObjectName(u"backup-ok"_s);
    m_first->setFocus();
}

QString BackupPasswordDialog::password() const
{
    return m_first->text();
}

// Leaving without the base call keeps the dialog open. With "abcde" in create mode the length
// check fails, the error line gets its text and the user can type on. Cancelling and restore mode
// go straight to the base.
void BackupPasswordDialog::done(int result)
{
    if (result == QDialog::Accepted && m_mode == Mode::create) {
        const QString problem = backupPasswordProblem(m_first->text(), m_second->text());
        // Set even when there is no problem, which clears the message of an earlier try.
        m_error->setText(problem);
        if (!problem.isEmpty())
            return;
    }
    platform::ui::Dialog::done(result);
}

BackupButtons::BackupButtons(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_create(settings_kit::button(order_intake::tr(u"Δημιουργία αντιγράφου…"_s), u"filled"_s, u"backup"_s))
    , m_restore(settings_kit::button(order_intake::tr(u"Επαναφορά από αρχείο…"_s), QString(), u"restore"_s))
    , m_progress(new QProgressBar)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(buttons, 8);
    m_create->setObjectName(u"backup-create"_s);
    m_restore->setObjectName(u"backup-restore"_s);
    flow->addWidget(m_create);
    flow->addWidget(m_restore);
    layout->addWidget(buttons);
    m_progress->setObjectName(u"backup-progress"_s);
    // Equal minimum and maximum make Qt show a moving busy bar instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(2);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    connect(m_create, &QPushButton::clicked, this, [this] { create(); });
    connect(m_restore, &QPushButton::clicked, this, [this] { restore(); });
    // The runner lives with the state and can outlast these buttons; with this as the receiver Qt
    // drops the connection when they go.
    connect(&BackupRunner::of(state), &BackupRunner::changed, this, &BackupButtons::sync);
    // A backup may already be running when the page opens, and changed was emitted before the
    // connection existed.
    sync();
}

void BackupButtons::sync()
{
    const bool busy = BackupRunner::of(m_state).busy();
    m_create->setEnabled(!busy);
    m_restore->setEnabled(!busy);
    m_progress->setVisible(busy);
    settings_kit::paintIcon(m_create);
    settings_kit::paintIcon(m_restore);
}

void BackupButtons::show(const QString &text)
{
    platform::ui::MessageBar::show(this, text, std::nullopt, messageTime);
}

// The result tells "no answer" from an answer: nullopt when the dialog was closed otherwise, the
// text when it was accepted. In restore mode that text is not checked here.
QCoro::Task<std::optional<QString>> BackupButtons::askPassword(BackupPasswordDialog::Mode mode)
{
    auto *dialog = new BackupPasswordDialog(this, mode);
    const QPointer<BackupPasswordDialog> guard(dialog);
    const int result = co_await dialog->run();
    std::optional<QString> password;
    // The text is read while the dialog still exists, before its deletion is scheduled.
    if (guard) {
        if (result == QDialog::Accepted)
            password = guard->password();
        guard->deleteLater();
    }
    co_return password;
}

QCoro::Task<bool> BackupButtons::confirmRestore()
{
    auto *dialog = new platform::ui::Dialog(this, order_intake::tr(u"Επαναφορά αντιγράφου"_s));
    dialog->setObjectName(u"restoreConfirm"_s);
    dialog->setText(order_intake::tr(
        u"Τα σημερινά δεδομένα της εφαρμογής (ρυθμίσεις, «μάθηση», στατιστικά, αρχεία ERP) αντικαθίστανται από αυτά του αντιγράφου. Συνέχεια;"_s));
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), QDialog::Rejected)->setObjectName(u"restore-cancel"_s);
    dialog->addAction(order_intake::tr(u"Συνέχεια"_s), QDialog::Accepted, true)->setObjectName(u"restore-go"_s);
    // Every result other than Accepted counts as a refusal.
    co_return co_await runDialog(dialog) == QDialog::Accepted;
}

// Asks for the password, on a desktop also for the folder, and then hands both to the runner.
// Closing either question ends it before anything is written.
QCoro::Task<> BackupButtons::create()
{
    const QPointer<BackupButtons> self(this);
    const std::optional<QString> password = co_await askPassword(BackupPasswordDialog::Mode::create);
    if (!self || !password)
        co_return;
    // Stays unset off the desktop; the runner then returns no message and the callback below shows
    // nothing.
    std::optional<QString> folder;
    if (m_state.desktop) {
        const QString chosen = systemDialogs().folder(
            this, order_intake::tr(u"Πού να αποθηκευτεί το αντίγραφο (π.χ. USB)"_s), QString());
        if (!self || chosen.isEmpty())
            co_return;
        folder = chosen;
    }
    co_await m_screen.run<std::optional<QString>>(
        BackupRunner::of(m_state).create(*password, folder),
        [this](const std::optional<QString> &message) {
            if (message)
                show(*message);
        },
        shownHere());
}

platform::ui::Surface BackupButtons::shownHere()
{
    return platform::ui::Surface::line([this](const QString &text) { show(text); });
}

// The order is consent, file, password. The file is not opened until the runner has all the
// answers, so a missing file is reported only after the password was typed.
QCoro::Task<> BackupButtons::restore()
{
    const QPointer<BackupButtons> self(this);
    const bool confirmed = co_await confirmRestore();
    if (!self || !confirmed)
        co_return;
    const QString path = systemDialogs().openFile(
        this, order_intake::trf(u"Αντίγραφο ασφαλείας (.{0})"_s, {backupExtension}), QString());
    if (!self || path.isEmpty())
        co_return;
    const std::optional<QString> password = co_await askPassword(BackupPasswordDialog::Mode::restore);
    if (!self || !password)
        co_return;
    co_await m_screen.run<QString>(BackupRunner::of(m_state).restore(path, *password),
                                   [this](const QString &message) { show(message); }, shownHere());
}

} // namespace order_intake

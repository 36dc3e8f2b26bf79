/*
 * Looks for a newer release, offers it in a dialog and installs it from there. The dialog's state
 * is m_installing, m_progress and m_error; install(), its progress callback and installEnded()
 * change them and then call sync(), which brings the buttons, the bar and the error line in step.
 * While m_installing is set done() refuses to close, so the flag has to fall before the dialog can
 * end. The coroutines hold widgets by QPointer, since these may be gone when a wait returns.
 */
#include "order_intake/ui/settings/update_dialog.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/settings/backup_buttons.h"
#include "order_intake/ui/settings/settings_kit.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/screen_context.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

constexpr int progressSteps = 1000;

QString version()
{
    return QString(appVersion);
}

} // namespace

UpdateDialog::UpdateDialog(QWidget *context, AppState &state, AppUpdate update)
    : platform::ui::Dialog(context, order_intake::trf(u"Νέα έκδοση {0}"_s, {update.version}), false)
    , m_state(state)
    , m_update(std::move(update))
    , m_bar(new QProgressBar)
    , m_errorLine(settings_kit::errorLine())
{
    setObjectName(u"updateDialog"_s);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(order_intake::trf(u"Έχετε την {0}."_s, {version()})));
    if (!m_update.notes.isEmpty()) {
        auto *notes = new QLabel(m_update.notes);
        notes->setObjectName(u"update-notes"_s);
        notes->setWordWrap(true);
        layout->addWidget(notes);
    }
    auto *kept = new QLabel(order_intake::tr(u"Οι ρυθμίσεις και τα δεδομένα σας μένουν όπως είναι."_s));
    kept->setWordWrap(true);
    layout->addWidget(kept);
    m_bar->setObjectName(u"update-progress"_s);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    // Its place is kept while hidden: the dialog does not grow when installing starts.
    QSizePolicy keep = m_bar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_bar->setSizePolicy(keep);
    layout->addWidget(m_bar);
    m_errorLine->setObjectName(u"update-error"_s);
    layout->addWidget(m_errorLine);
    setBody(body);
    m_later = addAction(order_intake::tr(u"Αργότερα"_s), QDialog::Rejected);
    m_later->setObjectName(u"update-later"_s);
    tipped(m_later->text(), m_later);
    m_install = addAction(order_intake::tr(u"Ενημέρωση"_s), QDialog::Accepted, true);
    m_install->setObjectName(u"update-install"_s);
    tipped(m_install->text(), m_install);
    // The install button installs; the dialog closes when the installation returns.
    disconnect(m_install, &QPushButton::clicked, this, nullptr);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited.
    connect(m_install, &QPushButton::clicked, this, [this] { install(); });
    sync();
}

void UpdateDialog::sync()
{
    m_later->setEnabled(!m_installing);
    m_install->setEnabled(!m_installing);
    m_bar->setVisible(m_installing);
    // A report of 0.25 becomes 250 of 1000 steps. Before the first report the range 0 to 0 makes
    // the bar show a busy animation instead of a value.
    if (m_progress) {
        m_bar->setRange(0, progressSteps);
        m_bar->setValue(int(std::lround(*m_progress * progressSteps)));
    } else {
        m_bar->setRange(0, 0);
    }
    m_errorLine->setText(m_error);
}

void UpdateDialog::done(int result)
{
    // A call during the installation is dropped, not postponed: nothing closes the dialog later on
    // its account.
    if (!m_installing)
        platform::ui::Dialog::done(result);
}

QCoro::Task<> UpdateDialog::install()
{
    // A second call while one is running ends here, so two installations never overlap in this
    // dialog.
    if (m_installing)
        co_return;
    m_installing = true;
    // Clears what a failed attempt left behind, so a retry starts with the busy bar and no error.
    m_progress.reset();
    m_error.clear();
    sync();
    // The callback may outlive the dialog; a report that comes after its destruction is then
    // ignored.
    const QPointer<UpdateDialog> self(this);
    const auto report = [self](double fraction) {
        if (!self)
            return;
        // Keeps the value within the bar's range: a report of 1.2 counts as 1.0.
        self->m_progress = std::clamp(fraction, 0.0, 1.0);
        self->sync();
    };
    co_await m_screen.run(m_state.installUpdate(m_update, report), [this] { installEnded(true); },
                          platform::ui::Surface::line([this](const QString &failure) {
                              // The text is stored before installEnded(), whose sync() puts it on
                              // the error line.
                              m_error = failure;
                              installEnded(false);
                          }));
}

void UpdateDialog::installEnded(bool installed)
{
    // Must come before done(), which would otherwise ignore the call and leave the dialog open.
    m_installing = false;
    sync();
    if (installed)
        done(QDialog::Accepted);
}

QCoro::Task<> showUpdateDialog(QWidget *context, AppState &state, AppUpdate update)
{
    co_await runDialog(new UpdateDialog(context, state, std::move(update)));
}

QCoro::Task<> checkAndShowUpdate(QWidget *context, AppState &state, UpdateChannel channel)
{
    // The screen can be closed while the check is awaited; messages are then skipped and no dialog
    // is opened.
    const QPointer<QWidget> screen(context);
    const auto message = [screen](const QString &text) {
        if (screen)
            platform::ui::MessageBar::show(screen, text);
    };
    std::optional<AppUpdate> found;
    // A failure ends here as a message, so the awaiting caller sees a normal completion.
    try {
        found = co_await state.checkForUpdate(std::move(channel));
    } catch (...) {
        message(platform::ui::failureText(std::current_exception()));
        co_return;
    }
    if (!screen)
        co_return;
    if (!found) {
        message(order_intake::trf(u"Έχετε την τελευταία έκδοση ({0})."_s, {version()}));
        co_return;
    }
    co_await showUpdateDialog(context, state, *found);
}

QCoro::Task<> checkAndShowUpdate(QWidget *context, AppState &state)
{
    co_await checkAndShowUpdate(context, state, UpdateChannel::standard());
}

} // namespace order_intake

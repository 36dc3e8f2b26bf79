#pragma once

#include "order_intake/app/update.h"
#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace order_intake {

class AppState;

// Offers a newer release and installs it with a progress bar; a failed
// installation stays in the dialog as its error, with both buttons back.
class UpdateDialog : public platform::ui::Dialog
{
    Q_OBJECT

public:
    UpdateDialog(QWidget *context, AppState &state, AppUpdate update);

    QCoro::Task<> install();
    bool installing() const { return m_installing; }
    // The reported fraction; nothing until the first report.
    std::optional<double> progress() const { return m_progress; }
    // Stays open while installing (Escape included), unless the installation closes it.
    void done(int result) override;

private:
    void sync();
    // The installation ended; a finished one closes the dialog.
    void installEnded(bool installed);

    AppState &m_state;
    AppUpdate m_update;
    bool m_installing = false;
    std::optional<double> m_progress;
    QString m_error;
    QProgressBar *m_bar;
    QLabel *m_errorLine;
    QPushButton *m_later;
    QPushButton *m_install;
    platform::ui::ScreenContext m_screen{this};
};

// Opens the dialog for the release; completes when it closes.
QCoro::Task<> showUpdateDialog(QWidget *context, AppState &state, AppUpdate update);

// Checks the channel for a newer release: the up-to-date message, or the
// dialog; a failed check shows its text. Completes when all is done.
QCoro::Task<> checkAndShowUpdate(QWidget *context, AppState &state, UpdateChannel channel);
QCoro::Task<> checkAndShowUpdate(QWidget *context, AppState &state);

} // namespace order_intake

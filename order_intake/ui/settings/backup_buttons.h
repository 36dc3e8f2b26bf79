#pragma once

#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace order_intake {

class AppState;

// The password of a backup: a new one typed twice (create) or the one of a
// file (restore). OK closes with the text only when the new one passes
// backupPasswordProblem; the problem shows under the first field.
class BackupPasswordDialog : public platform::ui::Dialog
{
    Q_OBJECT

public:
    enum class Mode { create, restore };

    BackupPasswordDialog(QWidget *context, Mode mode);

    QString password() const;
    void done(int result) override;

private:
    Mode m_mode;
    QLineEdit *m_first;
    QLineEdit *m_second = nullptr;
    QLabel *m_error;
};

// Creating and restoring the backup of all the data, with a thin progress bar
// while one runs; both buttons wait while it does (BackupRunner).
class BackupButtons : public QWidget
{
    Q_OBJECT

public:
    explicit BackupButtons(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<> create();
    QCoro::Task<> restore();

private:
    void sync();
    void show(const QString &text);
    // The message bar over these buttons, for as long as backup messages stay.
    platform::ui::Surface shownHere();
    // The password the dialog answers; nothing when it was closed otherwise.
    QCoro::Task<std::optional<QString>> askPassword(BackupPasswordDialog::Mode mode);
    QCoro::Task<bool> confirmRestore();

    AppState &m_state;
    QPushButton *m_create;
    QPushButton *m_restore;
    QProgressBar *m_progress;
    platform::ui::ScreenContext m_screen{this};
};

// Runs the overlay and deletes it once it closed; its result.
QCoro::Task<int> runDialog(platform::ui::Overlay *overlay);

} // namespace order_intake

#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace order_intake {

class AppState;

// What keeps a new backup password from being used: fewer than 6 characters,
// only blanks (the file holds every stored secret), or a second field that
// differs; empty when nothing does. The password is used as typed.
QString backupPasswordProblem(const QString &password, const QString &again);

// The backups of one state, one at a time: while a backup is made or restored
// no other starts, whichever screen asks. One per state, its child.
class BackupRunner : public QObject
{
    Q_OBJECT

public:
    static BackupRunner &of(AppState &state);

    bool busy() const { return m_busy; }

    // AppState::exportBackup; the message for the user: "Αποθηκεύτηκε: {0}"
    // with the path written into a folder, nothing when it was handed on.
    QCoro::Task<std::optional<QString>> create(QString password, std::optional<QString> folder);
    // Reads the file and restores it; the message for the user, with the
    // backup's date when it has one.
    QCoro::Task<QString> restore(QString path, QString password);

Q_SIGNALS:
    void changed();

private:
    explicit BackupRunner(AppState &state);
    // Runs the work as the one backup operation; its message.
    QCoro::Task<QString> runAlone(std::function<QCoro::Task<QString>()> work);
    // Marks the runner busy; throws platform::AppError when an operation already runs.
    void start();
    void finish();

    AppState &m_state;
    bool m_busy = false;
};

} // namespace order_intake

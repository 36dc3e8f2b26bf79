/*
 * Runs the backup work of a state so that two operations never overlap. Both public operations
 * wrap their work in a function and pass it to runAlone, which sets the busy flag, waits, clears
 * the flag and hands on the message or the exception. The buttons follow the flag through changed.
 */
#include "order_intake/ui/settings/backup_runner.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "platform/concurrency/off_thread.h"
#include "platform/errors/app_error.h"
#include "platform/storage/io_files.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

constexpr qsizetype minimumPassword = 6;
const char *const runnerName = "backupRunner";

QString savedMessage(const QString &path)
{
    return order_intake::trf(u"Αποθηκεύτηκε: {0}"_s, {path});
}

QString restoredMessage(const QString &date)
{
    // The blank before the date belongs to this fragment, so without a date the sentence ends
    // cleanly at its full stop.
    const QString when = date.isEmpty() ? QString() : order_intake::trf(u" της {0}"_s, {date});
    return order_intake::trf(u"Έγινε επαναφορά του αντιγράφου{0}."_s, {when});
}

} // namespace

// The first failing check wins: five blanks give the length message, six blanks the one about
// blanks.
QString backupPasswordProblem(const QString &password, const QString &again)
{
    if (password.size() < minimumPassword)
        return order_intake::tr(u"Τουλάχιστον 6 χαρακτήρες."_s);
    if (password.trimmed().isEmpty())
        return order_intake::tr(u"Ο κωδικός δεν μπορεί να είναι μόνο κενά."_s);
    if (password != again)
        return order_intake::tr(u"Οι δύο κωδικοί δεν είναι ίδιοι."_s);
    return {};
}

// As a child of the state the runner is deleted with it, and of can find it by name.
BackupRunner::BackupRunner(AppState &state)
    : QObject(&state)
    , m_state(state)
{
    setObjectName(QString::fromLatin1(runnerName));
}

BackupRunner &BackupRunner::of(AppState &state)
{
    if (auto *runner = state.findChild<BackupRunner *>(QString::fromLatin1(runnerName), Qt::FindDirectChildrenOnly))
        return *runner;
    return *new BackupRunner(state);
}

void BackupRunner::start()
{
    if (m_busy)
        throw platform::AppError(order_intake::tr(u"Ένα αντίγραφο ασφαλείας είναι ήδη σε εξέλιξη."_s));
    m_busy = true;
    Q_EMIT changed();
}

void BackupRunner::finish()
{
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<QString> BackupRunner::runAlone(std::function<QCoro::Task<QString>()> work)
{
    // Stays outside the try: if another operation is running, this throws, and finish must not
    // clear that one's flag.
    start();
    const QPointer<BackupRunner> self(this);
    QString message;
    std::exception_ptr failure;
    try {
        message = co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the rethrow, so a failed backup also frees the buttons.
    if (self)
        finish();
    if (failure)
        std::rethrow_exception(failure);
    co_return message;
}

QCoro::Task<std::optional<QString>> BackupRunner::create(QString password, std::optional<QString> folder)
{
    AppState &state = m_state;
    // The captures live in the function object, not in the coroutine's frame. runAlone keeps its
    // own copy until the work has ended.
    const auto backup = [&state, password, folder]() -> QCoro::Task<QString> {
        const QString written = co_await state.exportBackup(password, folder);
        co_return folder ? savedMessage(written) : QString();
    };
    const QString message = co_await runAlone(backup);
    co_return message.isEmpty() ? std::nullopt : std::optional(message);
}

QCoro::Task<QString> BackupRunner::restore(QString path, QString password)
{
    AppState &state = m_state;
    const auto restoring = [&state, path, password]() -> QCoro::Task<QString> {
        // Reading runs off the calling thread, so a large file or a slow drive does not freeze the
        // window.
        auto reading = platform::offThread([path] { return platform::io_files::read(path); });
        const std::optional<QByteArray> bytes = (co_await reading).take();
        if (!bytes)
            throw platform::AppError(order_intake::trf(u"Το αρχείο δεν βρέθηκε: {0}"_s, {path}));
        const QString date = co_await state.restoreBackup(*bytes, password);
        co_return restoredMessage(date);
    };
    co_return co_await runAlone(restoring);
}

} // namespace order_intake

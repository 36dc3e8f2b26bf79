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
    const QString when = date.isEmpty() ? QString() : order_intake::trf(u" της {0}"_s, {date});
    return order_intake::trf(u"Έγινε επαναφορά του αντιγράφου{0}."_s, {when});
}

} // namespace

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

QCoro::Task<std::optional<QString>> BackupRunner::create(QString password, std::optional<QString> folder)
{
    start();
    const QPointer<BackupRunner> self(this);
    std::optional<QString> message;
    std::exception_ptr failure;
    try {
        const QString written = co_await m_state.exportBackup(std::move(password), folder);
        if (folder)
            message = savedMessage(written);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        finish();
    if (failure)
        std::rethrow_exception(failure);
    co_return message;
}

QCoro::Task<QString> BackupRunner::restore(QString path, QString password)
{
    start();
    const QPointer<BackupRunner> self(this);
    QString message;
    std::exception_ptr failure;
    try {
        auto reading = platform::offThread([path] { return platform::io_files::read(path); });
        const std::optional<QByteArray> bytes = (co_await reading).take();
        if (!bytes)
            throw platform::AppError(order_intake::trf(u"Το αρχείο δεν βρέθηκε: {0}"_s, {path}));
        if (!self)
            co_return QString();
        const QString date = co_await m_state.restoreBackup(*bytes, std::move(password));
        message = restoredMessage(date);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        finish();
    if (failure)
        std::rethrow_exception(failure);
    co_return message;
}

} // namespace order_intake

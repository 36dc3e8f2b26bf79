#include "platform/storage/keychain_secret_store.h"

#include <QCoro/QCoroSignal>
#include <QScopedPointer>
#include <qt6keychain/keychain.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

template<typename Job>
using JobPointer = QScopedPointer<Job, QScopedPointerDeleteLater>;

// Runs the job and waits for it; the job is deleted by its owner afterwards.
QCoro::Task<> run(QKeychain::Job &job, QString key)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(std::move(key));
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

SecretStoreError storeError(const QKeychain::Job &job)
{
    return SecretStoreError(u"Η ασφαλής αποθήκη κωδικών δεν απάντησε: "_s + job.errorString());
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    JobPointer<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    co_await run(*job, std::move(key));
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        throw storeError(*job);
    }
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString secret)
{
    JobPointer<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setTextData(secret);
    co_await run(*job, std::move(key));
    if (job->error() != QKeychain::NoError)
        throw storeError(*job);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    JobPointer<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    co_await run(*job, std::move(key));
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw storeError(*job);
}

} // namespace platform

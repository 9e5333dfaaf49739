/*
 * Each operation builds a QtKeychain job for the key under the service name, connects the job's
 * finished signal to a handler that turns the job's error into the caller's callback, and starts
 * the job. The callback therefore runs later, once the job is done, never during the call itself.
 * Read tells a missing entry apart from other failures; remove counts a missing entry as removed.
 */
#include "KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

namespace kovela {

namespace {

const QString serviceName = QStringLiteral("Kovela");

template <typename Job> Job *makeJob(const QString &key)
{
    auto *job = new Job(serviceName);
    // The job deletes itself once it has finished, so no owner keeps it and its pointer is read
    // only inside the finished handler.
    job->setAutoDelete(true);
    // Without a Secret Service the job fails instead of writing the secret in plain text.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

void KeychainSecretStore::read(
    const QString &key, std::function<void(ReadStatus status, const QString &secret, const QString &errorText)> done)
{
    auto *job = makeJob<QKeychain::ReadPasswordJob>(key);
    QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)] {
        // Only EntryNotFound becomes notFound; every other error becomes failed, with the job's
        // own error text.
        switch (job->error()) {
        case QKeychain::NoError:
            done(ReadStatus::found, job->textData(), {});
            return;
        case QKeychain::EntryNotFound:
            done(ReadStatus::notFound, {}, {});
            return;
        default:
            done(ReadStatus::failed, {}, job->errorString());
        }
    });
    job->start();
}

void KeychainSecretStore::write(const QString &key, const QString &secret,
                                std::function<void(bool stored, const QString &errorText)> done)
{
    auto *job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(secret);
    QObject::connect(job, &QKeychain::Job::finished,
                     [job, done = std::move(done)] { done(job->error() == QKeychain::NoError, job->errorString()); });
    job->start();
}

void KeychainSecretStore::remove(const QString &key, std::function<void(bool removed)> done)
{
    auto *job = makeJob<QKeychain::DeletePasswordJob>(key);
    QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)] {
        // A missing entry counts as removed, because no secret is left under the key either way.
        done(job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
    });
    job->start();
}

} // namespace kovela

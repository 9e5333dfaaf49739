/*
 * Wraps another secret store so that every read, write or remove answers its callback once, within
 * m_answerLimit. Each call hands the inner store a guarded copy of the caller's callback and
 * starts a single-shot timer. Whichever fires first, the inner store's answer or the timer, takes
 * the callback; the later one finds it empty and does nothing. On time-out, read and write report
 * the noAnswerText message and remove reports false.
 */
#include "BoundedSecretStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace kovela {

namespace {

// Hands done to the first of the inner store's answer and the time-out; the other finds it gone.
template <typename Done, typename OnTimeout>
Done answeredOnce(std::chrono::milliseconds limit, Done done, OnTimeout onTimeout)
{
    // The callback is shared between the timer lambda and the returned wrapper, so clearing it in
    // one is seen by the other.
    auto pending = std::make_shared<Done>(std::move(done));
    QTimer::singleShot(limit, QCoreApplication::instance(), [pending, onTimeout = std::move(onTimeout)] {
        if (*pending)
            onTimeout(std::exchange(*pending, nullptr));
    });
    // std::exchange empties the slot before the call, so a callback that re-enters or an answer
    // arriving twice cannot run it again.
    return [pending](auto &&...answer) {
        if (*pending)
            std::exchange(*pending, nullptr)(answer...);
    };
}

} // namespace

BoundedSecretStore::BoundedSecretStore(SecretStore &inner, std::chrono::milliseconds answerLimit)
    : m_inner(inner), m_answerLimit(answerLimit)
{}

QString BoundedSecretStore::noAnswerText() const
{
    // Milliseconds shown as seconds, e.g. 2500 ms reads "2.5 s".
    return QStringLiteral("the secret store did not answer within %1 s").arg(m_answerLimit.count() / 1000.0);
}

void BoundedSecretStore::read(
    const QString &key, std::function<void(ReadStatus status, const QString &secret, const QString &errorText)> done)
{
    // The message is built now, while this store is alive, so the timer lambda does not need this.
    m_inner.read(key, answeredOnce(m_answerLimit, std::move(done),
                                   [text = noAnswerText()](const auto &late) { late(ReadStatus::failed, {}, text); }));
}

void BoundedSecretStore::write(const QString &key, const QString &secret,
                               std::function<void(bool stored, const QString &errorText)> done)
{
    m_inner.write(key, secret, answeredOnce(m_answerLimit, std::move(done), [text = noAnswerText()](const auto &late) {
                      late(false, text);
                  }));
}

void BoundedSecretStore::remove(const QString &key, std::function<void(bool removed)> done)
{
    m_inner.remove(key, answeredOnce(m_answerLimit, std::move(done), [](const auto &late) { late(false); }));
}

} // namespace kovela

#pragma once

#include "SecretStore.h"

#include <chrono>

namespace kovela {

// A secret store that answers within a bounded wait: when the store it wraps has not answered in time (a keyring
// prompt on a display nobody sees, a session bus that never replies), the call fails as with an unreachable store,
// and a late answer is dropped. Each call is answered exactly once.
class BoundedSecretStore : public SecretStore
{
public:
    // inner is not owned and must outlive this store.
    BoundedSecretStore(SecretStore &inner, std::chrono::milliseconds answerLimit);

    void read(const QString &key,
              std::function<void(ReadStatus status, const QString &secret, const QString &errorText)> done) override;
    void write(const QString &key, const QString &secret,
               std::function<void(bool stored, const QString &errorText)> done) override;
    void remove(const QString &key, std::function<void(bool removed)> done) override;

private:
    QString noAnswerText() const;

    SecretStore &m_inner;
    std::chrono::milliseconds m_answerLimit;
};

} // namespace kovela

#pragma once

#include <QString>

#include <functional>

namespace kovela {

// Seam for where the Dropbox token is kept between runs: the desktop's Secret Service in the application, memory
// in tests. Answers come later, on the main thread's event loop.
class SecretStore
{
public:
    enum class ReadStatus { found, notFound, failed };

    virtual ~SecretStore() = default;
    // failed: the store itself cannot be reached (no session bus, no keyring); errorText says why.
    virtual void read(const QString &key,
                      std::function<void(ReadStatus status, const QString &secret, const QString &errorText)> done) = 0;
    virtual void write(const QString &key, const QString &secret,
                       std::function<void(bool stored, const QString &errorText)> done) = 0;
    virtual void remove(const QString &key, std::function<void(bool removed)> done) = 0;
};

} // namespace kovela

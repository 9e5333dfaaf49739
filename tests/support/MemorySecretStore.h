#pragma once

#include "SecretStore.h"

#include <QCoreApplication>
#include <QHash>

namespace kovela::test {

// Secret store for tests: a map, answering later on the event loop as the desktop's does. While unavailable it
// behaves as a desktop without a Secret Service: every read and write fails. While silent it behaves as a keyring
// that never answers (its prompt on a display nobody sees): calls are taken and never answered.
class MemorySecretStore : public SecretStore
{
public:
    QHash<QString, QString> secrets;
    bool available = true;
    bool silent = false;

    void read(const QString &key,
              std::function<void(ReadStatus status, const QString &secret, const QString &errorText)> done) override
    {
        if (silent)
            return;
        const bool up = available;
        const auto found = secrets.constFind(key);
        const std::optional<QString> secret = found == secrets.cend() ? std::nullopt : std::optional(*found);
        later([=] {
            if (!up)
                done(ReadStatus::failed, {}, QStringLiteral("no Secret Service"));
            else if (secret)
                done(ReadStatus::found, *secret, {});
            else
                done(ReadStatus::notFound, {}, {});
        });
    }

    void write(const QString &key, const QString &secret,
               std::function<void(bool stored, const QString &errorText)> done) override
    {
        if (silent)
            return;
        if (available)
            secrets.insert(key, secret);
        later([done, up = available] { done(up, up ? QString() : QStringLiteral("no Secret Service")); });
    }

    void remove(const QString &key, std::function<void(bool removed)> done) override
    {
        if (silent)
            return;
        if (available)
            secrets.remove(key);
        later([done, up = available] { done(up); });
    }

private:
    static void later(std::function<void()> step)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
    }
};

} // namespace kovela::test

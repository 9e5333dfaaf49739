#pragma once

#include "SecretStore.h"

namespace kovela {

// The desktop's Secret Service (GNOME Keyring, KWallet) through QtKeychain, under the service name "Kovela".
// Never falls back to a plain file: without a Secret Service, reads and writes fail.
class KeychainSecretStore : public SecretStore
{
public:
    void read(const QString &key,
              std::function<void(ReadStatus status, const QString &secret, const QString &errorText)> done) override;
    void write(const QString &key, const QString &secret,
               std::function<void(bool stored, const QString &errorText)> done) override;
    void remove(const QString &key, std::function<void(bool removed)> done) override;
};

} // namespace kovela

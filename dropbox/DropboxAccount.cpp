/*
 * Holds one process-wide optional DropboxClient in a function-local static, which callers read,
 * replace or clear.
 */
#include "DropboxAccount.h"

namespace kovela {

namespace {
std::optional<DropboxClient> &accountSlot()
{
    // A function-local static is created on first use.
    static std::optional<DropboxClient> client;
    return client;
}
} // namespace

std::optional<DropboxClient> dropboxAccountClient()
{
    return accountSlot();
}

void setDropboxAccountClient(const std::optional<DropboxClient> &client)
{
    accountSlot() = client;
}

void resetDropboxAccountClient()
{
    accountSlot().reset();
}

} // namespace kovela

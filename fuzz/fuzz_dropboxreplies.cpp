// Feeds arbitrary bytes to the readers of what Dropbox answers: the API's routes and the token endpoint.
// The first byte picks the HTTP status the answer came with; the rest is the body (and, for a download, the
// metadata header as well).
#include "DropboxOAuth.h"
#include "DropboxReplies.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static constexpr int statuses[] = {200, 400, 401, 409, 422, 429, 500, 503};
    const int status = statuses[data[0] % std::size(statuses)];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    // A value or an error, never both and never neither.
    const auto checkOne = [](const auto &result) {
        if (result.value.has_value() == result.error.has_value())
            __builtin_trap();
        if (result.error)
            (void)result.error->toString();
    };
    checkOne(kovela::readAccount(body));
    checkOne(kovela::readFolderPage(body));
    checkOne(kovela::readDownload(body, body));
    (void)kovela::readRouteError(status, body).toString();

    const kovela::DropboxTokenResult token = kovela::readTokenAnswer(status, body);
    // Tokens come only with 200, a revocation only with 400 or 401; a refusal always says why.
    if ((token.tokens && status != 200) || (token.revoked && status != 400 && status != 401) ||
        (!token.tokens && token.error.isEmpty()) || (token.tokens && token.tokens->accessToken.isEmpty()))
        __builtin_trap();
    return 0;
}

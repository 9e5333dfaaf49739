// Launch socket: the message a later launch hands to the running one, from arbitrary bytes.
#include "LaunchMessage.h"

#include <cstddef>
#include <cstdint>

using namespace kovela;

namespace {

// A small cap, so inputs of the fuzzer's lengths also reach the refusals by size.
constexpr qsizetype smallCap = 512;

void check(QByteArrayView bytes, qsizetype maxBytes)
{
    const LaunchMessage message = readLaunchMessage(bytes, maxBytes);
    switch (message.status) {
    case LaunchMessage::Status::incomplete:
        // The reader waits for more only while the cap leaves room for them.
        if (bytes.size() >= maxBytes || !message.urls.isEmpty())
            __builtin_trap();
        break;
    case LaunchMessage::Status::invalid:
        break;
    case LaunchMessage::Status::complete: {
        if (message.size < 4 || message.size > bytes.size() || message.size > maxBytes)
            __builtin_trap();
        // The message alone reads the same; one byte less is not a message yet.
        const LaunchMessage alone = readLaunchMessage(bytes.first(message.size), maxBytes);
        if (alone.status != LaunchMessage::Status::complete || alone.urls != message.urls)
            __builtin_trap();
        if (readLaunchMessage(bytes.first(message.size - 1), maxBytes).status != LaunchMessage::Status::incomplete)
            __builtin_trap();
        // What the reader keeps, a launch can send. (Not always as the same URLs: a URL read from its text does not
        // always read the same from the text it then writes, which is QUrl's own way.)
        const LaunchMessage again = readLaunchMessage(launchMessage(message.urls));
        if (again.status != LaunchMessage::Status::complete || again.urls.size() > message.urls.size())
            __builtin_trap();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    check(bytes, launchMessageMaxBytes);
    check(bytes, smallCap);
    return 0;
}

// Feeds arbitrary bytes to the update feed's reader, and what it accepts to the version comparison.
#include "UpdateFeed.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<kovela::UpdateFeedEntry> entry = kovela::parseUpdateFeed(body);
    if (!entry)
        return 0;
    // What is accepted is a release page we may open, and a version that compares as an order does.
    if (!kovela::isAllowedUpdateUrl(entry->url))
        __builtin_trap();
    const QString current = QStringLiteral("1.2.0");
    const int forward = kovela::compareVersions(entry->version, current);
    const int backward = kovela::compareVersions(current, entry->version);
    if (forward != -backward || kovela::compareVersions(entry->version, entry->version) != 0)
        __builtin_trap();
    return 0;
}

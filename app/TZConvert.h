#pragma once

#include <QHash>
#include <QString>

#include <span>

namespace kovela {

// Windows time-zone names as Outlook writes them in TZID, mapped to IANA zone ids.
class TZConvert
{
public:
    TZConvert() = delete;

    struct Row
    {
        const char *windows;
        const char *iana;
    };

    // The fixed rows, in their source order.
    static std::span<const Row> rows();
    // Exact, case-sensitive look-up by Windows name.
    static const QHash<QString, QString> &windowsToIana();
};

} // namespace kovela

#pragma once

#include <ICWindowsZones.h>

#include <QHash>
#include <QString>

#include <span>

namespace kovela {

// Windows time-zone names as Outlook writes them in TZID, mapped to IANA zone ids.
class TZConvert
{
public:
    TZConvert() = delete;

    using Row = ICWindowsZone;

    // The fixed rows, in their source order.
    static std::span<const Row> rows();
    // Exact, case-sensitive look-up by Windows name.
    static const QHash<QString, QString> &windowsToIana();
};

} // namespace kovela

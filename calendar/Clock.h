#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace kovela {

// The current moment and time zone, pinned by tests that depend on "today" or on the zone.
class Clock
{
public:
    Clock() = delete;

    static QDateTime now();
    // The system's zone unless a test pinned another.
    static QTimeZone zone();

    // nullopt goes back to the system's value.
    static void setNowForTesting(const std::optional<QDateTime> &now);
    static void setZoneForTesting(const std::optional<QTimeZone> &zone);
};

} // namespace kovela

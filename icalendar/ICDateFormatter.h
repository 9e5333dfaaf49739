#pragma once

#include "ICDateTime.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <vector>

// A zone's wall-clock arithmetic, with the offsets it has looked up remembered per interval between
// two transitions: the events of a file cluster in time, so most readings need no zone lookup.
// Not shared between threads.
class ICZoneOffsets
{
public:
    explicit ICZoneOffsets(QTimeZone zone);

    const QTimeZone &zone() const { return m_zone; }
    qint64 offsetAtMs(qint64 utcMs);
    // The instant of a wall-clock time: the first one in a repeated hour, and a time skipped by a
    // change of offset moved forward by the gap, as platform date formatters read them.
    qint64 localToUtcMs(qint64 localMs);

private:
    struct Interval
    {
        qint64 start; // first instant, in ms since the epoch
        qint64 end;   // first instant after
        qint64 offsetMs;
    };
    QTimeZone m_zone;
    std::vector<Interval> m_intervals; // sorted, disjoint
};

// Reads one value in one of the four forms: "yyyyMMddTHHmmssZ" (UTC), "yyyyMMddTHHmmss" (in a zone)
// or "yyyyMMdd" (start of the day in a zone). The whole text must match, fields in range.
class ICDateFormatter
{
public:
    enum class Pattern { utcDateTime, localDateTime, date };

    // No zone: the wall-clock value is read as UTC, as the UTC pattern needs.
    ICDateFormatter(Pattern pattern, std::shared_ptr<ICZoneOffsets> zone);

    std::optional<QDateTime> read(QStringView text) const;

private:
    Pattern m_pattern;
    std::shared_ptr<ICZoneOffsets> m_zone;
};

// Zones looked up during one parse, so each TZID is resolved once per call. Not shared.
class ICZoneCache
{
public:
    struct Entry
    {
        QString id;                          // the TZID text, shared by every value that names it
        std::shared_ptr<ICZoneOffsets> zone; // null when the zone database does not know the id
    };

    const Entry &zone(QStringView tzId);
    const std::shared_ptr<ICZoneOffsets> &systemZone();

private:
    QHash<QString, std::shared_ptr<const Entry>> m_zones; // entries stay put while the table grows
    const Entry *m_last = nullptr;
    std::shared_ptr<ICZoneOffsets> m_system;
};

// The time zone that a TZID text names in the system's database, if any.
std::optional<QTimeZone> timeZoneFromId(QStringView tzId);

std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value);
std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value, ICZoneCache &zones);
ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime);
ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime, ICZoneCache &zones);

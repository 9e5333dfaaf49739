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

class ICZoneRules;

// A zone's wall-clock arithmetic, with the offsets it has looked up remembered per interval between
// two transitions: the events of a file cluster in time, so most readings need no zone lookup.
// The zone is one of the zone database, or one that a VTIMEZONE block of the file defines.
// Not shared between threads.
class ICZoneOffsets
{
public:
    explicit ICZoneOffsets(QTimeZone zone);
    explicit ICZoneOffsets(std::shared_ptr<const ICZoneRules> rules);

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
    std::shared_ptr<const ICZoneRules> m_rules;
    std::vector<Interval> m_intervals; // sorted, disjoint
};

// Reads one value in one of the four forms: "yyyyMMddTHHmmssZ" (UTC), "yyyyMMddTHHmmss" (in a zone)
// or "yyyyMMdd" (start of the day in a zone). The whole text must match, fields in range.
class ICDateFormatter
{
public:
    enum class Pattern { utcDateTime, localDateTime, date };

    // No zone: the wall-clock value is read as UTC, as the UTC pattern needs. `floating`: for the UTC
    // pattern, a value without its "Z" is read in that zone instead of refused.
    ICDateFormatter(Pattern pattern, std::shared_ptr<ICZoneOffsets> zone,
                    std::shared_ptr<ICZoneOffsets> floating = nullptr);

    std::optional<QDateTime> read(QStringView text) const;

    // The wall-clock time of the value in ms since the epoch, as if it were UTC, and whether the text
    // named UTC itself. Nothing when the text does not match.
    struct Wall
    {
        qint64 ms;
        bool utc;
    };
    std::optional<Wall> readWall(QStringView text) const;
    // The zone that a wall-clock reading of `wall` is turned into an instant with; null for UTC.
    const std::shared_ptr<ICZoneOffsets> &zoneFor(const Wall &wall) const;

private:
    Pattern m_pattern;
    std::shared_ptr<ICZoneOffsets> m_zone;
    std::shared_ptr<ICZoneOffsets> m_floating;
};

// Zones looked up during one parse, so each TZID is resolved once per call. Not shared.
class ICZoneCache
{
public:
    // Where a TZID's zone comes from: the zone database first (also behind the vendor prefix of a
    // globally unique id, "/vendor/.../Europe/Paris"), then the Windows names (read as
    // wall-clock time of the current zone, which the importer moves into the named zone), then a
    // VTIMEZONE block of the file; an id none of them knows is read in the current zone too.
    enum class Source { database, windows, file, unknown };

    struct Entry
    {
        QString id;                          // the TZID text, shared by every value that names it
        std::shared_ptr<ICZoneOffsets> zone; // null unless the source is the database or the file
        Source source = Source::unknown;
    };

    // `tzId` without quotes.
    const Entry &zone(QStringView tzId);
    const std::shared_ptr<ICZoneOffsets> &systemZone();
    ICZoneOffsets *system() { return systemZone().get(); }
    // The zone a VTIMEZONE block of the file defines; the first block of an id counts, and only for
    // ids that the database and the Windows names do not know.
    void defineFileZone(const QString &tzId, std::shared_ptr<const ICZoneRules> rules);
    // The file's zone of an id, once defined.
    std::shared_ptr<ICZoneOffsets> fileZone(const QString &tzId) const;

private:
    QHash<QString, std::shared_ptr<const Entry>> m_zones; // entries stay put while the table grows
    const Entry *m_last = nullptr;
    std::shared_ptr<ICZoneOffsets> m_system;
};

// The time zone that a TZID text names in the system's database, if any: only ids that the zone
// database lists as zones or links count.
std::optional<QTimeZone> timeZoneFromId(QStringView tzId);

// A date or date-time property read as the event builder needs it: the value, and how it was read,
// so that a time in a zone that the file defines later can be read again.
struct ICDateReading
{
    std::optional<ICDateTime> value;
    qint64 wallMs = 0;             // wall-clock time as if UTC
    ICZoneOffsets *zone = nullptr; // the zone the wall-clock time was read in (the cache's); null for UTC
    bool unknownZone = false;      // a TZID that nothing defined so far
};

// Whether a date-time without "Z" and without TZID (a floating time) is read in the current zone.
// Only an event's own dates are: with currentZone the value's form also decides between date and
// date-time, whatever VALUE says; instants such as stamps keep to the strict forms.
enum class ICFloating { refused, currentZone };

// The value of a property, given its name with parameters. DATE values are the start of the day in
// the current zone, whatever their TZID; a TZID is read without its quotes. Blanks after the value
// are ignored.
ICDateReading readDateProperty(QStringView name, QStringView value, ICZoneCache &zones, ICFloating floating);
// The same for a value whose kind and TZID (without quotes) are already known.
ICDateReading readDateValue(QStringView value, bool dateTime, std::optional<QStringView> tzId, ICZoneCache &zones,
                            ICFloating floating);

std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value);
std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value, ICZoneCache &zones);
ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime);
ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime, ICZoneCache &zones);

// A DURATION value ("P1DT2H", "-PT15M", "P2W"): whole days, kept apart because a day is a calendar
// day in the event's zone, and the exact rest. Nothing when the text is not a duration.
struct ICDuration
{
    qint64 days = 0;
    qint64 exactMs = 0;
};
std::optional<ICDuration> parseDuration(QStringView text);

#pragma once

#include "ICRRule.h"
#include "ICScan.h"

#include <memory>
#include <optional>
#include <vector>

// A time zone as a VTIMEZONE block of the file defines it. Each STANDARD or DAYLIGHT part goes from
// one offset to another at its onsets: its DTSTART (a local time in the offset it goes from), the
// dates of its RDATE lines, and those of a yearly RRULE.
class ICZoneRules
{
public:
    // From the VTIMEZONE's child lines; nothing when no part can be read.
    static std::shared_ptr<const ICZoneRules> fromChildren(ICLineSpan children);

    qint64 offsetAtMs(qint64 utcMs) const;

    // The offset at an instant, and an interval around it in which the offset is the same.
    struct Interval
    {
        qint64 start; // first instant, in ms since the epoch
        qint64 end;   // first instant after
        qint64 offsetMs;
    };
    Interval intervalAt(qint64 utcMs) const;

private:
    struct Part
    {
        qint64 fromMs = 0;
        qint64 toMs = 0;
        qint64 firstOnsetMs = 0; // the DTSTART, as an instant
        int startYear = 0;
        int startMonth = 0;
        int startDay = 0;
        qint64 timeOfDayMs = 0;
        std::optional<ICRRule> rule; // yearly rules only
        std::vector<qint64> onsets;  // DTSTART and RDATEs, as instants
    };

    static std::optional<Part> readPart(ICLineSpan lines);
    // A part's last onset at or before an instant and its first one after, as far as the rules give
    // them over the years around `year` (the instant's year in UTC).
    struct Neighbours
    {
        std::optional<qint64> before;
        std::optional<qint64> after;
    };
    static void onsetsAround(const Part &part, qint64 utcMs, int year, Neighbours &around);

    std::vector<Part> m_parts;
};

// "+0100", "-0500", "+053000": the offset in ms; nothing for any other text.
std::optional<qint64> parseUtcOffset(QStringView text);

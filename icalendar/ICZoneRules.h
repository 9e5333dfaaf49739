#pragma once

#include "ICScan.h"

#include <QHash>

#include <memory>
#include <optional>
#include <vector>

// A time zone as a VTIMEZONE block of the file defines it. Each STANDARD or DAYLIGHT part goes from
// one offset to another at its onsets: its DTSTART (a local time in the offset it goes from), the
// dates of its RDATE lines, and those of a yearly RRULE. The onsets a rule gives are worked out a
// year at a time and kept, so a file cannot make a lookup costly: one zone serves one parse, on one
// thread.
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
    // A yearly rule, its lists reduced to what can select a day: months 1 to 12, (week, day of the
    // week) entries, days of the month, each once.
    struct YearlyRule
    {
        std::vector<int> months;
        std::vector<std::pair<int, int>> weekdays; // (ordinal or 0 for every, Qt's day of the week)
        std::vector<int> monthDays;
        int interval; // set when read
        std::optional<qint64> untilMs;
    };

    struct Part
    {
        qint64 fromMs = 0;
        qint64 toMs = 0;
        qint64 firstOnsetMs = 0; // the DTSTART, as an instant
        int startYear = 0;
        int startMonth = 0;
        int startDay = 0;
        qint64 timeOfDayMs = 0;
        std::optional<YearlyRule> rule;
        std::vector<qint64> onsets; // DTSTART, RDATEs and a bounded rule's onsets, as instants, sorted
    };

    struct Onset
    {
        qint64 atMs;
        int part;
    };

    static std::optional<Part> readPart(ICLineSpan lines);
    // The onsets a part's rule gives in one year (of its local time), ascending.
    static void ruleOnsets(const Part &part, int year, std::vector<qint64> &out);
    const std::vector<Onset> &onsetsOfYear(int year) const;

    std::vector<Part> m_parts;
    mutable QHash<int, std::vector<Onset>> m_years;
};

// "+0100", "-0500", "+053000": the offset in ms; nothing for any other text.
std::optional<qint64> parseUtcOffset(QStringView text);

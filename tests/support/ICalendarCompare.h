/*
 * Builds one comparer per record from two helpers: both handles optional fields, applying a
 * comparer only when both sides hold a value, and sameLists compares lists element by element in
 * order. sameRule and samePart nest into sameZone, sameAttendee nests into sameEvent, and
 * sameCalendar combines zones and events, passing readFrom down to every event for its stamp.
 */
#pragma once

// Field-by-field equality of two readings of one text, exact to the character. The records' own
// equality compares identifiers only, and a rendering (ICalendarDump.h) costs far more than a compare:
// the fuzz targets compare with this and render only to show a difference. Header only.

#include <ICalendar.h>

#include <QDateTime>

#include <optional>

namespace iccompare_detail {

// Both absent, or both present and equal by `same`.
template <typename T, typename Same> bool both(const std::optional<T> &a, const std::optional<T> &b, Same same)
{
    // The presence check runs first, so *b is dereferenced only when both sides hold values.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

template <typename T> bool equal(const std::optional<T> &a, const std::optional<T> &b)
{
    // Uses T's own == on present values.
    return both(a, b, [](const T &x, const T &y) { return x == y; });
}

inline bool sameDateTime(const ICDateTime &a, const ICDateTime &b)
{
    // QDateTime == matches equal instants, so the type and zone id are also compared to tell apart
    // readings that name one instant differently.
    return a.date == b.date && a.type == b.type && equal(a.tzId, b.tzId);
}

inline bool sameRule(const ICRRule &a, const ICRRule &b)
{
    // Compares every rule field; until goes through sameDateTime so its type and zone count too.
    return equal(a.byDay(), b.byDay()) && equal(a.byDayOfMonth(), b.byDayOfMonth()) &&
           equal(a.byDayOfYear(), b.byDayOfYear()) && equal(a.byHour(), b.byHour()) &&
           equal(a.byMinute(), b.byMinute()) && equal(a.byMonth(), b.byMonth()) && equal(a.bySecond(), b.bySecond()) &&
           equal(a.bySetPos(), b.bySetPos()) && equal(a.byWeekOfYear(), b.byWeekOfYear()) && a.count() == b.count() &&
           a.frequency() == b.frequency() && a.interval() == b.interval() &&
           a.startOfWorkweek() == b.startOfWorkweek() && both(a.until(), b.until(), sameDateTime);
}

inline bool samePart(const ICSubTimeZone &a, const ICSubTimeZone &b)
{
    return a.dtStart == b.dtStart && both(a.recurrenceRule, b.recurrenceRule, sameRule) &&
           equal(a.timeZoneName, b.timeZoneName) && a.timeZoneOffsetFrom == b.timeZoneOffsetFrom &&
           a.timeZoneOffsetTo == b.timeZoneOffsetTo;
}

inline bool sameZone(const ICTimeZone &a, const ICTimeZone &b)
{
    return both(a.daylight, b.daylight, samePart) && equal(a.nonStandardProperties, b.nonStandardProperties) &&
           both(a.standard, b.standard, samePart) && a.timeZoneId == b.timeZoneId &&
           equal(a.timeZoneUrl, b.timeZoneUrl);
}

inline bool sameAttendee(const ICAttendee &a, const ICAttendee &b)
{
    return equal(a.cname, b.cname) && equal(a.email, b.email) &&
           equal(a.nonStandardProperties, b.nonStandardProperties) &&
           equal(a.participationStatus, b.participationStatus);
}

template <typename T, typename Same> bool sameLists(const QList<T> &a, const QList<T> &b, Same same)
{
    // Sizes are checked first, so the loop indexes both lists in range; the same items in another
    // order compare unequal.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i]))
            return false;
    }
    return true;
}

} // namespace iccompare_detail

// A stamp at or after `readFrom` is the time of reading (the file had none): any two such stamps match.
inline bool sameEvent(const ICEvent &a, const ICEvent &b, const QDateTime &readFrom)
{
    using namespace iccompare_detail;
    // Adapts sameAttendee to the list comparer that both expects.
    const auto attendees = [](const QList<ICAttendee> &x, const QList<ICAttendee> &y) {
        return sameLists(x, y, sameAttendee);
    };
    // If a was stamped at reading, b need only be stamped at reading too; with readFrom at 10:00,
    // stamps of 10:01 and 10:05 match. Otherwise the stamps must be equal, which also fails when b
    // alone was stamped at reading.
    const bool stamps = a.dtStamp >= readFrom ? b.dtStamp >= readFrom : a.dtStamp == b.dtStamp;
    return both(a.attendees, b.attendees, attendees) && equal(a.classification, b.classification) &&
           equal(a.description, b.description) && equal(a.dtCreated, b.dtCreated) &&
           both(a.dtEnd, b.dtEnd, sameDateTime) && stamps && both(a.dtStart, b.dtStart, sameDateTime) &&
           equal(a.nonStandardProperties, b.nonStandardProperties) && equal(a.lastModified, b.lastModified) &&
           equal(a.location, b.location) && equal(a.organizer, b.organizer) && a.priority == b.priority &&
           both(a.recurrenceId, b.recurrenceId, sameDateTime) && both(a.recurrenceRule, b.recurrenceRule, sameRule) &&
           a.sequence == b.sequence && equal(a.status, b.status) && equal(a.summary, b.summary) &&
           equal(a.timeTransparency, b.timeTransparency) && a.uid == b.uid && equal(a.url, b.url);
}

inline bool sameCalendar(const std::optional<ICalendar> &a, const std::optional<ICalendar> &b,
                         const QDateTime &readFrom)
{
    using namespace iccompare_detail;
    // Two absent calendars match and one absent calendar fails; the product id is compared by its
    // raw text.
    return both(a, b, [&readFrom](const ICalendar &x, const ICalendar &y) {
        return x.productId.raw == y.productId.raw && equal(x.method, y.method) &&
               equal(x.calendarScale, y.calendarScale) && x.version == y.version &&
               sameLists(x.timeZones, y.timeZones, sameZone) &&
               sameLists(x.events, y.events,
                         [&readFrom](const ICEvent &e, const ICEvent &f) { return sameEvent(e, f, readFrom); });
    });
}

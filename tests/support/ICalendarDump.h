/*
 * Each dump function turns one field shape into fixed text, with "-" for an absent optional, and
 * dumpCalendar composes them into one string: a line each for product id, method, scale and
 * version, then one line per zone and one per event, with fields in a fixed order joined by " | ".
 * dumpRule serves the rules of both events and zone parts. Stamps at or after readFrom print as
 * "now", so two readings taken at different moments still render alike.
 */
#pragma once

// Text renderings of the calendar reader's records with every field, so that two readings can be
// compared as a whole and a difference shows where it is. Header only: the fuzz targets use it too.

#include <ICalendar.h>

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

inline QString dumpDay(const ICRRule::Day &day)
{
    // An ordinal week, when present, is printed before the day name.
    return (day.week() ? QString::number(*day.week()) : QString()) + caseName(day.dayOfWeek());
}

inline QString dumpIntegers(const QList<qint64> &list)
{
    // Comma-joined with no spaces; an empty list gives an empty string.
    QStringList pieces;
    for (qint64 value : list)
        pieces.append(QString::number(value));
    return pieces.join(QLatin1Char(','));
}

inline QString dumpInstant(const QDateTime &value)
{
    // Converting to UTC makes one instant print alike whatever its zone, with milliseconds kept.
    return value.toUTC().toString(Qt::ISODateWithMs);
}

// Every present field of a rule as "name=value", in declaration order.
inline QString dumpRule(const ICRRule &rule)
{
    QStringList out;
    if (rule.byDay()) {
        QStringList days;
        for (const ICRRule::Day &day : *rule.byDay())
            days.append(dumpDay(day));
        out.append(QStringLiteral("byDay=") + days.join(QLatin1Char(',')));
    }
    const std::pair<const char *, const ICRRule::IntegerList &> lists[] = {
        {"byDayOfMonth", rule.byDayOfMonth()}, {"byDayOfYear", rule.byDayOfYear()},   {"byHour", rule.byHour()},
        {"byMinute", rule.byMinute()},         {"byMonth", rule.byMonth()},           {"bySecond", rule.bySecond()},
        {"bySetPos", rule.bySetPos()},         {"byWeekOfYear", rule.byWeekOfYear()},
    };
    for (const auto &[name, list] : lists) {
        // Absent lists are left out; a present empty list still prints as its name followed by
        // "=".
        if (list)
            out.append(QLatin1StringView(name) + QLatin1Char('=') + dumpIntegers(*list));
    }
    if (rule.count())
        out.append(QStringLiteral("count=") + QString::number(*rule.count()));
    // Frequency is printed unconditionally.
    out.append(QStringLiteral("frequency=") + caseName(rule.frequency()));
    if (rule.interval())
        out.append(QStringLiteral("interval=") + QString::number(*rule.interval()));
    if (rule.startOfWorkweek())
        out.append(QStringLiteral("startOfWorkweek=") + caseName(*rule.startOfWorkweek()));
    // Until prints its date in UTC to the second, then its type, and only a " zone" marker rather
    // than the zone id itself.
    if (rule.until())
        out.append(QStringLiteral("until=") + rule.until()->date.toUTC().toString(Qt::ISODate) + QLatin1Char(' ') +
                   caseName(rule.until()->type) + (rule.until()->tzId ? QStringLiteral(" zone") : QString()));
    return out.join(QLatin1Char(' '));
}

namespace icdump_detail {

inline QString text(const std::optional<QString> &value)
{
    // Quotes keep an empty text apart from an absent one, which prints "-".
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("-");
}

inline QString instant(const std::optional<QDateTime> &value)
{
    return value ? dumpInstant(*value) : QStringLiteral("-");
}

inline QString dateTime(const std::optional<ICDateTime> &value)
{
    if (!value)
        return QStringLiteral("-");
    // Prints date, type and quoted zone id, so two readings of one instant under different types
    // render differently.
    return dumpInstant(value->date) + QLatin1Char(' ') + caseName(value->type) + QLatin1Char(' ') + text(value->tzId);
}

inline QString number(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

inline QString map(const std::optional<QMap<QString, QString>> &value)
{
    if (!value)
        return QStringLiteral("-");
    QStringList pairs;
    // Pairs come out in QMap key order, so equal maps render alike.
    for (auto it = value->cbegin(); it != value->cend(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    return QLatin1Char('{') + pairs.join(QLatin1Char(';')) + QLatin1Char('}');
}

inline QString rule(const std::optional<ICRRule> &value)
{
    return value ? QLatin1Char('[') + dumpRule(*value) + QLatin1Char(']') : QStringLiteral("-");
}

inline QString part(const std::optional<ICSubTimeZone> &value)
{
    if (!value)
        return QStringLiteral("-");
    return dumpInstant(value->dtStart) + QLatin1Char(' ') + rule(value->recurrenceRule) + QLatin1Char(' ') +
           text(value->timeZoneName) + QLatin1Char(' ') + value->timeZoneOffsetFrom + QLatin1Char(' ') +
           value->timeZoneOffsetTo;
}

} // namespace icdump_detail

// Every field of a calendar, one line per time zone and per event. A stamp at or after `readFrom`
// is the time of reading (the file had none) and shows as "now".
inline QString dumpCalendar(const std::optional<ICalendar> &calendar, const QDateTime &readFrom)
{
    using namespace icdump_detail;
    if (!calendar)
        return QStringLiteral("no calendar");
    // Each of these four fields becomes its own line once the list is joined with newlines.
    QStringList out{calendar->productId.raw, text(calendar->method), text(calendar->calendarScale), calendar->version};
    for (const ICTimeZone &zone : calendar->timeZones)
        out.append(QStringLiteral("zone ") + zone.timeZoneId + QStringLiteral(" daylight=") + part(zone.daylight) +
                   QStringLiteral(" standard=") + part(zone.standard) + QLatin1Char(' ') +
                   map(zone.nonStandardProperties) + QLatin1Char(' ') +
                   (zone.timeZoneUrl ? zone.timeZoneUrl->toString() : QStringLiteral("-")));
    for (const ICEvent &event : calendar->events) {
        QStringList attendees;
        // An absent attendee list iterates as empty here; the field below still shows it as "no
        // attendees", unlike a present empty list, which shows as blank.
        for (const ICAttendee &attendee : event.attendees.value_or(QList<ICAttendee>()))
            attendees.append(
                text(attendee.cname) + QLatin1Char(' ') + text(attendee.email) + QLatin1Char(' ') +
                map(attendee.nonStandardProperties) + QLatin1Char(' ') +
                (attendee.participationStatus ? caseName(*attendee.participationStatus) : QStringLiteral("-")));
        const QStringList fields{
            QStringLiteral("event ") + event.uid,
            event.attendees ? attendees.join(QStringLiteral(", ")) : QStringLiteral("no attendees"),
            text(event.classification),
            text(event.description),
            instant(event.dtCreated),
            dateTime(event.dtEnd),
            event.dtStamp >= readFrom ? QStringLiteral("now") : dumpInstant(event.dtStamp),
            dateTime(event.dtStart),
            map(event.nonStandardProperties),
            instant(event.lastModified),
            text(event.location),
            text(event.organizer),
            number(event.priority),
            dateTime(event.recurrenceId),
            rule(event.recurrenceRule),
            number(event.sequence),
            text(event.status),
            text(event.summary),
            text(event.timeTransparency),
            event.url ? event.url->toString() : QStringLiteral("-"),
        };
        out.append(fields.join(QStringLiteral(" | ")));
    }
    // No newline follows the last line.
    return out.join(QLatin1Char('\n'));
}

// Constructors and equality of the plain records.
#include "ICDateTime.h"
#include "ICEvent.h"
#include "ICProductIdentifier.h"
#include "ICText.h"
#include "ICTimeZone.h"
#include "ICalendar.h"

#include <QStringTokenizer>

// Used when the type and zone come from the text; the other two constructors fix the type.
ICDateTime::ICDateTime(QDateTime date_, DateTimeType type_, std::optional<QString> tzId_)
    : date(std::move(date_)), type(type_), tzId(std::move(tzId_))
{}

// A plain date carries no zone.
ICDateTime::ICDateTime(QDateTime date_) : date(std::move(date_)), type(DateTimeType::date) {}

ICDateTime::ICDateTime(QDateTime date_, std::optional<QString> tzId_)
    : date(std::move(date_)), type(DateTimeType::dateTime), tzId(std::move(tzId_))
{}

bool operator==(const ICDateTime &a, const ICDateTime &b)
{
    // The zone names compare through icTextEquals rather than plain equality.
    return a.date == b.date && a.type == b.type && icTextEquals(a.tzId, b.tzId);
}

ICProductIdentifier::ICProductIdentifier(QString raw_) : raw(std::move(raw_)) {}

QStringList ICProductIdentifier::productIdentifierSegments() const
{
    QStringList segments;
    // Example: "-//A//B//EN" splits into "-", "A", "B" and "EN", and the lone "-" is dropped.
    for (const QStringView piece : QStringView(raw).tokenize(QStringView(u"//"))) {
        if (!piece.isEmpty() && piece != u"-")
            segments.append(piece.toString());
    }
    return segments;
}

// Identifiers match on their segments, so "-//A//B" equals "A//B//": both reduce to [A, B].
bool operator==(const ICProductIdentifier &a, const ICProductIdentifier &b)
{
    const QStringList left = a.productIdentifierSegments();
    const QStringList right = b.productIdentifierSegments();
    if (left.size() != right.size())
        return false;
    for (qsizetype i = 0; i < left.size(); ++i) {
        // Segments must match in order, each compared through icTextEquals.
        if (!icTextEquals(QStringView(left[i]), QStringView(right[i])))
            return false;
    }
    return true;
}

ICEvent::ICEvent(std::optional<QList<ICAttendee>> attendees_, std::optional<QString> classification_,
                 std::optional<QString> description_, std::optional<QDateTime> dtCreated_,
                 std::optional<ICDateTime> dtEnd_, QDateTime dtStamp_, std::optional<ICDateTime> dtStart_,
                 std::optional<QDateTime> lastModified_, std::optional<QString> location_,
                 std::optional<QMap<QString, QString>> nonStandardProperties_, std::optional<QString> organizer_,
                 std::optional<qint64> priority_, std::optional<ICDateTime> recurrenceId_,
                 std::optional<qint64> sequence_, std::optional<QString> status_, std::optional<QString> summary_,
                 std::optional<QString> timeTransparency_, QString uid_, std::optional<QUrl> url_)
    : attendees(std::move(attendees_)), classification(std::move(classification_)),
      description(std::move(description_)), dtCreated(std::move(dtCreated_)), dtEnd(std::move(dtEnd_)),
      dtStamp(std::move(dtStamp_)), dtStart(std::move(dtStart_)),
      nonStandardProperties(std::move(nonStandardProperties_)), lastModified(std::move(lastModified_)),
      location(std::move(location_)), organizer(std::move(organizer_)), priority(priority_),
      recurrenceId(std::move(recurrenceId_)), sequence(sequence_), status(std::move(status_)),
      summary(std::move(summary_)), timeTransparency(std::move(timeTransparency_)), uid(std::move(uid_)),
      url(std::move(url_))
{}

// Events compare by uid alone; two events with the same uid are equal whatever their other fields
// hold.
bool operator==(const ICEvent &a, const ICEvent &b)
{
    return icTextEquals(QStringView(a.uid), QStringView(b.uid));
}

ICTimeZone::ICTimeZone(std::optional<ICSubTimeZone> daylight_,
                       std::optional<QMap<QString, QString>> nonStandardProperties_,
                       std::optional<ICSubTimeZone> standard_, QString timeZoneId_, std::optional<QUrl> timeZoneUrl_)
    : daylight(std::move(daylight_)), nonStandardProperties(std::move(nonStandardProperties_)),
      standard(std::move(standard_)), timeZoneId(std::move(timeZoneId_)), timeZoneUrl(std::move(timeZoneUrl_))
{}

// Time zones compare by timeZoneId alone.
bool operator==(const ICTimeZone &a, const ICTimeZone &b)
{
    return icTextEquals(QStringView(a.timeZoneId), QStringView(b.timeZoneId));
}

ICalendar::ICalendar(std::optional<QString> calendarScale_, QList<ICEvent> events_, std::optional<QString> method_,
                     ICProductIdentifier productId_, QList<ICTimeZone> timeZones_, QString version_)
    : calendarScale(std::move(calendarScale_)), events(std::move(events_)), method(std::move(method_)),
      productId(std::move(productId_)), timeZones(std::move(timeZones_)), version(std::move(version_))
{}

std::optional<ICEvent> ICalendar::singleEvent() const
{
    // Nothing for an empty calendar and also for one with several events.
    if (events.size() != 1)
        return std::nullopt;
    return events.constFirst();
}

std::optional<ICTimeZone> ICalendar::singleTimeZone() const
{
    // As with singleEvent, only a calendar with exactly one time zone gives one.
    if (timeZones.size() != 1)
        return std::nullopt;
    return timeZones.constFirst();
}

bool operator==(const ICalendar &a, const ICalendar &b)
{
    // Events and time zones compare element by element in list order through their own equality.
    // The same uids in a different order therefore make calendars unequal.
    return icTextEquals(a.calendarScale, b.calendarScale) && a.events == b.events && icTextEquals(a.method, b.method) &&
           a.productId == b.productId && a.timeZones == b.timeZones &&
           icTextEquals(QStringView(a.version), QStringView(b.version));
}

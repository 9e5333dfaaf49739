#include "ImportDates.h"

#include "Clock.h"
#include "TZConvert.h"

#include <ICDateFormatter.h>
#include <ICEvent.h>

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kovela {

namespace {

QString dayText(const QDate &day)
{
    return day.toString(u"yyyy-MM-dd");
}

// Only a Windows name needs moving: the reader has already read a known zone id in that zone, and
// read anything else as wall-clock time of the current zone.
std::optional<QTimeZone> windowsZone(const std::optional<QString> &tzId)
{
    if (!tzId || timeZoneFromId(*tzId))
        return std::nullopt;
    const auto &table = TZConvert::windowsToIana();
    const auto found = table.constFind(*tzId);
    if (found == table.constEnd())
        return std::nullopt;
    QTimeZone zone(found->toUtf8());
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

// Moves a wall-clock time read in the current zone to the same wall-clock time in zone.
QDateTime movedInto(const QDateTime &instant, const QTimeZone &zone)
{
    const int shift = Clock::zone().offsetFromUtc(instant) - zone.offsetFromUtc(instant);
    return instant.addSecs(shift);
}

} // namespace

std::optional<EventDates> eventDates(const ICEvent &event)
{
    if (!event.dtStart || !event.dtEnd)
        return std::nullopt;
    QDateTime start = event.dtStart->date;
    QDateTime end = event.dtEnd->date;
    if (!start.isValid() || !end.isValid())
        return std::nullopt;
    // The start's zone governs both ends, as calendar programs write one zone for the pair.
    if (const auto zone = windowsZone(event.dtStart->tzId)) {
        start = movedInto(start, *zone);
        end = movedInto(end, *zone);
    }
    return EventDates{start, end, eventDatesText(start, end)};
}

QString eventDatesText(const QDateTime &start, const QDateTime &end)
{
    const QLocale french(QLocale::French);
    const QTimeZone zone = Clock::zone();
    const QDateTime localStart = start.toTimeZone(zone);
    const QDateTime localEnd = end.toTimeZone(zone);
    const QString startDay = french.toString(localStart.date(), QLocale::LongFormat);
    const QString endDay = french.toString(localEnd.date(), QLocale::LongFormat);
    const QString startTime = french.toString(localStart.time(), QLocale::ShortFormat);
    const QString endTime = french.toString(localEnd.time(), QLocale::ShortFormat);
    if (startDay == endDay)
        return u"le "_s + startDay + u"\nde "_s + startTime + u" à "_s + endTime;
    return u"du "_s + startDay + u" à "_s + startTime + u"\nau  "_s + endDay + u" à "_s + endTime;
}

std::pair<QString, QString> searchRange(const QDateTime &date)
{
    const QTimeZone zone = Clock::zone();
    const QDate day = date.toTimeZone(zone).date();
    // An event further back than five days must still lie inside the range searched.
    const QDate from = std::min(Clock::now().toTimeZone(zone).date().addDays(-5), day);
    return {dayText(from), dayText(day.addDays(35))};
}

QString dayString(const QDateTime &date)
{
    return dayText(date.toTimeZone(Clock::zone()).date());
}

} // namespace kovela

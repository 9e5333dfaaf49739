#pragma once

#include <ICEvent.h>

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace kovela {

// An imported event's start and end, corrected for a Windows zone name, and the French text the dialogs show.
struct EventDates
{
    QDateTime start;
    QDateTime end;
    QString text;
};

// Absent when the event has no readable start or end.
std::optional<EventDates> eventDates(const ICEvent &event);

// "le <day>\nde <time> à <time>" within one day, else "du <day> à <time>\nau  <day> à <time>", in the current zone.
QString eventDatesText(const QDateTime &start, const QDateTime &end);

// Day texts bounding the search for an event already in the calendar: the earlier of today − 5 days and
// date's day, then date + 35 days.
std::pair<QString, QString> searchRange(const QDateTime &date);

// "yyyy-MM-dd" of date in the current zone.
QString dayString(const QDateTime &date);

} // namespace kovela

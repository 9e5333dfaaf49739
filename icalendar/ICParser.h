#pragma once

#include "ICContentLines.h"
#include "ICalendar.h"

#include <QList>
#include <QString>

#include <optional>

// Turns the text of an .ics file into a calendar. Keeps no state: any number of parsers, on any
// threads, behave alike. Reports nothing; unreadable parts become absent fields or shorter lists.
class ICParser
{
public:
    // Nothing when the text holds no calendar (no BEGIN:VCALENDAR, PRODID line or event) or its
    // PRODID value has no segment.
    static std::optional<ICalendar> parseCalendar(const QString &text);

    static QList<ICEvent> buildEvents(const QList<ICComponent> &components);
    static ICEvent buildEvent(const ICComponent &component);
    static QList<ICTimeZone> buildTimeZones(const QList<ICComponent> &components);
    static std::optional<ICTimeZone> buildTimeZone(const ICComponent &component);
    static std::optional<ICSubTimeZone> buildSubTimeZone(const QList<ICContentLine> &lines);
};

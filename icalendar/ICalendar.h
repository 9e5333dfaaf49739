#pragma once

#include "ICEvent.h"
#include "ICProductIdentifier.h"
#include "ICTimeZone.h"

#include <QList>
#include <QString>

#include <optional>

// One parsed calendar file.
struct ICalendar
{
    std::optional<QString> calendarScale;
    QList<ICEvent> events;
    std::optional<QString> method;
    ICProductIdentifier productId;
    QList<ICTimeZone> timeZones;
    QString version;

    ICalendar(std::optional<QString> calendarScale, QList<ICEvent> events, std::optional<QString> method,
              ICProductIdentifier productId, QList<ICTimeZone> timeZones, QString version);

    // The only event (time zone) when there is exactly one, else nothing.
    std::optional<ICEvent> singleEvent() const;
    std::optional<ICTimeZone> singleTimeZone() const;

    friend bool operator==(const ICalendar &a, const ICalendar &b);
};

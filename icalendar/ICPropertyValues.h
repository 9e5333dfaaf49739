#pragma once

#include "ICAttendee.h"
#include "ICContentLines.h"
#include "ICDateTime.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

// Reads one value in one of the four forms: "yyyyMMddTHHmmssZ" (UTC), "yyyyMMddTHHmmss" (in a zone)
// or "yyyyMMdd" (start of the day in a zone). The whole text must match, fields in range.
class ICDateFormatter
{
public:
    enum class Pattern { utcDateTime, localDateTime, date };

    // No zone: the current time zone applies (UTC for the UTC pattern).
    ICDateFormatter(Pattern pattern, std::optional<QTimeZone> zone);

    std::optional<QDateTime> read(QStringView text) const;

private:
    Pattern m_pattern;
    std::optional<QTimeZone> m_zone;
};

// Zones looked up during one parse, so each TZID is resolved once per call. Not shared.
class ICZoneCache
{
public:
    // The zone of a TZID text, or nothing when the time-zone database does not know it.
    std::optional<QTimeZone> zone(QStringView tzId);
    const QTimeZone &systemZone();

private:
    QHash<QString, std::optional<QTimeZone>> m_zones;
    std::optional<QTimeZone> m_system;
};

// The time zone that a TZID text names in the system's database, if any.
std::optional<QTimeZone> timeZoneFromId(QStringView tzId);

std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value);
std::optional<ICDateTime> parseDateTime(QStringView name, QStringView value, ICZoneCache &zones);
ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime);
ICDateFormatter makeDateFormatter(std::optional<QStringView> tzId, bool dateTime, ICZoneCache &zones);

// Optional sign, ASCII digits, nothing else; within the signed 64-bit range.
std::optional<qint64> parseInteger(QStringView text);
std::optional<qint64> integerProperty(QStringView key, const QList<ICContentLine> &lines);

QList<ICAttendee> parseAttendees(const QList<ICContentLine> &lines);
ICAttendee parseAttendee(const ICContentLine &line);
// Every "X-" line under its full name; nothing when there is none.
std::optional<QHash<QString, QString>> collectExtensionProperties(const QList<ICContentLine> &lines);

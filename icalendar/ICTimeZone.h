#pragma once

#include "ICComponentable.h"
#include "ICRRule.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// The STANDARD or DAYLIGHT part of a time zone; offsets are the file's texts, not converted.
struct ICSubTimeZone
{
    QDateTime dtStart;
    std::optional<ICRRule> recurrenceRule;
    std::optional<QString> timeZoneName;
    QString timeZoneOffsetFrom;
    QString timeZoneOffsetTo;

    ICSubTimeZone(QDateTime dtStart_, std::optional<ICRRule> recurrenceRule_, std::optional<QString> timeZoneName_,
                  QString timeZoneOffsetFrom_, QString timeZoneOffsetTo_)
        : dtStart(std::move(dtStart_)), recurrenceRule(std::move(recurrenceRule_)),
          timeZoneName(std::move(timeZoneName_)), timeZoneOffsetFrom(std::move(timeZoneOffsetFrom_)),
          timeZoneOffsetTo(std::move(timeZoneOffsetTo_))
    {}
};

// One VTIMEZONE block; two time zones are the same when their TZIDs are equal.
struct ICTimeZone
{
    static constexpr ICComponentType type = ICComponentType::timeZone;
    std::optional<ICSubTimeZone> daylight;
    std::optional<QMap<QString, QString>> nonStandardProperties;
    std::optional<ICSubTimeZone> standard;
    QString timeZoneId;
    std::optional<QUrl> timeZoneUrl;

    ICTimeZone(std::optional<ICSubTimeZone> daylight, std::optional<QMap<QString, QString>> nonStandardProperties,
               std::optional<ICSubTimeZone> standard, QString timeZoneId, std::optional<QUrl> timeZoneUrl);

    friend bool operator==(const ICTimeZone &a, const ICTimeZone &b);
};

static_assert(ICComponentable<ICTimeZone>);

// Every member moves by a plain copy of its bytes (Qt's shared types, optionals of them), so lists
// grow without moving each value.
Q_DECLARE_TYPEINFO(ICTimeZone, Q_RELOCATABLE_TYPE);

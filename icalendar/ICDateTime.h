#pragma once

#include "ICEnumerations.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A DATE or DATE-TIME value; `date` is the instant it denotes (held in UTC).
struct ICDateTime
{
    QDateTime date;
    DateTimeType type = DateTimeType::dateTime;
    std::optional<QString> tzId;

    ICDateTime(QDateTime date, DateTimeType type, std::optional<QString> tzId);
    // A date value: no zone.
    explicit ICDateTime(QDateTime date);
    // A date with time, with the TZID it was written with, if any.
    ICDateTime(QDateTime date, std::optional<QString> tzId);

    friend bool operator==(const ICDateTime &a, const ICDateTime &b);
};

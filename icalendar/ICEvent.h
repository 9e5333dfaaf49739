#pragma once

#include "ICAttendee.h"
#include "ICComponentable.h"
#include "ICDateTime.h"
#include "ICRRule.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// One VEVENT block. The summary, description and location have their escapes read (\n, \,, \; and
// \\); the other texts are the file's values as written. Two events are the same event when their
// UIDs are equal; nothing else is compared.
struct ICEvent
{
    static constexpr ICComponentType type = ICComponentType::event;
    std::optional<QList<ICAttendee>> attendees;
    std::optional<QString> classification;
    std::optional<QString> description;
    std::optional<QDateTime> dtCreated;
    std::optional<ICDateTime> dtEnd;
    QDateTime dtStamp;
    std::optional<ICDateTime> dtStart;
    std::optional<QMap<QString, QString>> nonStandardProperties;
    std::optional<QDateTime> lastModified;
    std::optional<QString> location;
    std::optional<QString> organizer;
    std::optional<qint64> priority;
    std::optional<ICDateTime> recurrenceId;
    std::optional<ICRRule> recurrenceRule;
    std::optional<qint64> sequence;
    std::optional<QString> status;
    std::optional<QString> summary;
    std::optional<QString> timeTransparency;
    QString uid;
    std::optional<QUrl> url;

    // The fields in alphabetical order; the recurrence rule starts empty.
    ICEvent(std::optional<QList<ICAttendee>> attendees, std::optional<QString> classification,
            std::optional<QString> description, std::optional<QDateTime> dtCreated, std::optional<ICDateTime> dtEnd,
            QDateTime dtStamp, std::optional<ICDateTime> dtStart, std::optional<QDateTime> lastModified,
            std::optional<QString> location, std::optional<QMap<QString, QString>> nonStandardProperties,
            std::optional<QString> organizer, std::optional<qint64> priority, std::optional<ICDateTime> recurrenceId,
            std::optional<qint64> sequence, std::optional<QString> status, std::optional<QString> summary,
            std::optional<QString> timeTransparency, QString uid, std::optional<QUrl> url);

    friend bool operator==(const ICEvent &a, const ICEvent &b);
};

static_assert(ICComponentable<ICEvent>);

// Every member moves by a plain copy of its bytes (Qt's shared types, optionals of them), so lists
// grow without moving each value.
Q_DECLARE_TYPEINFO(ICEvent, Q_RELOCATABLE_TYPE);

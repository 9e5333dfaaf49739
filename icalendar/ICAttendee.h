#pragma once

#include "ICEnumerations.h"

#include <QMap>
#include <QString>

#include <optional>

// One ATTENDEE property. No equality: nothing compares attendees. Maps of text are QMaps: a file has
// a handful of entries per map and hundreds of thousands of maps, where a hash table costs far more.
struct ICAttendee
{
    std::optional<QString> cname;
    std::optional<QString> email;
    std::optional<QMap<QString, QString>> nonStandardProperties;
    std::optional<ParticipationStatus> participationStatus;

    ICAttendee(std::optional<QString> cname_, std::optional<QString> email_,
               std::optional<QMap<QString, QString>> nonStandardProperties_,
               std::optional<ParticipationStatus> participationStatus_)
        : cname(std::move(cname_)), email(std::move(email_)), nonStandardProperties(std::move(nonStandardProperties_)),
          participationStatus(participationStatus_)
    {}
};

// Every member moves by a plain copy of its bytes (Qt's shared types, optionals of them), so lists
// grow without moving each value.
Q_DECLARE_TYPEINFO(ICAttendee, Q_RELOCATABLE_TYPE);

#pragma once

#include "ICEnumerations.h"

#include <QHash>
#include <QString>

#include <optional>

// One ATTENDEE property. No equality: nothing compares attendees.
struct ICAttendee
{
    std::optional<QString> cname;
    std::optional<QString> email;
    std::optional<QHash<QString, QString>> nonStandardProperties;
    std::optional<ParticipationStatus> participationStatus;

    ICAttendee(std::optional<QString> cname_, std::optional<QString> email_,
               std::optional<QHash<QString, QString>> nonStandardProperties_,
               std::optional<ParticipationStatus> participationStatus_)
        : cname(std::move(cname_)), email(std::move(email_)), nonStandardProperties(std::move(nonStandardProperties_)),
          participationStatus(participationStatus_)
    {}
};

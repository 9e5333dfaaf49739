/*
 * Turns participation-status text into its enum case, and each enum case into the name that
 * listings show; the text match ignores letter case, and the names are fixed literals.
 */
#include "ICEnumerations.h"
#include "ICScan.h"

std::optional<ParticipationStatus> participationStatusFromText(QStringView text)
{
    if (sameName(text, u"NEEDS-ACTION"))
        return ParticipationStatus::needsAction;
    if (sameName(text, u"ACCEPTED"))
        return ParticipationStatus::accepted;
    if (sameName(text, u"DECLINED"))
        return ParticipationStatus::declined;
    // The case keeps the spelling "tenative", and caseName gives it back as written.
    if (sameName(text, u"TENTATIVE"))
        return ParticipationStatus::tenative;
    return std::nullopt;
}

QString caseName(DateTimeType value)
{
    // With only two cases, any value other than date is named dateTime.
    return value == DateTimeType::date ? QStringLiteral("date") : QStringLiteral("dateTime");
}

QString caseName(ICComponentType value)
{
    switch (value) {
    case ICComponentType::alarm:
        return QStringLiteral("alarm");
    case ICComponentType::event:
        return QStringLiteral("event");
    case ICComponentType::timeZone:
        return QStringLiteral("timeZone");
    }
    // Reached only by a value outside the listed cases, which gets an empty name.
    return {};
}

QString caseName(ParticipationStatus value)
{
    switch (value) {
    case ParticipationStatus::needsAction:
        return QStringLiteral("needsAction");
    case ParticipationStatus::accepted:
        return QStringLiteral("accepted");
    case ParticipationStatus::declined:
        return QStringLiteral("declined");
    case ParticipationStatus::tenative:
        return QStringLiteral("tenative");
    }
    // As above, a value outside the four cases gets an empty name.
    return {};
}

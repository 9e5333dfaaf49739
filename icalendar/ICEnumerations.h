#pragma once

#include <QString>
#include <QStringView>

#include <optional>

enum class DateTimeType { date, dateTime };

enum class ICComponentType { alarm, event, timeZone };

// The fourth case keeps the spelling the import and its users already know.
enum class ParticipationStatus { needsAction, accepted, declined, tenative };

// NEEDS-ACTION, ACCEPTED, DECLINED, TENTATIVE, in any case of letters; anything else gives nothing.
std::optional<ParticipationStatus> participationStatusFromText(QStringView text);

// The case names as users see them in listings ("dateTime", "tenative", ...).
QString caseName(DateTimeType value);
QString caseName(ICComponentType value);
QString caseName(ParticipationStatus value);

constexpr size_t qHash(DateTimeType value, size_t seed = 0) noexcept
{
    return seed ^ static_cast<size_t>(value);
}
constexpr size_t qHash(ICComponentType value, size_t seed = 0) noexcept
{
    return seed ^ static_cast<size_t>(value);
}
constexpr size_t qHash(ParticipationStatus value, size_t seed = 0) noexcept
{
    return seed ^ static_cast<size_t>(value);
}

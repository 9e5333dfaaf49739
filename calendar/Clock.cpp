/*
 * Answers the current moment and zone from the system unless a test pinned one; a pin holds until
 * reset with nullopt.
 */
#include "Clock.h"

namespace kovela {

namespace {

// Set only through the testing setters and shared by every caller.
std::optional<QDateTime> pinnedNow;
std::optional<QTimeZone> pinnedZone;

} // namespace

QDateTime Clock::now()
{
    return pinnedNow ? *pinnedNow : QDateTime::currentDateTime();
}

QTimeZone Clock::zone()
{
    return pinnedZone ? *pinnedZone : QTimeZone::systemTimeZone();
}

void Clock::setNowForTesting(const std::optional<QDateTime> &now)
{
    pinnedNow = now;
}

void Clock::setZoneForTesting(const std::optional<QTimeZone> &zone)
{
    pinnedZone = zone;
}

} // namespace kovela

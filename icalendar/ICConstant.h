#pragma once

#include <QStringView>

// The texts the reader looks for; a namespace, so nothing can be made of it.
namespace Constant {
namespace Component {
inline constexpr QStringView vAlarm = u"VALARM";
inline constexpr QStringView daylight = u"DAYLIGHT";
inline constexpr QStringView vEvent = u"VEVENT";
inline constexpr QStringView vTimeZone = u"VTIMEZONE";
inline constexpr QStringView standard = u"STANDARD";
} // namespace Component
namespace ICalSpec {
inline constexpr QStringView gregorian = u"GREGORIAN";
inline constexpr QStringView version = u"2.0";
} // namespace ICalSpec
} // namespace Constant

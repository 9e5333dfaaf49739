#include "JsonValues.h"

#include <cmath>

namespace kovela {

std::optional<qint64> jsonInteger(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Checked before the cast: converting an out-of-range double is undefined.
    constexpr double limit = 9007199254740992.0; // 2^53, where doubles stop holding every integer
    if (!(std::abs(number) <= limit) || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace kovela

#pragma once

#include <QJsonValue>

#include <optional>

namespace kovela {

// A JSON number with an integral value; true reads as 1 and false as 0. Anything else, and numbers
// beyond what a double holds exactly, give nothing.
std::optional<qint64> jsonInteger(const QJsonValue &value);

} // namespace kovela

#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kovela {

// A JSON number with an integral value; true reads as 1 and false as 0. Anything else, and numbers
// beyond +-(2^53 - 1), where a double no longer holds every integer, give nothing.
std::optional<qint64> jsonInteger(const QJsonValue &value);

// The array under member of a service reply that must be an object holding an array of objects. Otherwise
// prints "Error parsing <member> data: <reason>" (not JSON) or "Failed to parse <member> data." and gives nothing.
std::optional<QJsonArray> replyObjects(const QByteArray &body, const QString &member);

} // namespace kovela

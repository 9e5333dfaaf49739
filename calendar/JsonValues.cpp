#include "JsonValues.h"

#include "Console.h"

#include <QJsonDocument>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace kovela {

std::optional<qint64> jsonInteger(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isDouble())
        return std::nullopt;
    // Beyond 2^53 - 1 a double may already be a neighbour rounded into place, so neither form is trusted there.
    constexpr qint64 limit = (qint64(1) << 53) - 1;
    // The reader keeps integers written without a fraction or exponent exactly: judge those before any rounding.
    const QVariant exact = value.toVariant();
    if (exact.typeId() == QMetaType::LongLong) {
        const qint64 number = exact.toLongLong();
        return number >= -limit && number <= limit ? std::optional<qint64>(number) : std::nullopt;
    }
    const double number = value.toDouble();
    // Checked before the cast: converting an out-of-range double is undefined.
    if (!(std::abs(number) <= double(limit)) || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<QJsonArray> replyObjects(const QByteArray &body, const QString &member)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        consolePrint(QStringLiteral("Error parsing %1 data: ").arg(member) + error.errorString());
        return std::nullopt;
    }
    const QJsonValue list = document.object().value(member);
    const QJsonArray array = list.toArray();
    const bool objects =
        std::all_of(array.begin(), array.end(), [](const QJsonValue &element) { return element.isObject(); });
    if (!document.isObject() || !list.isArray() || !objects) {
        consolePrint(QStringLiteral("Failed to parse %1 data.").arg(member));
        return std::nullopt;
    }
    return array;
}

} // namespace kovela

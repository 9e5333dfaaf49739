#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace kovela {

// Reads a property list in any of its three encodings: XML, binary ("bplist00") or the older text form
// ({ key = value; }, ( a, b ), <0fbd>, "text"); XML and text in UTF-8, or in UTF-16 with a byte-order mark.
// Values come as QVariantMap (dictionary), QVariantList (array), QString, qint64 (integer), double, bool,
// QByteArray (data) and QDateTime (date, UTC).
// Outside input: a file larger than maxPropertyListSize, nested deeper than maxPropertyListDepth, or expanding
// to more than maxPropertyListNodes values or maxPropertyListExpandedSize bytes of text and data (a binary file
// may refer to one object many times) is refused, and a binary file's offsets are all checked before libplist
// sees it. Nothing when the data is not a property list; errorMessage then says why.
std::optional<QVariant> readPropertyList(const QByteArray &data, QString *errorMessage = nullptr);

inline constexpr qsizetype maxPropertyListSize = 1024 * 1024;
inline constexpr int maxPropertyListDepth = 64;
inline constexpr qint64 maxPropertyListNodes = 100'000;
inline constexpr qint64 maxPropertyListExpandedSize = 16 * 1024 * 1024;

// The older text form alone (our own reader; libplist does not read it).
std::optional<QVariant> readTextPropertyList(const QByteArray &data, QString *errorMessage = nullptr);

} // namespace kovela

#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

namespace kovela::test {

// Writes a value as a binary property list through libplist (maps, lists, texts, integers, doubles, booleans,
// byte arrays and dates).
QByteArray binaryPropertyList(const QVariant &value);

// Assembles a binary property list by hand from raw objects (one-byte references; offsets as wide as the file
// needs), so tests can describe files that no writer would make: bad references, loops, lengths past the end.
QByteArray rawBinaryPropertyList(const QList<QByteArray> &objects, quint8 top = 0);

} // namespace kovela::test

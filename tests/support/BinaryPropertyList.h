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

// Small files that expand as they are read: a top array referring `count` times to one string of `length` bytes,
// and a top dictionary of `count` entries all keyed by one string of `length` bytes.
QByteArray sharedStringPropertyList(quint32 count, quint32 length);
QByteArray sharedKeyPropertyList(quint32 count, quint32 length);

} // namespace kovela::test

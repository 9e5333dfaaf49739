#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kovela {

// Text comparison for the whole project. Two canonically equivalent texts (a precomposed "é" and
// "e" + combining acute) are the same text, so every comparison works on the NFC form. Where a count
// of characters matters, characters are user-perceived ones (grapheme clusters), never UTF-16 units.

// The NFC form of text; the form every comparison below works on.
QString canonicalText(const QString &text);

// Exact, case-sensitive equality up to canonical equivalence.
bool sameText(const QString &a, const QString &b);

// Positions of texts in case-insensitive order, not localised: the decomposed (NFD) forms are compared with their
// case folded, so an accent counts after its base letter ("etude" < "Étude" < "Formation"). Stable: texts that
// compare equal keep their order.
QList<qsizetype> caseInsensitiveOrder(const QStringList &texts);

// Plain substring tests on the canonical forms; an empty needle is always found.
bool textContains(const QString &haystack, const QString &needle);
// The prefix must end on a character boundary: "e" is not a prefix of "e" + combining accent.
bool textStartsWith(const QString &text, const QString &prefix);

// Replaces every non-overlapping occurrence of before, scanning from the left; the result is in NFC.
// An empty before changes nothing.
QString replaceText(const QString &text, const QString &before, const QString &after);

// Number of user-perceived characters.
qsizetype graphemeCount(const QString &text);
// The first n characters (the whole text when shorter); n <= 0 gives the empty text.
QString graphemeLeft(const QString &text, qsizetype n);
// The last n characters (the whole text when shorter).
QString graphemeRight(const QString &text, qsizetype n);
// The text without its first n characters (empty when it has n or fewer).
QString graphemeMid(const QString &text, qsizetype n);
// The text without its last n characters (empty when it has n or fewer).
QString graphemeChopped(const QString &text, qsizetype n);

} // namespace kovela

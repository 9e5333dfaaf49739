/*
 * Compares texts after putting both sides into NFC, and slices text by user-perceived characters.
 * positionAfter turns a count of grapheme clusters into a UTF-16 position by stepping
 * QTextBoundaryFinder. graphemeRight and graphemeChopped subtract n from graphemeCount and hand
 * the result to graphemeMid or graphemeLeft, so they walk the text twice.
 */
#include "TextCompare.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>

namespace kovela {

namespace {

// Code-unit position after the first n characters of text, or text.size() when it has fewer.
qsizetype positionAfter(const QString &text, qsizetype n)
{
    // Zero or a negative count gives position 0; this is why graphemeRight with n larger than the
    // length returns the whole text.
    if (n <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype position = 0;
    // Each step moves over one cluster; for "e" + U+0301 + "x" and n = 1, the position is 2. When
    // the boundaries run out, the result is -1, which maps to the text's end.
    while (count < n && (position = finder.toNextBoundary()) != -1)
        ++count;
    return position == -1 ? text.size() : position;
}

bool isCharacterBoundary(const QString &text, qsizetype position)
{
    // Both ends of the text always count as boundaries.
    if (position <= 0 || position >= text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

} // namespace

QString canonicalText(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

bool sameText(const QString &a, const QString &b)
{
    // The direct comparison skips the normalising of both texts in the common case where they are
    // identical.
    return a == b || canonicalText(a) == canonicalText(b);
}

QList<qsizetype> caseInsensitiveOrder(const QStringList &texts)
{
    // Each text is decomposed once, not at every comparison of the sort.
    QStringList keys;
    keys.reserve(texts.size());
    for (const QString &text : texts)
        keys.append(text.normalized(QString::NormalizationForm_D));
    QList<qsizetype> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return QString::compare(keys.at(a), keys.at(b), Qt::CaseInsensitive) < 0;
    });
    return order;
}

bool textContains(const QString &haystack, const QString &needle)
{
    return canonicalText(haystack).contains(canonicalText(needle));
}

bool textStartsWith(const QString &text, const QString &prefix)
{
    const QString canonical = canonicalText(text);
    const QString start = canonicalText(prefix);
    // NFC can leave a combining mark separate from its base; startsWith can then stop in the
    // middle of a cluster, and the boundary test refuses that case.
    return canonical.startsWith(start) && isCharacterBoundary(canonical, start.size());
}

QString replaceText(const QString &text, const QString &before, const QString &after)
{
    QString result = canonicalText(text);
    // An empty before returns the text in NFC without running replace with an empty pattern.
    if (before.isEmpty())
        return result;
    return result.replace(canonicalText(before), canonicalText(after));
}

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemeLeft(const QString &text, qsizetype n)
{
    return text.left(positionAfter(text, n));
}

QString graphemeRight(const QString &text, qsizetype n)
{
    // For "abc" and n = 1 this gives graphemeMid(…, 2), which is "c"; an n above the count gives a
    // negative value and the whole text.
    return graphemeMid(text, graphemeCount(text) - n);
}

QString graphemeMid(const QString &text, qsizetype n)
{
    return text.mid(positionAfter(text, n));
}

QString graphemeChopped(const QString &text, qsizetype n)
{
    // An n at or above the count leaves zero or less for graphemeLeft, which gives the empty text.
    return graphemeLeft(text, graphemeCount(text) - n);
}

} // namespace kovela

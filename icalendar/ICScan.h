#pragma once

// Walks shared by the public readers and the parser's single pass, without copies of the text.

#include "ICContentLines.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringTokenizer>
#include <QStringView>

#include <span>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using ICLineSpan = std::span<const ICContentLine>;

// Where `c` first stands in [from, size) of `text`, or -1. Inline, eight characters at a time: the
// lines and names it runs over are short, where a library call costs more than the search.
inline qsizetype findChar(QStringView text, QChar c, qsizetype from = 0)
{
    const char16_t *data = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype size = text.size();
    const char16_t wanted = c.unicode();
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i needle = _mm_set1_epi16(short(wanted));
    for (; i + 8 <= size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, needle));
        if (mask != 0)
            return i + qCountTrailingZeroBits(uint(mask)) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == wanted)
            return i;
    }
    return -1;
}

inline ICLineSpan lineSpan(const QList<ICContentLine> &lines)
{
    return ICLineSpan(lines.constData(), size_t(lines.size()));
}

// Hands out the content lines of a text one at a time. Lines without folds are views into the
// text; a folded line is unfolded into `unfolded` (null otherwise), and its views point there, so
// whoever keeps the line keeps that string too.
class ICLineReader
{
public:
    explicit ICLineReader(QStringView text) : m_text(text) {}
    bool next(ICContentLine &line, QString &unfolded);
    // Where the next line starts, in characters of the text.
    qsizetype position() const { return m_lineStart; }

private:
    QStringView m_text;
    qsizetype m_lineStart = 0;
    bool m_done = false;
};

// Property, parameter and component names are ASCII, read whatever the case of their letters.
inline char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

inline bool nameStartsWith(QStringView name, QStringView key)
{
    if (name.size() < key.size())
        return false;
    const QChar *n = name.data();
    const QChar *k = key.data();
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (asciiUpper(n[i].unicode()) != asciiUpper(k[i].unicode()))
            return false;
    }
    return true;
}

inline bool sameName(QStringView a, QStringView b)
{
    return a.size() == b.size() && nameStartsWith(a, b);
}

inline bool isBeginLine(const ICContentLine &line)
{
    return sameName(line.name, u"BEGIN");
}

inline bool isEndLine(const ICContentLine &line)
{
    return sameName(line.name, u"END");
}

// Cuts BEGIN/END blocks of one name out of a stream of lines. The block's own lines are those outside
// its nested blocks, before and after them; the nested blocks' lines are its child lines. The first
// END of the name closes the block, whatever nested blocks are still open; a block left open at the
// end is dropped.
class ICComponentCutter
{
public:
    ICComponentCutter(QStringView componentName, bool keepChildren)
        : m_name(componentName), m_keepChildren(keepChildren)
    {}

    bool isOpen() const { return m_open; }

    // Calls onClose(own, children) when the line closes a block; returns onClose's answer, else true.
    // `unfolded` is the storage of a folded line (null otherwise), kept while the block is open.
    template <typename F> bool feed(const ICContentLine &line, const QString &unfolded, F &&onClose)
    {
        bool closes = false;
        bool child = false;
        if (!m_open) {
            if (!isBeginLine(line) || !sameName(line.value, m_name))
                return true;
            m_open = true;
            m_depth = 0;
        } else if (isEndLine(line)) {
            if (sameName(line.value, m_name))
                closes = true;
            else if (m_depth > 0) {
                --m_depth;
                child = true;
            }
        } else if (isBeginLine(line)) {
            ++m_depth;
            child = true;
        } else {
            child = m_depth > 0;
        }
        if (!child || m_keepChildren) {
            (child ? m_children : m_own).append(line);
            if (!unfolded.isNull())
                m_storage.append(unfolded);
        }
        if (!closes)
            return true;
        const bool more = onClose(lineSpan(m_own), lineSpan(m_children));
        m_open = false;
        m_own.clear();
        m_children.clear();
        m_storage.clear();
        return more;
    }

private:
    QStringView m_name;
    bool m_keepChildren;
    bool m_open = false;
    qsizetype m_depth = 0; // nested blocks open inside the block
    QList<ICContentLine> m_own;
    QList<ICContentLine> m_children;
    QStringList m_storage;
};

// Calls f(own, children) for every closed block named `componentName` in a line list; f returns
// false to stop.
template <typename F> void forEachComponent(QStringView componentName, ICLineSpan lines, F &&f)
{
    ICComponentCutter cutter(componentName, true);
    const QString none;
    for (const ICContentLine &line : lines) {
        if (!cutter.feed(line, none, f))
            return;
    }
}

// The end of the piece of `text` that starts at `from` and ends at the first `separator` outside a
// quoted value (a quote left open is no quote), or at the end of the text.
inline qsizetype endOfPiece(QStringView text, qsizetype from, QChar separator)
{
    const qsizetype size = text.size();
    for (qsizetype at = from;;) {
        const qsizetype quote = findChar(text, u'"', at);
        const qsizetype next = findChar(text, separator, at);
        if (quote < 0 || (next >= 0 && next < quote))
            return next < 0 ? size : next;
        const qsizetype closing = findChar(text, u'"', quote + 1);
        if (closing < 0) { // a quote left open is no quote
            const qsizetype firstSeparator = findChar(text, separator, from);
            return firstSeparator < 0 ? size : firstSeparator;
        }
        at = closing + 1;
    }
}

// Calls f(name, value) for every piece between ";" that has an "=": the text before the first "="
// and the text up to the second one. Separators inside a quoted value belong to it; the quotes stay.
// f returns false to stop.
template <typename F> void forEachParameter(QStringView text, F &&f)
{
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype end = endOfPiece(text, start, u';');
        const QStringView piece = text.sliced(start, end - start);
        start = end + 1;
        const qsizetype eq = findChar(piece, u'=');
        if (eq < 0)
            continue;
        QStringView value = piece.sliced(eq + 1);
        value = value.first(endOfPiece(value, 0, u'='));
        if (!f(piece.first(eq), value))
            return;
    }
}

// A parameter value without the quotes around it.
inline QStringView unquoted(QStringView value)
{
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.sliced(1, value.size() - 2);
    return value;
}

// The first line whose name begins with `key`.
inline const ICContentLine *firstWithPrefix(ICLineSpan lines, QStringView key)
{
    for (const ICContentLine &line : lines) {
        if (nameStartsWith(line.name, key))
            return &line;
    }
    return nullptr;
}

std::optional<QMap<QString, QString>> collectExtensionProperties(ICLineSpan lines);

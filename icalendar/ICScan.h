#pragma once

// Walks shared by the public readers and the parser's single pass, without copies of the text.

#include "ICContentLines.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringTokenizer>
#include <QStringView>

#include <cstring>
#include <limits>
#include <span>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using ICLineSpan = std::span<const ICContentLine>;

// Where `c` first stands in [from, size) of `text`, or -1. Inline, sixteen then eight characters at
// a time: the lines and names it runs over are short, where a library call costs more than the
// search, and long values are crossed with half the loop's steps.
inline qsizetype findChar(QStringView text, QChar c, qsizetype from = 0)
{
    const char16_t *data = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype size = text.size();
    const char16_t wanted = c.unicode();
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i needle = _mm_set1_epi16(short(wanted));
    for (; i + 16 <= size; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 8));
        // One bit per character once the two comparisons are packed into bytes.
        const int mask =
            _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(first, needle), _mm_cmpeq_epi16(second, needle)));
        if (mask != 0)
            return i + qCountTrailingZeroBits(uint(mask));
    }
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
// whoever keeps the line keeps that string too. A text that is already unfolded has no folds: each
// of its line feeds ends a line, whatever follows it.
class ICLineReader
{
public:
    enum class Folds { kept, removed };
    explicit ICLineReader(QStringView text, Folds folds = Folds::kept) : m_text(text), m_folds(folds) {}
    bool next(ICContentLine &line, QString &unfolded);
    // Where the next line starts, in characters of the text.
    qsizetype position() const { return m_lineStart; }

private:
    QStringView m_text;
    Folds m_folds;
    qsizetype m_lineStart = 0;
    bool m_done = false;
};

// The blank and the tab: what folds a line, and what programs leave around names and values.
inline bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

inline QStringView withoutTrailingBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Property, parameter and component names are ASCII, read whatever the case of their letters.
inline char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

inline bool nameStartsWith(QStringView name, QStringView key)
{
    const qsizetype size = key.size();
    if (name.size() < size)
        return false;
    const char16_t *n = reinterpret_cast<const char16_t *>(name.data());
    const char16_t *k = reinterpret_cast<const char16_t *>(key.data());
    // Names are mostly written as the keys are: four characters compared at once while they agree,
    // and letter by letter, in either case, from where they differ.
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 a;
        quint64 b;
        std::memcpy(&a, n + i, sizeof a);
        std::memcpy(&b, k + i, sizeof b);
        if (a != b)
            break;
    }
    for (; i < size; ++i) {
        if (n[i] != k[i] && asciiUpper(n[i]) != asciiUpper(k[i]))
            return false;
    }
    return true;
}

inline bool sameName(QStringView a, QStringView b)
{
    return a.size() == b.size() && nameStartsWith(a, b);
}

// Keys written as literals: their length is known when compiling, where a view made of one at run
// time searches for its end on every call.
template <size_t N> inline bool nameStartsWith(QStringView name, const char16_t (&key)[N])
{
    return nameStartsWith(name, QStringView(key, qsizetype(N - 1)));
}

template <size_t N> inline bool sameName(QStringView a, const char16_t (&b)[N])
{
    return sameName(a, QStringView(b, qsizetype(N - 1)));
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

    enum class Kind { begin, end, other };
    static Kind kindOf(const ICContentLine &line)
    {
        return isBeginLine(line) ? Kind::begin : isEndLine(line) ? Kind::end : Kind::other;
    }

    // Calls onClose(own, children) when the line closes a block; returns onClose's answer, else true.
    // `unfolded` is the storage of a folded line (null otherwise), kept while the block is open.
    template <typename F> bool feed(const ICContentLine &line, const QString &unfolded, F &&onClose)
    {
        return feed(line, kindOf(line), unfolded, onClose);
    }

    // The same for a line whose kind the caller knows already: one look serves every cutter.
    template <typename F> bool feed(const ICContentLine &line, Kind kind, const QString &unfolded, F &&onClose)
    {
        bool closes = false;
        bool child = false;
        if (!m_open) {
            if (kind != Kind::begin || !sameName(line.value, m_name))
                return true;
            m_open = true;
            m_depth = 0;
        } else if (kind == Kind::end) {
            if (sameName(line.value, m_name))
                closes = true;
            else if (m_depth > 0) {
                --m_depth;
                child = true;
            }
        } else if (kind == Kind::begin) {
            ++m_depth;
            child = true;
        } else {
            child = m_depth > 0;
        }
        if (!child || m_keepChildren) {
            (child ? m_children : m_own).push_back(line);
            if (!unfolded.isNull())
                m_storage.append(unfolded);
        }
        if (!closes)
            return true;
        const bool more = onClose(ICLineSpan(m_own), ICLineSpan(m_children));
        m_open = false;
        // Emptied, not freed: the next block reuses the room.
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
    std::vector<ICContentLine> m_own;
    std::vector<ICContentLine> m_children;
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

// Where `a` or `b` first stands in [from, size) of `text`, or -1.
inline qsizetype findEither(QStringView text, QChar a, QChar b, qsizetype from = 0)
{
    const char16_t *data = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype size = text.size();
    const char16_t first = a.unicode();
    const char16_t second = b.unicode();
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i needleA = _mm_set1_epi16(short(first));
    const __m128i needleB = _mm_set1_epi16(short(second));
    for (; i + 8 <= size; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, needleA), _mm_cmpeq_epi16(chunk, needleB)));
        if (mask != 0)
            return i + qCountTrailingZeroBits(uint(mask)) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == first || data[i] == second)
            return i;
    }
    return -1;
}

// Cuts one text into pieces that end at a separator outside quoted values, from left to right. A
// quote left open is no quote: the piece that holds it ends at its first separator. Each character
// is looked at about once however many pieces the text holds, so long lines cost their length.
class ICPieceCutter
{
public:
    ICPieceCutter(QStringView text, QChar separator) : m_text(text), m_separator(separator) {}

    // The end of the piece that starts at `from`: its separator, or the end of the text.
    qsizetype endOfPiece(qsizetype from)
    {
        const qsizetype size = m_text.size();
        for (qsizetype at = from;;) {
            const qsizetype found = findEither(m_text, m_separator, u'"', at);
            if (found < 0)
                return size;
            if (m_text[found] == m_separator)
                return found;
            if (found < m_lastQuote) {
                const qsizetype closing = findChar(m_text, u'"', found + 1);
                if (closing >= 0) {
                    at = closing + 1;
                    continue;
                }
                // No quote after this one: every later piece knows it without a search to the end.
                m_lastQuote = found;
            }
            const qsizetype first = findChar(m_text, m_separator, from);
            return first < 0 ? size : first;
        }
    }

private:
    QStringView m_text;
    QChar m_separator;
    qsizetype m_lastQuote = std::numeric_limits<qsizetype>::max(); // the last quote, once known
};

// Calls f(name, value) for every piece between ";" that has an "=": the text before the first "="
// and the text up to the second one. Separators inside a quoted value belong to it; the quotes stay.
// f returns false to stop.
template <typename F> void forEachParameter(QStringView text, F &&f)
{
    ICPieceCutter pieces(text, u';');
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype end = pieces.endOfPiece(start);
        const QStringView piece = text.sliced(start, end - start);
        start = end + 1;
        const qsizetype eq = findChar(piece, u'=');
        if (eq < 0)
            continue;
        QStringView value = piece.sliced(eq + 1);
        value = value.first(ICPieceCutter(value, u'=').endOfPiece(0));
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

template <size_t N> inline const ICContentLine *firstWithPrefix(ICLineSpan lines, const char16_t (&key)[N])
{
    return firstWithPrefix(lines, QStringView(key, qsizetype(N - 1)));
}

std::optional<QMap<QString, QString>> collectExtensionProperties(ICLineSpan lines);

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

using ICLineSpan = std::span<const ICContentLine>;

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

// Cuts BEGIN/END blocks of one name out of a stream of lines: the first BEGIN opens a block, the
// first nested BEGIN of another name starts its child lines, the first END of the name closes it.
// Blocks do not nest; a block left open at the end is dropped.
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
        if (!m_open) {
            if (line.name != u"BEGIN" || line.value != m_name)
                return true;
            m_open = true;
            m_hasChildren = false;
        } else if (!m_hasChildren && line.name == u"BEGIN" && line.value != m_name) {
            m_hasChildren = true;
        }
        if (!m_hasChildren || m_keepChildren) {
            (m_hasChildren ? m_children : m_own).append(line);
            if (!unfolded.isNull())
                m_storage.append(unfolded);
        }
        if (!m_open || line.name != u"END" || line.value != m_name)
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
    bool m_hasChildren = false;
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

// Calls f(name, value) for every piece between ";" that has an "=": the text before the first "="
// and the text up to the second one. f returns false to stop.
template <typename F> void forEachParameter(QStringView text, F &&f)
{
    for (const QStringView piece : text.tokenize(u';')) {
        const qsizetype eq = piece.indexOf(u'=');
        if (eq < 0)
            continue;
        QStringView value = piece.sliced(eq + 1);
        const qsizetype eq2 = value.indexOf(u'=');
        if (eq2 >= 0)
            value = value.first(eq2);
        if (!f(piece.first(eq), value))
            return;
    }
}

// The first line whose name begins with `key`.
inline const ICContentLine *firstWithPrefix(ICLineSpan lines, QStringView key)
{
    for (const ICContentLine &line : lines) {
        if (line.name.startsWith(key))
            return &line;
    }
    return nullptr;
}

std::optional<QMap<QString, QString>> collectExtensionProperties(ICLineSpan lines);

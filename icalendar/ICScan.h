#pragma once

// Allocation-free walks shared by the public readers and the parser's fast path.

#include "ICContentLines.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <span>

using ICLineSpan = std::span<const ICContentLine>;

inline ICLineSpan lineSpan(const QList<ICContentLine> &lines)
{
    return ICLineSpan(lines.constData(), size_t(lines.size()));
}

// Calls f(name, value) for every piece between ";" that has an "=": the text before the first "="
// and the text up to the second one. f returns false to stop.
template <typename F> void forEachParameter(QStringView text, F &&f)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start <= size) {
        qsizetype end = text.indexOf(u';', start);
        if (end < 0)
            end = size;
        const QStringView piece = text.sliced(start, end - start);
        const qsizetype eq = piece.indexOf(u'=');
        if (eq >= 0) {
            QStringView value = piece.sliced(eq + 1);
            const qsizetype eq2 = value.indexOf(u'=');
            if (eq2 >= 0)
                value = value.first(eq2);
            if (!f(piece.first(eq), value))
                return;
        }
        start = end + 1;
    }
}

// Calls f(own, children) for every closed block named `componentName`; blocks do not nest. Own lines
// and child lines are each contiguous, so they are handed over as spans. f returns false to stop.
template <typename F> void forEachComponent(QStringView componentName, ICLineSpan lines, F &&f)
{
    bool open = false;
    size_t begin = 0;
    size_t childBegin = 0;
    bool hasChildren = false;
    for (size_t k = 0; k < lines.size(); ++k) {
        const ICContentLine &line = lines[k];
        if (!open) {
            if (line.name == u"BEGIN" && line.value == componentName) {
                open = true;
                begin = k;
                hasChildren = false;
            }
            continue;
        }
        if (!hasChildren && line.name == u"BEGIN" && line.value != componentName) {
            hasChildren = true;
            childBegin = k;
        }
        if (line.name == u"END" && line.value == componentName) {
            open = false;
            const size_t ownEnd = hasChildren ? childBegin : k + 1;
            const ICLineSpan own = lines.subspan(begin, ownEnd - begin);
            const ICLineSpan children = hasChildren ? lines.subspan(childBegin, k + 1 - childBegin) : ICLineSpan();
            if (!f(own, children))
                return;
        }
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

std::optional<QHash<QString, QString>> collectExtensionProperties(ICLineSpan lines);

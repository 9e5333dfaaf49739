#include "ICContentLines.h"
#include "ICScan.h"

namespace {

// Cuts one unfolded line at its first colon, after dropping colons at its start.
void appendLine(QList<ICContentLine> &lines, QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == u':')
        ++start;
    const qsizetype colon = text.indexOf(u':', start);
    if (colon < 0 || colon == start || colon + 1 == text.size())
        return;
    lines.append({text.sliced(start, colon - start), text.sliced(colon + 1)});
}

// Folded lines are rare; only they are copied, unfolded, into the list's storage.
void appendFolded(ICLineList &list, QString &buffer)
{
    const QChar *base = buffer.constData();
    const qsizetype before = list.lines.size();
    appendLine(list.lines, buffer);
    if (list.lines.size() != before) {
        ICContentLine &line = list.lines.last();
        const qsizetype nameAt = line.name.data() - base;
        const qsizetype valueAt = line.value.data() - base;
        list.unfolded.append(std::move(buffer));
        const QStringView stored = list.unfolded.constLast();
        line.name = stored.sliced(nameAt, line.name.size());
        line.value = stored.sliced(valueAt, line.value.size());
    }
    buffer = QString();
}

} // namespace

ICLineList splitContentLines(QStringView text)
{
    // A fold is every CR LF SP; lines end at CR LF of the unfolded text. Lines without folds stay
    // views into the text; folded ones are joined once, so the work stays linear.
    ICLineList list;
    list.lines.reserve(text.size() / 64 + 1);
    const QChar *data = text.data();
    const qsizetype size = text.size();
    qsizetype lineStart = 0;
    qsizetype from = 0;
    QString buffer;
    bool folded = false;
    for (;;) {
        const qsizetype cr = text.indexOf(u'\r', from);
        if (cr < 0)
            break;
        if (cr + 1 < size && data[cr + 1] == u'\n') {
            if (cr + 2 < size && data[cr + 2] == u' ') {
                buffer.append(text.sliced(lineStart, cr - lineStart));
                folded = true;
                lineStart = cr + 3;
                // A CR before the fold and an LF after it meet as a line end once unfolded.
                if (lineStart < size && data[lineStart] == u'\n' && buffer.endsWith(u'\r')) {
                    buffer.chop(1);
                    appendFolded(list, buffer);
                    folded = false;
                    ++lineStart;
                }
                from = lineStart;
                continue;
            }
            if (folded) {
                buffer.append(text.sliced(lineStart, cr - lineStart));
                appendFolded(list, buffer);
                folded = false;
            } else {
                appendLine(list.lines, text.sliced(lineStart, cr - lineStart));
            }
            lineStart = cr + 2;
            from = lineStart;
            continue;
        }
        from = cr + 1;
    }
    if (folded) {
        buffer.append(text.sliced(lineStart));
        appendFolded(list, buffer);
    } else {
        appendLine(list.lines, text.sliced(lineStart));
    }
    return list;
}

QList<ICContentLine> propertiesWithPrefix(const QList<ICContentLine> &lines, QStringView key)
{
    QList<ICContentLine> found;
    for (const ICContentLine &line : lines) {
        if (line.name.startsWith(key))
            found.append(line);
    }
    return found;
}

QList<ICComponent> extractComponents(QStringView componentName, const QList<ICContentLine> &lines)
{
    QList<ICComponent> components;
    forEachComponent(componentName, lineSpan(lines), [&](ICLineSpan own, ICLineSpan children) {
        components.append(ICComponent(QList<ICContentLine>(own.begin(), own.end()),
                                      QList<ICContentLine>(children.begin(), children.end())));
        return true;
    });
    return components;
}

QList<ICParameter> parseParameters(QStringView text)
{
    QList<ICParameter> parameters;
    forEachParameter(text, [&](QStringView name, QStringView value) {
        parameters.append({name, value});
        return true;
    });
    return parameters;
}

bool isDateTimeValue(const QList<ICParameter> &parameters)
{
    for (const ICParameter &parameter : parameters) {
        if (parameter.name == u"VALUE")
            return parameter.value != u"DATE";
    }
    return true;
}

std::optional<QStringView> timeZoneIdParameter(const QList<ICParameter> &parameters)
{
    for (const ICParameter &parameter : parameters) {
        if (parameter.name == u"TZID")
            return parameter.value;
    }
    return std::nullopt;
}

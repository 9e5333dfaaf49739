#include "ICContentLines.h"
#include "ICScan.h"

namespace {

// Cuts one unfolded line at its first colon, after dropping colons at its start.
bool cutLine(QStringView text, ICContentLine &line)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == u':')
        ++start;
    const qsizetype colon = text.indexOf(u':', start);
    if (colon < 0 || colon == start || colon + 1 == text.size())
        return false;
    line.name = text.sliced(start, colon - start);
    line.value = text.sliced(colon + 1);
    return true;
}

} // namespace

bool ICLineReader::next(ICContentLine &line, QString &unfolded)
{
    // A fold is every CR LF SP; lines end at the CR LF pairs of the unfolded text. Only folded
    // lines are copied, once each, so the work stays linear in the text.
    const QChar *data = m_text.data();
    const qsizetype size = m_text.size();
    while (!m_done) {
        QString buffer;
        bool folded = false;
        qsizetype segmentStart = m_lineStart;
        qsizetype segmentEnd = size;
        qsizetype nextLine = size;
        for (qsizetype from = m_lineStart;;) {
            const qsizetype cr = m_text.indexOf(u'\r', from);
            if (cr < 0) {
                m_done = true;
                break;
            }
            if (cr + 1 < size && data[cr + 1] == u'\n') {
                if (cr + 2 < size && data[cr + 2] == u' ') {
                    buffer.append(m_text.sliced(segmentStart, cr - segmentStart));
                    folded = true;
                    segmentStart = from = cr + 3;
                    // A CR before the fold and an LF after it meet as a line end once unfolded.
                    if (segmentStart < size && data[segmentStart] == u'\n' && buffer.endsWith(u'\r')) {
                        buffer.chop(1);
                        segmentEnd = segmentStart;
                        nextLine = segmentStart + 1;
                        break;
                    }
                    continue;
                }
                segmentEnd = cr;
                nextLine = cr + 2;
                break;
            }
            from = cr + 1;
        }
        m_lineStart = nextLine;
        const QStringView segment = m_text.sliced(segmentStart, segmentEnd - segmentStart);
        if (!folded) {
            unfolded = QString();
            if (cutLine(segment, line))
                return true;
            continue;
        }
        buffer.append(segment);
        unfolded = std::move(buffer);
        if (cutLine(unfolded, line))
            return true;
    }
    unfolded = QString();
    return false;
}

ICLineList splitContentLines(QStringView text)
{
    ICLineList list;
    ICLineReader reader(text);
    ICContentLine line;
    QString unfolded;
    while (reader.next(line, unfolded)) {
        list.lines.append(line);
        if (!unfolded.isNull())
            list.unfolded.append(std::move(unfolded));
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

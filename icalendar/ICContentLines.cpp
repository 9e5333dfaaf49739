#include "ICContentLines.h"
#include "ICScan.h"

namespace {

// Cuts one unfolded line at its first colon outside a quoted parameter value, after dropping colons
// at its start. A quote left open is no quote: the first colon then cuts, as it would without it.
bool cutLine(QStringView text, ICContentLine &line)
{
    const QChar *data = text.data();
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size && data[start] == u':')
        ++start;
    // The first colon ends the name unless a parameter before it opens a quote: names are short, so
    // only they are looked at again, and only when a quote comes first.
    qsizetype colon = findEither(text, u':', u'"', start);
    if (colon >= 0 && data[colon] == u'"') {
        const qsizetype quote = colon;
        if (findChar(text.first(quote), u';', start) >= 0) {
            // The quote opens a parameter value: the cut is the first colon outside quoted values
            // (none stands before the quote), or with none, the first colon.
            const qsizetype outside = ICPieceCutter(text, u':').endOfPiece(quote);
            colon = outside < size ? outside : findChar(text, u':', quote + 1);
        } else if (colon = findChar(text, u':', quote + 1); colon >= 0) {
            const QStringView head = text.first(colon);
            const qsizetype semicolon = findChar(head, u';', start);
            if (semicolon >= 0 && findChar(head, u'"', semicolon) >= 0) {
                // The first colon outside quoted values; with none, the first colon still cuts.
                const qsizetype outside = ICPieceCutter(text, u':').endOfPiece(semicolon);
                if (outside < size)
                    colon = outside;
            }
        }
    }
    if (colon < 0 || colon == start || colon + 1 == size)
        return false;
    line.name = text.sliced(start, colon - start);
    line.value = text.sliced(colon + 1);
    return true;
}

// How long the line that starts at `lineStart` and folds at the line feed `lf` is at most: up to the
// first line feed that no blank or tab follows.
qsizetype foldedLength(QStringView text, qsizetype lf, qsizetype lineStart)
{
    const QChar *data = text.data();
    for (;;) {
        const qsizetype next = findChar(text, u'\n', lf + 1);
        if (next < 0)
            return text.size() - lineStart;
        if (next + 1 >= text.size() || !isBlank(data[next + 1]))
            return next - lineStart;
        lf = next;
    }
}

} // namespace

bool ICLineReader::next(ICContentLine &line, QString &unfolded)
{
    // Lines end at LF, with or without the CR before it; a line end followed by a blank or a tab is a
    // fold, removed with its blank. Only folded lines are copied, once each, so the work stays linear.
    const QChar *data = m_text.data();
    const qsizetype size = m_text.size();
    if (m_folds == Folds::removed) {
        // Every line feed ends a line, and no line is copied.
        unfolded = QString();
        while (!m_done) {
            const qsizetype lf = findChar(m_text, u'\n', m_lineStart);
            m_done = lf < 0;
            QStringView segment = m_text.sliced(m_lineStart, (m_done ? size : lf) - m_lineStart);
            m_lineStart = m_done ? size : lf + 1;
            if (segment.endsWith(u'\r'))
                segment.chop(1);
            if (cutLine(segment, line))
                return true;
        }
        return false;
    }
    while (!m_done) {
        QString buffer;
        bool folded = false;
        qsizetype segmentStart = m_lineStart;
        qsizetype segmentEnd = size;
        qsizetype nextLine = size;
        for (qsizetype from = m_lineStart;;) {
            const qsizetype lf = findChar(m_text, u'\n', from);
            if (lf < 0) {
                m_done = true;
                break;
            }
            if (m_folds == Folds::kept && lf + 1 < size && isBlank(data[lf + 1])) {
                // Long values fold every 75 octets: room for the whole line at its first fold.
                if (!folded)
                    buffer.reserve(foldedLength(m_text, lf, m_lineStart));
                const qsizetype cut = lf > segmentStart && data[lf - 1] == u'\r' ? lf - 1 : lf;
                buffer.append(m_text.sliced(segmentStart, cut - segmentStart));
                folded = true;
                segmentStart = from = lf + 2;
                continue;
            }
            segmentEnd = lf;
            nextLine = lf + 1;
            break;
        }
        m_lineStart = nextLine;
        QStringView segment = m_text.sliced(segmentStart, segmentEnd - segmentStart);
        if (!folded) {
            if (segment.endsWith(u'\r'))
                segment.chop(1);
            unfolded = QString();
            if (cutLine(segment, line))
                return true;
            continue;
        }
        buffer.append(segment);
        // A CR before a fold and the line end after it meet once unfolded.
        if (buffer.endsWith(u'\r'))
            buffer.chop(1);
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
        if (nameStartsWith(line.name, key))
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
        if (sameName(parameter.name, u"VALUE"))
            return !sameName(parameter.value, u"DATE");
    }
    return true;
}

std::optional<QStringView> timeZoneIdParameter(const QList<ICParameter> &parameters)
{
    for (const ICParameter &parameter : parameters) {
        if (sameName(parameter.name, u"TZID"))
            return unquoted(parameter.value);
    }
    return std::nullopt;
}

/*
 * Edits a mimeapps.list text and keeps every untouched line byte for byte. The constructor splits
 * the text into lines and remembers the final line feed, and bytes() joins them back. value,
 * removeIf and set scan the lines and follow the group of the last header seen. withSchemeHandler
 * and withMimeTypeHandler combine these calls to register a desktop entry for a URL scheme or a
 * MIME type.
 */
#include "MimeAppsList.h"

namespace kovela {

namespace {

// Each header is compared as a whole with a line's trimmed text, brackets included.
constexpr QByteArrayView defaultsGroup = "[Default Applications]";
constexpr QByteArrayView addedGroup = "[Added Associations]";
constexpr QByteArrayView removedGroup = "[Removed Associations]";

bool isHeader(QByteArrayView text)
{
    // Any trimmed line that starts with '[' ends the current group, well-formed or not.
    return text.startsWith('[');
}

struct KeyValue
{
    QByteArrayView key;
    QByteArrayView value;
};

// The key and value of a line's trimmed text; absent for a header, a comment, a blank line or a line without '='.
std::optional<KeyValue> keyValue(QByteArrayView text)
{
    if (text.isEmpty() || isHeader(text) || text.startsWith('#'))
        return std::nullopt;
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    // Only the first '=' splits the line: "a = b=c" gives key "a" and value "b=c".
    return KeyValue{text.first(equals).trimmed(), text.sliced(equals + 1).trimmed()};
}

// A line we write takes the line end of the line it replaces or follows.
QByteArray lineLike(const QByteArray &neighbour, QByteArrayView text)
{
    QByteArray line = text.toByteArray();
    // In a CRLF file each line split on '\n' still ends in '\r', so a written line takes one too
    // and the line ends stay consistent.
    if (neighbour.endsWith('\r'))
        line += '\r';
    return line;
}

QByteArray keyLine(QByteArrayView key, QByteArrayView value)
{
    return key.toByteArray() + '=' + value.toByteArray();
}

} // namespace

MimeAppsList::MimeAppsList(const QByteArray &bytes) : m_finalLineFeed(bytes.endsWith('\n'))
{
    m_lines = bytes.split('\n');
    // What follows the last line feed is a line only when it is not empty.
    if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
        m_lines.removeLast();
}

QByteArray MimeAppsList::bytes() const
{
    QByteArray joined = m_lines.join('\n');
    if (m_finalLineFeed)
        joined += '\n';
    return joined;
}

std::optional<QByteArray> MimeAppsList::value(QByteArrayView group, QByteArrayView key) const
{
    bool inGroup = false;
    for (const QByteArray &line : m_lines) {
        const QByteArrayView text = QByteArrayView(line).trimmed();
        if (isHeader(text)) {
            // A group that occurs twice is searched in both occurrences, and the first matching
            // key wins.
            inGroup = text == group;
        } else if (inGroup) {
            if (const auto entry = keyValue(text); entry && entry->key == key)
                return entry->value.toByteArray();
        }
    }
    return std::nullopt;
}

void MimeAppsList::removeIf(QByteArrayView group,
                            const std::function<bool(QByteArrayView key, QByteArrayView value)> &drop)
{
    bool inGroup = false;
    QList<QByteArray> kept;
    kept.reserve(m_lines.size());
    for (const QByteArray &line : std::as_const(m_lines)) {
        const QByteArrayView text = QByteArrayView(line).trimmed();
        if (isHeader(text)) {
            inGroup = text == group;
        } else if (inGroup) {
            // Only key=value lines inside the group can be dropped; comments and blank lines are
            // kept.
            if (const auto entry = keyValue(text); entry && drop(entry->key, entry->value))
                continue;
        }
        kept.append(line);
    }
    m_lines = kept;
}

void MimeAppsList::set(QByteArrayView group, QByteArrayView key, QByteArrayView value)
{
    bool inGroup = false;
    bool inFirstGroup = false;
    bool written = false;
    qsizetype groupEnd = -1; // after the last line of the group's first occurrence that is not blank
    QList<QByteArray> out;
    out.reserve(m_lines.size() + 3);
    for (const QByteArray &line : std::as_const(m_lines)) {
        const QByteArrayView text = QByteArrayView(line).trimmed();
        if (isHeader(text)) {
            inGroup = text == group;
            // Once groupEnd is set, a later header with the same name is no longer the first
            // occurrence.
            inFirstGroup = inGroup && groupEnd < 0;
            out.append(line);
            if (inFirstGroup)
                groupEnd = out.size();
            continue;
        }
        if (inGroup) {
            if (const auto entry = keyValue(text); entry && entry->key == key) {
                // The first matching entry is replaced in place; later entries with the same key
                // in the group are dropped.
                if (!written)
                    out.append(lineLike(line, keyLine(key, value)));
                written = true;
                continue;
            }
        }
        out.append(line);
        // Blank lines do not move groupEnd: in "[A]\nx=1\n\n[B]" a new key goes right after x=1,
        // before the blank line.
        if (inFirstGroup && !text.isEmpty())
            groupEnd = out.size();
    }
    if (!written) {
        if (groupEnd < 0) {
            // A new group is placed after a blank line, unless the text is empty or already ends
            // in one.
            if (!out.isEmpty() && !QByteArrayView(out.constLast()).trimmed().isEmpty())
                out.append(lineLike(out.constLast(), {}));
            out.append(out.isEmpty() ? group.toByteArray() : lineLike(out.constLast(), group));
            groupEnd = out.size();
        }
        out.insert(groupEnd, lineLike(out.at(groupEnd - 1), keyLine(key, value)));
        // The key became the last line, so a line feed is added after it: "[A]" becomes
        // "[A]\nk=v\n".
        if (groupEnd == out.size() - 1)
            m_finalLineFeed = true;
    }
    m_lines = out;
}

QList<QByteArrayView> desktopEntries(QByteArrayView value)
{
    QList<QByteArrayView> entries;
    while (!value.isEmpty()) {
        const qsizetype end = value.indexOf(';');
        // "x.desktop; ;y.desktop;" gives x.desktop and y.desktop, since empty parts are skipped.
        const QByteArrayView entry = (end < 0 ? value : value.first(end)).trimmed();
        if (!entry.isEmpty())
            entries.append(entry);
        value = end < 0 ? QByteArrayView() : value.sliced(end + 1);
    }
    return entries;
}

QByteArray withSchemeHandler(const QByteArray &list, QByteArrayView scheme, QByteArrayView schemePrefix,
                             QByteArrayView entry)
{
    MimeAppsList apps(list);
    // The handler of an earlier app key: the browser would hand it redirects nobody waits for.
    apps.removeIf(defaultsGroup, [&](QByteArrayView key, QByteArrayView value) {
        // A value that lists other entries besides this one is kept, and so is the scheme's own
        // key.
        return key != scheme && key.startsWith(schemePrefix) && desktopEntries(value) == QList<QByteArrayView>{entry};
    });
    const std::optional<QByteArray> current = apps.value(defaultsGroup, scheme);
    // The whole value is compared, so a current "x.desktop;" is rewritten as "x.desktop".
    if (!current || QByteArrayView(*current) != entry)
        apps.set(defaultsGroup, scheme, entry);
    return apps.bytes();
}

QByteArray withMimeTypeHandler(const QByteArray &list, QByteArrayView mimeType, QByteArrayView entry)
{
    MimeAppsList apps(list);
    // An entry listed under Removed Associations leaves the text unchanged.
    if (desktopEntries(apps.value(removedGroup, mimeType).value_or(QByteArray())).contains(entry))
        return list;
    const QByteArray defaultValue = apps.value(defaultsGroup, mimeType).value_or(QByteArray());
    const QList<QByteArrayView> defaults = desktopEntries(defaultValue);
    if (defaults.isEmpty()) {
        apps.set(defaultsGroup, mimeType, entry);
        return apps.bytes();
    }
    // The original bytes come back untouched whenever nothing needs to change.
    if (defaults.constFirst() == entry)
        return list;
    const QByteArray added = apps.value(addedGroup, mimeType).value_or(QByteArray());
    if (desktopEntries(added).contains(entry))
        return list;
    QByteArray value = added;
    // An existing list "x.desktop" becomes "x.desktop;<entry>;".
    if (!value.isEmpty() && !value.endsWith(';'))
        value += ';';
    apps.set(addedGroup, mimeType, value + entry.toByteArray() + ';');
    return apps.bytes();
}

} // namespace kovela

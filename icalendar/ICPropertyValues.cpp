/*
 * Reads property values from content lines: signed integers, ATTENDEE lines and "X-" extension
 * lines. parseInteger builds the number on the negative side and flips the sign at the end.
 * integerProperty applies it to the line that firstWithPrefix finds for a key. Attendee parsing
 * hands an ICSharedTexts object the line's name and value, together with readAttendee as the way
 * to build the attendee. parseAttendees keeps one such object for the whole list, while the
 * one-argument overload makes a fresh one on each call.
 */
#include "ICPropertyValues.h"
#include "ICScan.h"
#include "ICSharedTexts.h"

#include <limits>

std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    // Empty text, or a lone sign, leaves i at the end and is no number.
    if (i == text.size())
        return std::nullopt;
    // Accumulate downwards so that the most negative value fits.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Refuses a step that would pass the minimum. Example: with value -922337203685477580,
        // digit 8 gives a bound of -922337203685477580, so value reaches exactly the minimum.
        // Digit 9 gives a bound of -922337203685477579, which value is below, so the text is
        // refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // Only the negative side holds this value; "9223372036854775808" would land here and has
        // no positive counterpart.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<qint64> integerProperty(QStringView key, const QList<ICContentLine> &lines)
{
    const ICContentLine *line = firstWithPrefix(lineSpan(lines), key);
    // An absent line and an unreadable value both give nothing.
    if (!line)
        return std::nullopt;
    return parseInteger(line->value);
}

ICAttendee parseAttendee(const ICContentLine &line)
{
    // A fresh ICSharedTexts on each call, so nothing is shared with other attendees.
    ICSharedTexts shared;
    return parseAttendee(line, shared);
}

namespace {

ICAttendee readAttendee(const ICContentLine &line, ICSharedTexts &shared)
{
    ICAttendee attendee(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    shared.beginPairs();
    // CN and PARTSTAT fill their own fields; every other parameter is kept as a pair between
    // beginPairs and pairsMap. Returning true goes on to the next parameter.
    forEachParameter(line.name, [&](QStringView name, QStringView value) {
        if (sameName(name, u"CN"))
            attendee.cname = shared.text(value);
        else if (sameName(name, u"PARTSTAT"))
            attendee.participationStatus = participationStatusFromText(value);
        else
            shared.appendPair(name, value);
        return true;
    });
    attendee.nonStandardProperties = shared.pairsMap();
    // Every "mailto:" goes, wherever it stands; usually there is one, in front.
    constexpr QStringView mailto = u"mailto:";
    // Both the prefix test and the later removal match "mailto:" in lower case only.
    QStringView value = line.value;
    if (value.startsWith(mailto))
        value = value.sliced(mailto.size());
    // Addresses seldom hold a colon: no colon, no "mailto:".
    if (!value.contains(u':') || !value.contains(mailto)) {
        attendee.email = shared.text(value);
    } else {
        QString &email = shared.scratch();
        // The scratch buffer is reused, so its old text must be cleared first.
        email.resize(0);
        email.append(value);
        email.remove(QLatin1StringView("mailto:"));
        attendee.email = shared.text(email);
    }
    return attendee;
}

} // namespace

ICAttendee parseAttendee(const ICContentLine &line, ICSharedTexts &shared)
{
    return shared.attendee(line.name, line.value, [&] { return readAttendee(line, shared); });
}

QList<ICAttendee> parseAttendees(const QList<ICContentLine> &lines)
{
    QList<ICAttendee> attendees;
    // Each line yields exactly one attendee, so the reserve is exact.
    attendees.reserve(lines.size());
    ICSharedTexts shared;
    for (const ICContentLine &line : lines)
        attendees.append(parseAttendee(line, shared));
    return attendees;
}

std::optional<QMap<QString, QString>> collectExtensionProperties(const QList<ICContentLine> &lines)
{
    return collectExtensionProperties(lineSpan(lines));
}

std::optional<QMap<QString, QString>> collectExtensionProperties(ICLineSpan lines)
{
    // Stays empty until the first "X-" line. A later line with the same name replaces the earlier
    // value in the map.
    std::optional<QMap<QString, QString>> map;
    for (const ICContentLine &line : lines) {
        if (nameStartsWith(line.name, u"X-")) {
            if (!map)
                map.emplace();
            map->insert(line.name.toString(), line.value.toString());
        }
    }
    return map;
}
